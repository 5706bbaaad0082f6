// The main frame's menu bar on Qt: the pull-downs of the loaded menu (FrameMenuState), built again when the
// menus change. A pull-down is filled from its menu section as it opens (MainFrameOnInitMenuPopup), a
// highlighted item's help text goes to the status bar (MainFrameOnMenuSelect), F1 opens its help topic
// (MainFrameOnMenuHelp) and a pick runs its macro (FrameCommand). The menu's accelerators work in the view
// and the consoles through the input layer's key binding (FrameAccelKeyBinding).
//
//     FrameMenuBarInstall(frame);     // the bar, kept in step with the menu set
//     FrameMenuBarSync();             // rebuilds now when the menus changed
#pragma once

#include <QObject>

#include <cstdint>

class QMainWindow;
class QMenu;
class QAction;

namespace drafter {

struct MenuModel;

class FrameMenuBar : public QObject {
public:
    explicit FrameMenuBar(QMainWindow* frame);
    // Rebuilds the bar when the menus' serial changed (not while a menu is open): 1 when rebuilt.
    int Sync();
    void Rebuild();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QMenu* MenuMake(const QString& title, MenuModel* model, QWidget* parent);
    void Fill(QMenu* menu, MenuModel* model);
    void Opening(QMenu* menu);
    void Hovered(QAction* action);

    QMainWindow* frame_ = nullptr;
    std::uint32_t serial_ = 0;
    bool built_ = false;
    int timer_ = 0;
};

// Installs the frame's menu bar (one per frame): the binder, or null without a frame.
FrameMenuBar* FrameMenuBarInstall(QMainWindow* frame);
void FrameMenuBarRelease();
int FrameMenuBarSync();
// The input layer's key binding: the menu's accelerator for the key (modifiers kBinding...): 1 when sent.
int FrameAccelKeyBinding(int virtualKey, int modifiers);
// The help of a highlighted item: the help page at the tag's anchor (mode 0), or its contents (mode 3).
int FrameMenuHelpOpen(const char* group, const char* tag, int mode);

}  // namespace drafter
