// The console window on Qt: a history pane, an input line and a horizontal scroll bar over one
// ConsoleWindow record, registered with the application's console text store. The store's lines scroll
// into the pane; the prompt and the editor's echo of typed keys show in the input line. Keys typed into the
// console go to the editor as if typed into the view. Font and colours come from the profile when it is
// made and are written back when it goes.
//
//     ConsoleWindowWidget console(kStringConsoleTitleDocked);
//     console.resize(500, 160);
//     console.show();   // now shows the store live
#pragma once

#include <QScrollBar>
#include <QWidget>

#include "ui/console/console_panes.h"
#include "ui/console/console_window.h"

namespace drafter {

class ConsoleWindowWidget : public QWidget, public ConsolePaneHost {
public:
    explicit ConsoleWindowWidget(int titleId, QWidget* parent = nullptr);
    // The teardown (ConsoleWindowOnDestroy): unregisters, writes colours and font back to the profile.
    ~ConsoleWindowWidget() override;

    ConsoleWindow& Record() { return record_; }
    ConsoleWindowSettings& Settings() { return settings_; }
    // Installs a font (null: the default); a variable-pitch font is refused for the default. 1 when taken.
    int ConsoleFontSet(const QFont* font);
    // Places the children in the client area (ConsoleWindowLayout).
    void Layout();

    // ConsolePaneHost, for the input line.
    void InputLineMove(const RectI& rect) override;
    void Invalidate(const RectI& rect) override;
    void Update() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ConsoleWindow record_;
    ConsoleWindowSettings settings_;
    QWidget* pane_ = nullptr;
    QWidget* input_ = nullptr;
    QScrollBar* bar_ = nullptr;
    ScrollControl barControl_;
    ConsolePaneHost* paneHost_ = nullptr;
};

}  // namespace drafter
