// The console window on Qt: a history pane, an input line and a horizontal scroll bar over one
// ConsoleWindow record, registered with the application's console text store. The store's lines scroll
// into the pane; the prompt and the editor's echo of typed keys show in the input line. Keys typed into the
// console go to the editor as if typed into the view. Font and colours come from the profile when it is
// made and are written back when it goes. Copy (the selection, or the whole history without one) and
// paste (the clipboard's first line as command text) are the console's own keys.
//
// ConsoleBarWidget is the docked console bar: a docked console (blank history lines not shown) and the
// band between the bar and the drawing area, sized for a number of lines.
//
//     ConsoleWindowWidget console(kStringConsoleTitleDocked);
//     console.resize(500, 160);
//     console.show();   // now shows the store live
//     ConsoleBarWidget bar;  bar.DockSet(1, kDockSideBottom);  bar.LinesSet(3);
#pragma once

#include <QScrollBar>
#include <QWidget>

#include "ui/console/console_panes.h"
#include "ui/console/console_window.h"
#include "ui/framework/dock_bar.h"
#include "ui/framework/dock_bar_qt.h"
#include "ui/frame/console_bar.h"

namespace drafter {

class ConsoleWindowWidget : public QWidget, public ConsolePaneHost {
public:
    explicit ConsoleWindowWidget(int titleId, QWidget* parent = nullptr);
    // The teardown (ConsoleWindowOnDestroy): unregisters, writes colours and font back to the profile.
    ~ConsoleWindowWidget() override;

    // Creation: registers with the application's store, loads the colours, makes the pane, the input line
    // and the scroll bar, loads the font. 0 (Qt's children cannot fail to be made).
    int ConsoleWindowOnCreate();
    // Teardown: unregisters first, writes the colours and the font, detaches the scroll bar, destroys the
    // children.
    void ConsoleWindowOnDestroy();
    // The selection (or the whole history) to the clipboard: 1 when it was put there.
    int Copy();
    // The clipboard's text up to its first line break as command text: 1 when something was sent.
    int Paste();

    ConsoleWindow& Record() { return record_; }
    ConsoleWindowSettings& Settings() { return settings_; }
    // Installs a font (null: the default); a variable-pitch font is refused for the default. 1 when taken.
    // A docked console's bar then lays itself out again.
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
    ConsoleWindowLayoutRects layout_;
    class ConsoleBarWidget* barOwner_ = nullptr;  // the docked bar holding this console (null: none)
    friend class ConsoleBarWidget;
};

// The history pane's preparation: the I-beam cursor (double clicks need no class style on Qt).
void ConsoleTextPanePreCreate(QWidget* pane);
// The text on the clipboard: 1 when it was put there.
int ConsoleCopyToClipboard(const std::string& text);
// ConsoleCopyRangeText's range of the store to the clipboard.
int ConsoleCopyRange(const ConsoleTextStore& store, int firstLine, int lastLine, int firstColumn,
                     int lastColumn, int nonEmpty);

class ConsoleBarWidget : public DockableToolWindow {
public:
    explicit ConsoleBarWidget(QWidget* parent = nullptr);
    ConsoleWindowWidget& Console() { return *console_; }
    // Docked (1) or floating, and the dock word (a bit of 0x2800: docked at the top).
    void DockSet(int docked, std::uint32_t dockWord);
    // The bar's height for lines console lines (ConsoleBarFixedSize while docked).
    void LinesSet(int lines);
    int Lines() const { return lines_; }
    // The bar's rules and line counts (ui/frame/console_bar.h).
    ConsoleBar& Rules() { return rules_; }
    // The docking layer's size: the full row at the docked lines' height along the top or bottom, else the
    // floating width by the floating lines' height.
    void FixedSizeFor(std::uint32_t style, int* width, int* height) const override;
    void DockStateChange(int dockedFlag, std::uint32_t style) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Floating, the bar watches its small-caption frame: the frame's height snaps to whole console lines and
    // its Close is swallowed.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceConsole();

    ConsoleWindowWidget* console_ = nullptr;
    int docked_ = 1;
    std::uint32_t dockWord_ = kDockSideBottom;
    int lines_ = 3;
    ConsoleBar rules_;
};

}  // namespace drafter
