// The main frame's menu bar on Qt: built from the frame's menu model, filled as each pull-down opens, its
// highlights, help and picks handed to the frame's menu handlers.
#include "ui/frame/frame_menus_qt.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimerEvent>

#include "app/application.h"
#include "app/frame_commands.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_set.h"
#include "platform/message_box.h"
#include "ui/frame/frame_menu_handlers.h"
#include "ui/framework/command_text.h"
#include "ui/input/input_events.h"

namespace drafter {

namespace {

// Keeps the frame's Qt menu bar in step with the menu model and passes the user's actions to the
// toolkit-free handlers. A timer and outside callers run the sync, which rebuilds the bar when the
// model's serial has changed. Each menu carries a pointer to its model as a property; on opening,
// the handlers update that model and the menu is filled from it again. Picks become frame commands
// through the id in the action's data, and F1 is caught by an event filter.
constexpr int kMenuSyncMs = 100;
constexpr const char* kModelProperty = "drafterMenuModel";

// Turns null by itself when the frame deletes its child, so a later install makes a new bar and a
// release after that does nothing.
QPointer<FrameMenuBar> g_frameMenuBar;

int HasSession() {
    return AppGet().sessionDocument ? 1 : 0;
}

// The property holds a plain pointer without ownership, so the model must outlive the menu. A menu
// without the property gives null.
MenuModel* ModelOf(const QObject* menu) {
    return menu ? static_cast<MenuModel*>(menu->property(kModelProperty).value<void*>()) : nullptr;
}

void StatusShow(const MenuSelectAnswer& answer, std::uint32_t id) {
    if (answer.classLibrary) {
        (void)StatusTextSetId(static_cast<int>(id));
    } else if (answer.shown) {
        if (answer.idle)
            (void)StatusTextSetId(static_cast<int>(kIdleMessage));
        else
            (void)StatusTextSet(answer.text.c_str());
    }
}

int AskHelpContents() {
    return MessageBoxFormatted(kStringNoHelpTopic, 0, kBoxYesNo, 0) == kBoxAnswerYes ? 1 : 0;
}

}  // namespace

FrameMenuBar::FrameMenuBar(QMainWindow* frame) : QObject(frame), frame_(frame) {
    // The timer picks up model changes nobody reports; the direct sync fills the bar without
    // waiting for the first tick.
    timer_ = startTimer(kMenuSyncMs);
    (void)Sync();
}

int FrameMenuBar::Sync() {
    const FrameMenuState& state = FrameMenuStateGet();
    if (built_ && state.serial == serial_) return 0;
    // Never under an open menu: its actions are in use (the next idle or tick rebuilds).
    if (built_ && QApplication::activePopupWidget()) return 0;
    Rebuild();
    return 1;
}

void FrameMenuBar::Rebuild() {
    const FrameMenuState& state = FrameMenuStateGet();
    // Recorded before the check for a missing bar, so a state without one is not rebuilt on each
    // tick.
    serial_ = state.serial;
    built_ = true;
    QMenuBar* bar = frame_->menuBar();
    // Clearing a menu bar removes its actions but not the menus it owns, so these are deleted
    // here. Direct children suffice, since a sub-menu goes with its parent menu.
    for (QMenu* old : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    bar->clear();
    if (!state.bar) return;
    for (MenuModelItem& item : state.bar->items) {
        if (item.kind != MenuModelKind::kPopup || !item.submenu) continue;
        QMenu* menu = MenuMake(QString::fromLocal8Bit(item.label.c_str()), item.submenu, bar);
        bar->addMenu(menu);
        // Connected for top-level menus only, so closing a sub-menu does not end the tracking
        // while its parent is still open.
        connect(menu, &QMenu::aboutToHide, this, [] {
            MenuTracking& track = MainFrameMenuTracking();
            StatusShow(MainFrameOnMenuSelect(track, &MenuSetOfSession(), HasSession(), 0, 0, kMenuSelectClosed,
                                             nullptr),
                       0);
        });
    }
}

// Works in recursion with Fill, which calls back here for each sub-menu, so the whole tree below
// model is built at once. The parent widget owns the result.
QMenu* FrameMenuBar::MenuMake(const QString& title, MenuModel* model, QWidget* parent) {
    auto* menu = new QMenu(title, parent);
    menu->setProperty(kModelProperty, QVariant::fromValue(static_cast<void*>(model)));
    menu->installEventFilter(this);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { Opening(menu); });
    connect(menu, &QMenu::hovered, this, [this](QAction* action) { Hovered(action); });
    connect(menu, &QMenu::triggered, this, [menu](QAction* action) {
        // Each pick once: only the menu that holds the action answers it.
        if (action->parent() != menu || action->menu()) return;
        const std::uint32_t id = action->data().toUInt();
        if (id != 0) (void)FrameCommand(id, 0);
    });
    Fill(menu, model);
    return menu;
}

void FrameMenuBar::Fill(QMenu* menu, MenuModel* model) {
    // Deletion is deferred because a refill runs from the menu's own opening signal. Without this
    // loop, each opening would leave the old sub-menus behind as children.
    for (QMenu* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    menu->clear();
    if (!model) return;
    for (MenuModelItem& item : model->items) {
        // A bitmap item without a label shows the bitmap's name as text.
        const QString label = QString::fromLocal8Bit(item.kind == MenuModelKind::kBitmap && item.label.empty()
                                                         ? item.bitmap.c_str()
                                                         : item.label.c_str());
        if (item.kind == MenuModelKind::kSeparator) {
            menu->addSeparator();
        } else if (item.kind == MenuModelKind::kPopup && item.submenu) {
            QMenu* sub = MenuMake(label, item.submenu, menu);
            menu->addMenu(sub)->setEnabled(!(item.flags & kMenuFlagGrayed));
        } else {
            auto* action = new QAction(label, menu);
            action->setData(QVariant::fromValue(static_cast<unsigned>(item.id)));
            action->setEnabled(!(item.flags & kMenuFlagGrayed));
            // A check mark shows only on a checkable action, so the item is made checkable just
            // while its checked flag is set.
            action->setCheckable((item.flags & kMenuFlagChecked) != 0);
            action->setChecked((item.flags & kMenuFlagChecked) != 0);
            menu->addAction(action);
        }
    }
}

void FrameMenuBar::Opening(QMenu* menu) {
    MenuModel* model = ModelOf(menu);
    if (!model) return;
    // The model's address is the handle that finds the menu section, so it must be the same object
    // the section knows. The model is changed in place, hence no actions list; on 0 the menu stays
    // as it was built.
    if (MainFrameOnInitMenuPopup(&MenuSetOfSession(), HasSession(), model, 0, nullptr, &RecentFilesFillModel))
        Fill(menu, model);
}

void FrameMenuBar::Hovered(QAction* action) {
    auto* menu = qobject_cast<QMenu*>(action ? action->parent() : nullptr);
    if (!menu) return;
    std::uint32_t id = 0, flags = 0;
    if (action->isSeparator()) {
        // The id stays 0, so with a session open a separator replaces the previous item's status
        // text with an empty one.
        flags = kMenuFlagSeparator;
    } else if (action->menu()) {
        flags = kMenuSelectPopup;
        id = static_cast<std::uint32_t>(menu->actions().indexOf(action));
    } else {
        id = action->data().toUInt();
        if (!action->isEnabled()) flags |= kMenuFlagGrayed;
    }
    MenuTracking& track = MainFrameMenuTracking();
    StatusShow(MainFrameOnMenuSelect(track, &MenuSetOfSession(), HasSession(), 0, id, flags, ModelOf(menu)), id);
}

bool FrameMenuBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        qobject_cast<QMenu*>(watched)) {
        MenuHelpServices services;
        services.openHelp = &FrameMenuHelpOpen;
        services.askContents = &AskHelpContents;
        // The key is swallowed only when a menu is being tracked; otherwise it goes on to the menu
        // as usual.
        if (MainFrameOnMenuHelp(MainFrameMenuTracking(), services)) return true;
    }
    return QObject::eventFilter(watched, event);
}

