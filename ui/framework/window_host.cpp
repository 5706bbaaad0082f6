// The window host's start-up of the program's windows (window_host.h).
#include "ui/framework/window_host.h"

#include <algorithm>
#include <string>

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QUrl>

#include "app/application.h"
#include "app/colour_chooser.h"
#include "app/display_binding.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_document.h"
#include "app/menus/menu_files.h"
#include "app/menus/menu_set.h"
#include "app/menus/menu_swaps.h"
#include "app/session_loop.h"
#include "app/window_helpers.h"
#include "commands/hatch/hatch_command.h"
#include "commands/plot/plot_dialog.h"
#include "display/window_hooks.h"
#include "ui/console/console_window_widget.h"
#include "ui/controls/layer_controls_qt.h"
#include "ui/dialogs/colour_chooser_qt.h"
#include "ui/dialogs/dialog_images_qt.h"
#include "ui/frame/frame_menus_qt.h"
#include "ui/frame/main_frame.h"
#include "ui/frame/text_window_qt.h"
#include "ui/frame/splash_window.h"
#include "ui/frame/status_bar.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/command_text.h"
#include "ui/framework/doc_templates.h"
#include "ui/framework/dock_bar_qt.h"
#include "ui/framework/qt_host.h"
#include "ui/framework/window_prefs.h"
#include "ui/framework/window_utils.h"
#include "ui/input/input_events.h"
#include "ui/server/object_server.h"
#include "ui/view/session_document.h"
#include "ui/view/session_view.h"

