// The main frame's status bar on Qt: paints a StatusBarEx's panes (in message mode only pane 0, across the
// bar) and its progress bar's done and remaining parts with the centred percent text.
//
//     StatusBarWidget bar;            // becomes the main bar (StatusBarMainSet) while it lives
//     StatusBarSetText(bar.Record(), "Saving", 0, 100);
#pragma once

#include <QWidget>

#include <functional>

#include "ui/frame/status_bar.h"

namespace drafter {

// The border round the panes and the gap between two panes, in pixels.
constexpr int kStatusBarBorder = 2;
constexpr int kStatusBarGap = 2;

// The main frame's status bar: its control id and style (child, visible, at the bottom).
constexpr int kStatusBarControlId = 0xE801;
constexpr std::uint32_t kStatusBarStyle = 0x50008200;
// The bar's timer: id 1, every 10 seconds, from its creation to its destruction.
constexpr int kStatusBarTimer = 1;
constexpr int kStatusBarTimerPeriod = 10000;
// The window class the bar registers: double clicks, the arrow cursor and the button-face background.
constexpr const char* kStatusBarClassName = "DrafterStatusBarEx";

class StatusBarWidget;
// Makes the main frame's status bar in the parent (its panes are set up by the caller); null when it cannot be
// made.
StatusBarWidget* StatusBarExCreate(QWidget* parent);

class StatusBarWidget : public QWidget, public ConsolePaneHost {
public:
    explicit StatusBarWidget(QWidget* parent = nullptr);
    ~StatusBarWidget() override;
    StatusBarEx& Record() { return record_; }
    // Registers the bar's window class, keeps its name in the record and uses it for the window: 1.
    int StatusBarExPreCreate();
    // The platform timer of the bar (0: none running).
    int TimerId() const { return record_.timerId; }
    // StatusBarSetText on this bar, the progress bar repainting through this widget.
    int SetText(const char* text, int minimum, int maximum);

    // What a left click on a pane does, given the pane's id (null: nothing).
    void OnPaneClick(std::function<void(int paneId)> click) { click_ = std::move(click); }
    // The id of the pane at a point of the widget, -1 for none.
    int PaneAt(int x, int y) const;

    void Invalidate(const RectI&) override { update(); }
    void Update() override {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The bar's client rectangle inside its border.
    RectI Inside() const;

    StatusBarEx record_;
    std::function<void(int)> click_;
};

}  // namespace drafter
