// Control-bar docking on Qt (docking_qt.h).
#include "ui/framework/docking_qt.h"

#include "app/application.h"
#include "ui/frame/main_frame.h"
#include "ui/framework/small_caption_qt.h"
#include "ui/framework/tool_panel_qt.h"

namespace drafter {

namespace {

// Docks, floats, saves and reloads dockable tool windows on the main frame. The docking calls find
// the side's site through the main frame and meet in DockSiteInsert, which puts the bar in the
// site's dock bar, has PanelBarDockStateSet lay out a hosted panel and store the state, then
// recalculates the frame layout. ControlBarFloat goes the other way, into a new
// SmallCaptionWindow, and clears the old parent afterwards. The profile calls wrap the bar in
// QtControlBar, so the window-free code in docking.h calls back into ControlBarFloat and
// ControlBarDockAt.
int PanelKindOfSide(std::uint32_t style) {
    // Shift binds tighter than &, so this tests the side byte, and both bits of a mask must be
    // set: style 0x2800 gives 0x28, the top. The first match wins, and a style matching no mask
    // also lays out as top.
    if ((style >> 8 & 0x28) == 0x28) return kToolPanelTop;
    if ((style >> 8 & 0x82) == 0x82) return kToolPanelBottom;
    if ((style >> 8 & 0x14) == 0x14) return kToolPanelLeft;
    if ((style >> 8 & 0x41) == 0x41) return kToolPanelRight;
    return kToolPanelTop;
}

// The bar seen by the profile operations.
class QtControlBar : public ControlBar {
public:
    // Borrows the bar without owning it; the wrappers below live on the stack for one profile
    // call.
    explicit QtControlBar(DockableToolWindow* bar) : bar_(bar) {}
    int BarDocked() const override { return bar_->docked; }
    std::uint32_t BarStyle() const override { return bar_->dockWord; }
    RectI BarWindowRect() const override {
        // A docked bar is measured itself; a floating one through its top-level window, whose
        // pos() is what ControlBarFloat later restores with move().
        const QWidget* w = bar_->docked ? static_cast<const QWidget*>(bar_) : bar_->window();
        const QPoint at = w->isWindow() ? w->pos() : w->mapToGlobal(QPoint(0, 0));
        // Right and bottom are one past the last pixel: a 200 by 30 bar at (100, 50) gives {100,
        // 50, 300, 80}.
        return RectI{at.x(), at.y(), at.x() + w->width(), at.y() + w->height()};
    }
    int BarFloat(const RectI& rect, int show) override { return ControlBarFloat(bar_, rect, show); }
    int BarDockAt(std::uint32_t side) override { return ControlBarDockAt(bar_, side, nullptr); }

private:
    DockableToolWindow* bar_;
};

}  // namespace

void PanelBarDockStateSet(DockableToolWindow* bar, int docked, std::uint32_t style) {
    // Bars that host no panel skip the layout and only have their state stored.
    if (auto* frame = dynamic_cast<ToolPanelFrame*>(bar); frame && frame->panel) {
        ToolPanel* panel = frame->panel;
        if (!docked) {
            panel->HostKindSet(kToolPanelFloating);
        } else {
            panel->HostKindSet(PanelKindOfSide(style));
            // Only docking clears the floating frame; ControlBarFloat has already set the new one
            // before it calls here.
            panel->FloatingFrameSet(nullptr);
        }
        (void)panel->ToolPanelUpdate(kToolPanelKeepIndex);
        ToolPanelLayoutDone(panel);
    }
    bar->DockStateChange(docked, style);
}

int ControlBarDockAt(DockableToolWindow* bar, std::uint32_t side, const RectI* rect) {
    return DockManagerDock(side, bar, rect);
}

namespace {

int DockSiteInsert(DockSite* site, DockableToolWindow* bar, const RectI* rect, int row, int column) {
    MainFrame* main = AppMainFrame();
    if (!main || !bar || !site || !site->dockBar) return 0;
    auto* dockBar = static_cast<DockBar*>(site->dockBar);
    if (!DockBarInsert(dockBar, bar, rect, row, column)) return 0;
    // The stored style is the site's own side word, and it is set only after the insert succeeded,
    // so a refused bar keeps its former state.
    PanelBarDockStateSet(bar, 1, site->side);
    dockBar->update();
    main->MainFrameRecalcLayout();
    return 1;
}

}  // namespace

int DockSiteDock(DockSite* site, DockableToolWindow* bar, const RectI* rect) {
    return DockSiteInsert(site, bar, rect, 0, kDockFullLength);
}

int DockSiteDockAt(DockSite* site, DockableToolWindow* bar, int row, int column) {
    return DockSiteInsert(site, bar, nullptr, row, column);
}

int DockManagerDock(std::uint32_t side, DockableToolWindow* bar, const RectI* rect) {
    MainFrame* main = AppMainFrame();
    if (!main) return 0;
    // The site goes on unchecked because DockSiteInsert answers 0 for a null one.
    return DockSiteDock(DockBarForSide(&main->Docking(), side), bar, rect);
}

int ControlBarDockAtPosition(DockableToolWindow* bar, std::uint32_t side, int row, int column) {
    MainFrame* main = AppMainFrame();
    if (!main) return 0;
    return DockSiteDockAt(DockBarForSide(&main->Docking(), side), bar, row, column);
}

int ControlBarFloat(DockableToolWindow* bar, const RectI& rect, int show) {
    MainFrame* main = AppMainFrame();
    if (!main || !bar) return 0;
    // Read before ContentSet puts the bar into its new window, since the clean-up below needs the
    // parent it came from.
    QWidget* oldParent = bar->parentWidget();
    auto* floating =
        new SmallCaptionWindow(main, kCaptionHorizontal | kStyleSysMenu | kStyleThickFrame | kStyleCaption);
    QString title = bar->windowTitle();
    if (auto* frame = dynamic_cast<ToolPanelFrame*>(bar); frame && frame->panel) {
        if (frame->panel->Core().record) title = QString::fromUtf8(frame->panel->Core().record->name.c_str());
        frame->panel->FloatingFrameSet(floating);
    }
    floating->setWindowTitle(title);
    // Runs before ContentSet, so a hosted panel already has its floating layout when the window
    // takes it in.
    PanelBarDockStateSet(bar, 0, 0);
    floating->ContentSet(bar);
    floating->move(rect.left, rect.top);
    // With the main frame minimised or not visible, the new window is registered as hidden and not
    // shown, whatever show says.
    const int hidden = main->isMinimized() || !main->isVisible();
    (void)main->MainFrameToolWindowAdd(floating, hidden);
    if (show && !hidden) floating->show();
    bar->show();
    if (auto* dockBar = dynamic_cast<DockBar*>(oldParent)) {
        (void)DockBarRemoveBar(&dockBar->Model(), bar, -1);
        main->MainFrameRecalcLayout();
    } else if (oldParent && oldParent != floating && dynamic_cast<SmallCaptionWindow*>(oldParent)) {
        // A floating bar floated again leaves its old frame.
        if (!main->MainFrameToolWindowRemove(oldParent, 1)) delete oldParent;
    }
    return 1;
}

int ControlBarDockPosition(const DockableToolWindow* bar, int* row, int* column) {
    if (!bar || !bar->docked) return 0;
    MainFrame* main = AppMainFrame();
    DockBar* dockBar = main ? main->MainFrameDockBar(bar->dockWord) : nullptr;
    if (!dockBar) return 0;
    return DockBarPosition(dockBar->Model(), bar, row, column);
}

int ControlBarStateSave(DockableToolWindow* bar, const char* file, const char* section, const char* prefix) {
    if (!bar) return 0;
    QtControlBar control(bar);
    return ControlBarStateSave(&control, file, section, prefix);
}

int ControlBarStateLoad(DockableToolWindow* bar, const char* file, const char* section, const char* prefix,
                        const RectI& defaultRect, int show, std::uint32_t style) {
    if (!bar) return 0;
    QtControlBar control(bar);
    // The argument is a ControlBar, so this picks the overload from docking.h and does not call
    // itself.
    return ControlBarStateLoad(&control, file, section, prefix, defaultRect, show, style);
}

}  // namespace drafter