void FrameMenuBar::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_) {
        (void)Sync();
        return;
    }
    QObject::timerEvent(event);
}

FrameMenuBar* FrameMenuBarInstall(QMainWindow* frame) {
    if (!frame) return nullptr;
    // One bar serves the process: a second call returns the existing one and ignores its frame
    // argument.
    if (!g_frameMenuBar) g_frameMenuBar = new FrameMenuBar(frame);
    return g_frameMenuBar.data();
}

void FrameMenuBarRelease() {
    delete g_frameMenuBar.data();
}

int FrameMenuBarSync() {
    return g_frameMenuBar ? g_frameMenuBar->Sync() : 0;
}

int FrameAccelKeyBinding(int virtualKey, int modifiers) {
    // Only Shift and Control are carried over; other modifier bits are dropped before the
    // accelerator lookup.
    std::uint32_t accel = 0;
    if (modifiers & kBindingShift) accel |= kAccelShift;
    if (modifiers & kBindingControl) accel |= kAccelControl;
    return AccelDispatch(AppGet().sessionDocument, static_cast<std::uint32_t>(virtualKey), accel);
}

int FrameMenuHelpOpen(const char* group, const char* tag, int mode) {
    (void)group;
    if (mode == kHelpModeContents || !tag || !*tag) return HelpCommand();
    const std::string path = HelpFilePath();
    // Reads the current hook by swapping in null and then putting the old one back. Without the
    // second call the hook would stay cleared, and later help requests would fall back to the
    // general help command.
    const HelpDesktopOpenHook open = HelpDesktopOpenSet(nullptr);
    (void)HelpDesktopOpenSet(open);
    if (path.empty() || !open) return HelpCommand();
    return open(path.c_str(), tag);
}

}  // namespace drafter