namespace drafter {

namespace {

// The tag of a menu item or tool button carrying the command id ("" for none).
std::string FrameMenuTagOf(int id) {
    const MenuItemBase* item = id > 0 ? MenuItemFindById(&MenuSetOfSession(), static_cast<std::uint32_t>(id)) : nullptr;
    if (const auto* popup = dynamic_cast<const PopupMenuItem*>(item)) return popup->tag;
    if (const auto* button = dynamic_cast<const ToolButtonItem*>(item)) return button->tag;
    return {};
}

// The set-message-string of the frame: a text, or a string id (the frame's idle id shows the idle text; a
// menu command's id its tag's help text).
int FrameMessageString(const char* text, int id) {
    if (text) return StatusPaneTextSet(text);
    const std::string tag = FrameMenuTagOf(id);
    if (!tag.empty()) {
        for (const auto& [key, document] : MenuSetOfSession().documents) {
            const char* help = HelpTextForTag(document.get(), tag.c_str());
            if (help && *help) return StatusPaneTextSet(help);
        }
    }
    char loaded[256];
    const int stringId = id == kIdleMessageId ? kStringIdleMessage : id;
    if (ResStringLoad(stringId, "", loaded, sizeof loaded) <= 0) loaded[0] = '\0';
    return StatusPaneTextSet(loaded);
}

void FrameInputEnable(int on) {
    MainFrameEnableInput(on);
}

// ARRANGE's messages to the document-window area: cascade, tile (across with argument 1, else down; the
// area tiles by its own rule either way) and the arrangement of the minimised windows (tiled too: the
// area keeps no icons of its own).
void FrameClientMessage(int message, int /*argument*/) {
    MainFrame* frame = AppMainFrame();
    QMdiArea* area = frame ? frame->MdiArea() : nullptr;
    if (!area) return;
    if (message == kMessageCascade)
        area->cascadeSubWindows();
    else if (message == kMessageTile || message == kMessageIconArrange)
        area->tileSubWindows();
}

// What the main frame answers the application: whether it is shown or minimised, and the docked console's
// showing.
int FrameVisible() {
    MainFrame* frame = AppMainFrame();
    return frame && frame->isVisible() ? 1 : 0;
}
int FrameMinimised() {
    MainFrame* frame = AppMainFrame();
    return frame && frame->isMinimized() ? 1 : 0;
}
void FrameDockedConsoleShow(int show) {
    MainFrame* frame = AppMainFrame();
    if (frame && frame->ConsoleBar()) frame->ConsoleBar()->setVisible(show != 0);
}

// The window side's periodic function (the main frame's periodic timer runs it every so many ticks): the
// main window's title is built again from the session document's, so that it never stays behind a drawing
// renamed or saved under another name.
int FramePeriodicStep() {
    if (!AppMainFrame()) return 0;
    MainWindowTitleSet(nullptr, 0);
    return 1;
}

void FrameToolWindowsHideShow(int flag) {
    MainFrame* frame = AppMainFrame();
    if (frame) frame->ToolWindowsShowHide(flag != 0 ? 1 : 0, 0);
}

// The idle update of the frame's menus: the bar follows a menu change.
void FramePopupIdleUpdate() {
    (void)FrameMenuBarSync();
}

// The program's help page at a topic, in the desktop's browser.
int HelpDesktopOpenQt(const char* path, const char* anchor) {
    QUrl url = QUrl::fromLocalFile(QString::fromUtf8(path));
    if (anchor && *anchor) url.setFragment(QString::fromUtf8(anchor));
    return QDesktopServices::openUrl(url) ? 1 : 0;
}

// The object server's view of the main window: shown on top, its title, the menus' save item.
int ServerHasMainWindow() {
    return AppMainFrame() ? 1 : 0;
}
void ServerMainWindowShow(int takeFocus) {
    MainFrame* frame = AppMainFrame();
    if (!frame) return;
    frame->showNormal();
    frame->raise();
    if (takeFocus) frame->activateWindow();
}
void ServerMainTitleSet(const char* text) {
    MainWindowTitleSet(text, 1);
}
constexpr const char* kSaveItemTag = "ID_SAVE";
std::string ServerSaveItemText() {
    PopupMenuItem* item = MenuItemFindByTag(&MenuSetOfSession(), kSaveItemTag);
    return item ? item->firstText : std::string();
}
void ServerSaveItemTextSet(const char* text) {
    if (PopupMenuItem* item = MenuItemFindByTag(&MenuSetOfSession(), kSaveItemTag)) item->firstText = text ? text : "";
}
void ServerMenuBarRedraw() {
    ++FrameMenuStateGet().serial;
    (void)FrameMenuBarSync();
}

}  // namespace

int FrameMenuText(int commandId, char* out, int size) {
    if (!out || size <= 0) return 0;
    out[0] = '\0';
    const MenuItemBase* item =
        commandId > 0 ? MenuItemFindById(&MenuSetOfSession(), static_cast<std::uint32_t>(commandId)) : nullptr;
    if (!item) return 0;
    const std::size_t n = std::min(item->firstText.size(), static_cast<std::size_t>(size - 1));
    item->firstText.copy(out, n);
    out[n] = '\0';
    return static_cast<int>(n);
}

int QtWindowLayerInstall(Host* host) {
    // The window services, the profile's settings and the fonts.
    if (!QtInputServicesInstall(host)) return 0;
    // The main frame, placed from the profile.
    auto* frame = new MainFrame;
    if (frame->MainFrameOnCreate() != 0) {
        delete frame;
        return 0;
    }
    AppMainFrameSet(frame);
    MainFrameServices frameServices;
    frameServices.visible = &FrameVisible;
    frameServices.minimised = &FrameMinimised;
    frameServices.dockedConsoleShow = &FrameDockedConsoleShow;
    (void)MainFrameServicesSet(frameServices);
    (void)PeriodicFunctionSet(&FramePeriodicStep);
    // The menus' pop-up at the cursor ("$P0=*").
    (void)PopupMenuShowHookSet(&MainFramePopupShow);
    // The dialogs the window shows itself: the colour chooser, and the image tiles of the programmable ones.
    (void)ColourChooserHostSet(&ColourChooserQtHost);
    DialogImagesQtInstall();
    int show = kShowNormal;
    frame->MainFramePlacementRestore(&show);
    // The templates: the session's and the second one.
    if (!SessionTemplateCreate()) return 0;
    (void)ChildDocTemplateCreate();
    // The third template's text window: hidden (or minimised) until F2 or FLIPWINDOW.
    frame->TextWindowSet(TextWindowCreate(frame));
    // The splash, over the frame now made.
    (void)SplashWindowShow();
    CommandTextFrameServices services;
    services.frame = frame;
    services.messageString = &FrameMessageString;
    services.inputEnable = &FrameInputEnable;
    services.toolWindowsHideShow = &FrameToolWindowsHideShow;
    services.clientMessage = &FrameClientMessage;
    services.menuText = &FrameMenuText;
    services.zOrderFlip = &TextWindowZOrderFlip;
    (void)CommandTextFrameServicesSet(services);
    // The menu bar, its accelerators in the view and the consoles, F2's text window, the menus' idle update.
    (void)FrameMenuBarInstall(frame);
    InputEventServicesGet().keyBinding = &FrameAccelKeyBinding;
    InputEventServicesGet().textWindowToggle = &TextWindowToggle;
    AppIdleServices idle = AppIdleServicesGet();
    idle.popupIdleUpdate = &FramePopupIdleUpdate;
    (void)AppIdleServicesSet(idle);
    // The docked console, then the session's frame with its drawing view.
    if (!frame->MainFrameConsoleBarCreate()) return 0;
    auto* view = new SessionView;
    (void)SessionFrameCreate(frame, view);
    (void)ScrollBarsShowHookSet(&SessionViewScrollBarsShow);
    (void)DisplayDriverEntrySet(&SessionViewDriverEntry);
    // The view's image follows a resize once the engine's input layer has let the resize's rounds pass; the
    // scroll bars' thumbs follow every view change.
    InputEventServicesGet().resizeHandling = &SessionViewResizeHandling;
    WindowHooks hooks = WindowHooksGet();
    hooks.viewportUpdate = &SessionViewViewportUpdate;
    (void)WindowHooksSet(hooks);
    // The dialogs' previews: the plot's picture over the frame, the hatch's in the view.
    (void)PlotPreviewShowSet(&MainFramePlotPreviewShow);
    HatchPreviewCallbackSet(&SessionViewHatchPreview);
    (void)SessionBegunHookSet(&SessionViewDrawingBegun);
    // HELP (and F1) open the help page through the desktop.
    (void)HelpDesktopOpenSet(&HelpDesktopOpenQt);
    // The menus' tool bars: a holder each, its panel docked at the top of the frame (or floating).
    MenuWindowHooks menuWindow = MenuWindowHooksSet(MenuWindowHooks{});
    menuWindow.toolBarShow = &ToolBarHolderShow;
    menuWindow.toolBarPlacement = &ToolBarPlacementRead;
    menuWindow.toolBarsSave = &ToolBarPanelsSave;
    (void)MenuWindowHooksSet(menuWindow);
    // The Properties bar's layer list, colour button and linetype list, and their idle refresh.
    PropertyControlsInstall();
    if (auto* qt = dynamic_cast<QtHost*>(host)) qt->MainWindowSet(frame);
    // The object server, with the main window's show, title and save item.
    ServerWindowHooks server;
    server.hasMainWindow = &ServerHasMainWindow;
    server.show = &ServerMainWindowShow;
    server.titleSet = &ServerMainTitleSet;
    server.saveItemText = &ServerSaveItemText;
    server.saveItemTextSet = &ServerSaveItemTextSet;
    server.menuBarRedraw = &ServerMenuBarRedraw;
    (void)ServerWindowHooksSet(server);
    // The screen's logical pixels per inch, for the client's document size in pixels.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        ServerScreenResolution(static_cast<int>(screen->logicalDotsPerInchX()),
                               static_cast<int>(screen->logicalDotsPerInchY()));
    ObjectServerStartup();
    return 1;
}

