// The tool panel on Qt: a widget that keeps a ToolPanelCore (tool_panel.h), lays its items out for its host
// behaviour (floating, docked top or bottom, docked left or right), paints the buttons (a button without an
// image shows its name's first letter) and separators, hit-tests, and sends a clicked button's command to
// the frame (pressed on press, the command on a release over the same button).
//
//     ToolPanel* panel = ToolPanelCreate(frame, &record, kToolPanelTop);
//     panel->ToolPanelUpdate(kToolPanelKeepIndex);   // measured, laid out and sized
#pragma once

#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

#include "ui/framework/tool_panel.h"

class QPainter;

namespace drafter {

class ToolPanelHolder;

class ToolPanel : public QWidget {
public:
    ToolPanel(QWidget* parent, ToolPanelRecord* record, int hostKind);

    ToolPanelCore& Core() { return core_; }
    const ToolPanelCore& Core() const { return core_; }
    ToolPanelHostKind Host() const { return host_; }
    // Another host behaviour (docked on another side, or floating); the next update lays out for it.
    void HostKindSet(int kind) { host_.kind = kind; }
    // The size table (WindowItemSource).
    ItemTable& WindowItemSource() { return core_.sizes; }

    // Re-measures, lays out and fits the panel (index: the size table's entry, -2 keeps it): the layout's
    // result.
    int ToolPanelUpdate(int index);
    // The record's statistics and size table again: 1.
    int ToolPanelRecalc();
    // The panel and its parent sized to the host's size (only once created).
    void ToolPanelFitToHost();
    // Hides (code 0) or shows the panel.
    void ToolPanelShow(int showCode);
    // The item under a point (-1: none): 1 when the panel is laid out (the walk ran), else 0.
    int ToolPanelHitTest(const QPoint& point, int* result) const;
    // The window of the floating frame while the panel floats, null while it is docked.
    QWidget* FloatingFrame() const { return floating_.data(); }
    void FloatingFrameSet(QWidget* frame) { floating_ = frame; }
    ToolPanelHolder* holder = nullptr;
    // The item drawn pressed (-1: none).
    int PressedItem() const { return pressed_; }

    QSize sizeHint() const override;
    // The property controls' windows made (through their registered creation functions) and moved into their
    // items' places of the current layout.
    void ControlsPlace();
    // The control window made for the item at an index (null: none).
    QWidget* ControlAt(int index) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ToolPanelCore core_;
    ToolPanelHostKind host_;
    QPointer<QWidget> floating_;
    int pressed_ = -1;
    std::vector<std::pair<int, QPointer<QWidget>>> controls_;  // item index, its control window
};

// The panel's button and image sizes from the button geometry (its row height the button height).
void ToolPanelApplySizes(ToolPanel* panel);
// A message before its dispatch: 1 when handled. The tool tips track every message; none is taken (0).
int ToolPanelPreTranslate(ToolPanel* panel, QEvent* event);
// Installs a host behaviour in a new panel.
using ToolPanelSetUp = int (*)(ToolPanel* panel);
// Makes the panel window: the set-up installs its host behaviour, the holder owns it, the window takes the
// record's name, control id 0xE8FE and the rectangle (0, 0, 10, 10), then its sizes and size table.
ToolPanel* ToolPanelCreate(ToolPanelHolder* holder, QWidget* parent, ToolPanelRecord* record, ToolPanelSetUp setUp);
// With the docked top-or-bottom host, fitted to it: the default set-up (1).
ToolPanel* ToolPanelCreateDefault(ToolPanelHolder* holder, QWidget* parent, ToolPanelRecord* record);
int ToolPanelHostDefault(ToolPanel* panel);
// Makes the panel widget with its host behaviour for the record's kind.
ToolPanel* ToolPanelCreate(QWidget* parent, ToolPanelRecord* record, int kind);
// The host's layout is done: the panel paints.
void ToolPanelLayoutDone(ToolPanel* panel);
// Paints the panel: nothing (0) unless it is laid out and has a size table.
int ToolPanelPaint(ToolPanel* panel, QPainter& painter);
// A separator: (x + 1, y, x + width - 1, y + height) in the button-face colour.
void SeparatorItemDraw(QPainter& painter, const ToolItem& item, int x, int y, const QColor& face);

}  // namespace drafter