int WindowHostMain(int argc, char** argv) {
    QApplication qt(argc, argv);
    QtHost host;
    AppInputLayerSet(&QtWindowLayerInstall);
    const int code = AppMain(argc, argv, host);
    WindowHostRelease();
    return code;
}

void WindowHostRelease() {
    MainFrame* frame = AppMainFrame();
    if (!frame) return;
    (void)ScrollBarsShowHookSet(nullptr);
    InputEventServicesGet().resizeHandling = nullptr;
    WindowHooks hooks = WindowHooksGet();
    hooks.viewportUpdate = nullptr;
    (void)WindowHooksSet(hooks);
    (void)PlotPreviewShowSet(nullptr);
    HatchPreviewCallbackSet(nullptr);
    (void)SessionBegunHookSet(nullptr);
    (void)ServerWindowHooksSet(ServerWindowHooks{});
    (void)HelpDesktopOpenSet(nullptr);
    MenuWindowHooks menuWindow = MenuWindowHooksSet(MenuWindowHooks{});
    menuWindow.toolBarShow = nullptr;
    menuWindow.toolBarPlacement = nullptr;
    menuWindow.toolBarsSave = nullptr;
    (void)MenuWindowHooksSet(menuWindow);
    ToolBarHoldersRelease();
    PropertyControlsRelease();
    InputEventServicesGet().keyBinding = nullptr;
    InputEventServicesGet().textWindowToggle = nullptr;
    AppIdleServices idle = AppIdleServicesGet();
    idle.popupIdleUpdate = nullptr;
    (void)AppIdleServicesSet(idle);
    FrameMenuBarRelease();
    TextWindowRelease();
    (void)CommandTextFrameServicesSet(CommandTextFrameServices{});
    (void)MainFrameServicesSet(MainFrameServices{});
    (void)PeriodicFunctionSet(nullptr);
    (void)ColourChooserHostSet(nullptr);
    DialogImagesQtRelease();
    // The session document closes with its windows, then the templates and the frame go.
    SessionDocumentClose();
    SessionDocumentStateReset();
    DocTemplatesRelease();
    AppMainFrameSet(nullptr);
    delete frame;
}

}  // namespace drafter
