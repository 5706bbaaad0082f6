// The hosts' start-up as main runs it: the command-text services, the window services, the preferences and
// the fonts on both hosts; Qt's boxes, clipboard, fonts and the splash on the window host.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>

#include "app/application.h"
#include "app/colour_chooser.h"
#include "app/display_binding.h"
#include "app/frame_commands.h"
#include "commands/dialogs/colour_dialogs.h"
#include "commands/dialogs/dialog_model.h"
#include "commands/plot/plot_dialog.h"
#include "database/filing/sorted_pages.h"
#include "devices/raster_driver.h"
#include "foundation/message_file.h"
#include "foundation/service_objects.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "platform/message_box.h"
#include "ui/dialogs/colour_chooser_qt.h"
#include "ui/dialogs/dialog_images_qt.h"
#include "ui/frame/main_frame.h"
#include "ui/frame/splash_window.h"
#include "ui/frame/text_window_qt.h"
#include "ui/framework/app_fonts.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/command_text.h"
#include "ui/framework/dialog_parent.h"
#include "ui/framework/doc_templates.h"
#include "ui/framework/dock_bar_qt.h"
#include "ui/framework/qt_host.h"
#include "ui/framework/window_host.h"
#include "ui/framework/window_prefs.h"
#include "ui/framework/window_utils.h"
#include "ui/input/input_events.h"
#include "ui/server/object_server.h"
#include "app/window_helpers.h"
#include "ui/profile/profile_values.h"
#include "ui/view/screen_display.h"
#include "ui/view/session_view.h"

namespace drafter {
namespace host_startup_test {

// ---- Start-up
// ----------------------------------------------------------------------------------------------

// The hosts' input layers as main runs them, then the services the test world had put back.
class HostStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        devices_ = InputDeviceServicesGet();
        if (!MsgTableLoaded()) {
            ASSERT_GE(MsgTableOpen(MsgTableDefaultPath(), nullptr), 0);
            openedMessages_ = true;
        }
        events_ = InputEventServicesGet();
        idle_ = AppIdleServicesGet();
        idleState_ = AppIdleStateGet();
        screen_ = ProfileScreenServicesSet(ProfileScreenServices{});
        ProfileScreenServicesSet(screen_);
        box_ = MessageBoxSetHook(nullptr);
        MessageBoxSetHook(box_);
    }
    void TearDown() override {
        SplashWindowClose();
        if (openedMessages_) MsgTableClose(0);
        SetCheckUserBreakHook(nullptr);
        ProgressShowHookSet(nullptr);
        InputEventPostHookSet(nullptr);
        InputEventServicesSet(events_);
        InputEventStateReset();
        WindowSideFlags() = 0;
        InputDeviceServicesSet(devices_);
        AppIdleServicesSet(idle_);
        AppIdleStateGet() = idleState_;
        ProfileScreenServicesSet(screen_);
        MessageBoxSetHook(box_);
        ClipboardServicesSet(ClipboardServices{});
        PlotProgressServicesSet(PlotProgressServices{});
        AppFontsReset();
        AppFontServicesSet(AppFontServices{});
        FontFaceEnumeratorSet(nullptr);
        WindowsArrangeHookSet(nullptr);
        CommandTextReset();
        WindowPrefsReset();
        ObjectServerReset();
    }
    InputDeviceServices devices_;
    InputEventServices events_;
    AppIdleServices idle_;
    AppIdleState idleState_;
    ProfileScreenServices screen_;
    MessageBoxHook box_ = nullptr;
    bool openedMessages_ = false;
};

TEST_F(HostStartupTest, TheConsoleHostsInputLayerInstallsWhatTheseServicesNeed) {
    ConsoleHost host;
    ASSERT_EQ(1, ConsoleInputLayerInstall(&host));
    EXPECT_EQ(&WindowsArrangeCommand, WindowsArrangeHookSet(&WindowsArrangeCommand));
    EXPECT_NE(nullptr, InputEventServicesGet().progressDialogUp);
    EXPECT_NE(nullptr, WindowService(0));
    EXPECT_NE(nullptr, WindowService(1));
    EXPECT_EQ(-11, AppBoldFontDescription().height);
    EXPECT_EQ(nullptr, AppFontHandle()) << "the console host makes no fonts";
    EXPECT_STREQ("Drafter", ProgramNameText());
    EXPECT_EQ(kFirstTextDefault, AppWindowPreferences().firstText);
    // The console keeps printing its boxes and taking their defaults.
    EXPECT_EQ(box_, MessageBoxSetHook(box_));
}

TEST_F(HostStartupTest, TheWindowHostsInputLayerAddsQtsBoxesClipboardFontsAndTheSplash) {
    QtHost host;
    ASSERT_EQ(1, QtInputLayerInstall(&host));
    EXPECT_NE(nullptr, MessageBoxSetHook(nullptr)) << "Qt's box";
    EXPECT_NE(nullptr, AppFontHandle());
    EXPECT_NE(nullptr, AppTextFontHandle());
    EXPECT_NE(nullptr, SplashWindowCurrent());
    EXPECT_EQ(1, AppIdleStateGet().splashUp);
    EXPECT_NE(nullptr, AppIdleServicesGet().splashClose);
    EXPECT_EQ(&WindowsArrangeCommand, WindowsArrangeHookSet(&WindowsArrangeCommand));
}

// The window host's start-up starts the object server with the main window; after a client's Edit and
// host names, Show brings the main window up titled with the client's document.
TEST_F(HostStartupTest, TheObjectServerShowsTheMainWindowTitledWithTheClientsDocument) {
    QtHost host;
    ASSERT_EQ(1, QtWindowLayerInstall(&host));
    MainFrame* frame = AppMainFrame();
    ASSERT_NE(nullptr, frame);
    frame->hide();
    EXPECT_EQ(0u, ServerDocumentGet().flags & kServerNone) << "the server started";
    const auto text = [](std::vector<std::uint8_t>* data, const std::string& t) {
        data->push_back(static_cast<std::uint8_t>(t.size()));
        data->push_back(static_cast<std::uint8_t>(t.size() >> 8));
        data->insert(data->end(), t.begin(), t.end());
    };
    const auto call = [](const char* item, const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>* answer) {
        return OleCallbackRun(7, item, data.data(), data.size(), answer);
    };
    std::vector<std::uint8_t> data, answer;
    text(&data, "Drafter.Drawing");
    text(&data, "Embedded drawing");
    ASSERT_EQ(kOleOk, call("server/Edit", data, &answer));
    // The editor has opened the client's drawing: the refresh made it the embedded one.
    ServerDocumentGet().state = kServerStateEmbedded;
    data.clear();
    text(&data, "Writer");
    text(&data, "C:\\letters\\report.txt");
    ASSERT_EQ(kOleOk, call("document/SetHostNames", data, &answer));
    EXPECT_EQ("report.txt", ServerDocumentGet().clientDocName);
    data.clear();
    text(&data, "");
    ASSERT_EQ(kOleOk, call("document/GetObject", data, &answer));
    ASSERT_EQ(4u, answer.size());
    data.assign(answer.begin(), answer.end());
    data.push_back(1);  // takeFocus
    data.push_back(0);
    ASSERT_EQ(kOleOk, call("object/Show", data, &answer));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
    char format[256];
    ResStringLoad(kStringEmbeddedTitle, "", format, sizeof format);
    std::string title = format;
    ASSERT_NE(std::string::npos, title.find("%s"));
    title.replace(title.find("%s"), 2, "report.txt");
    EXPECT_NE(-1, frame->windowTitle().indexOf(QString::fromStdString(title))) << frame->windowTitle().toStdString();
    WindowHostRelease();
}

// The window host's windows: the main frame with its docked console, the session frame with the drawing
// view, the frame's status services and the view's display driver entry; released again, the record is empty.
TEST_F(HostStartupTest, TheWindowLayerMakesTheMainFrameTheConsoleBarAndTheDrawingView) {
    QtHost host;
    const DisplayDriverEntry entry = DisplayDriverEntrySet(nullptr);
    DisplayDriverEntrySet(entry);
    ASSERT_EQ(1, QtWindowLayerInstall(&host));
    MainFrame* frame = AppMainFrame();
    ASSERT_NE(nullptr, frame);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_NE(nullptr, frame->ConsoleBar());
    ASSERT_NE(nullptr, AppDrawingView());
    EXPECT_EQ(frame, ScreenDisplay().frame);
    EXPECT_EQ(AppDrawingView(), ScreenDisplay().view);
    EXPECT_EQ(frame, CommandTextFrameServicesGet().frame);
    EXPECT_EQ(frame, MainFrameWindow());
    EXPECT_EQ(0, StatusTextSet("  Draws a circle "));
    EXPECT_EQ(QStringLiteral("Draws a circle"), frame->PaneText(kPaneMessage));
    EXPECT_EQ(&SessionViewDriverEntry, DisplayDriverEntrySet(entry));
    EXPECT_EQ(1, host.HasMainWindow());
    // The templates (the session's, then the second one kept by the application) and the programmable
    // dialogs' parent.
    ASSERT_EQ(2u, AppTemplateList().size());
    EXPECT_EQ(kSessionTemplateResource, AppTemplateList()[0]->resourceId);
    EXPECT_EQ(AppSecondTemplate(), AppTemplateList()[1]);
    ASSERT_NE(nullptr, AppSecondTemplate());
    EXPECT_EQ(kChildTemplateResource, AppSecondTemplate()->resourceId);
    EXPECT_EQ(0, AppSecondTemplate()->driverViewHandle);
    EXPECT_EQ(frame, ProgrammableDialogParent());
    EXPECT_EQ(&MainFramePlotPreviewShow, PlotPreviewShowGet());
    ASSERT_NE(nullptr, AppSessionFrame());
    EXPECT_EQ(AppDrawingView(), AppSessionFrame()->widget());
    WindowHostRelease();
    EXPECT_TRUE(AppTemplateList().empty());
    EXPECT_EQ(nullptr, AppSecondTemplate());
    EXPECT_EQ(nullptr, ProgrammableDialogParent());
    EXPECT_EQ(nullptr, PlotPreviewShowGet());
    EXPECT_EQ(nullptr, AppSessionFrame());
    EXPECT_EQ(nullptr, AppMainFrame());
    EXPECT_EQ(nullptr, AppDrawingView());
    EXPECT_EQ(nullptr, ScreenDisplay().frame);
    EXPECT_EQ(nullptr, ScreenDisplay().view);
    EXPECT_EQ(nullptr, CommandTextFrameServicesGet().frame);
    ScreenDisplayReset();
}

// The window host's start-up of the menus and the consoles: the console bar docked at the bottom, the text
// window made hidden (its caption and the text window services), the accelerators and F2 bound, the z-order
// flip with the text window in the frame's record; the release takes them out.
TEST_F(HostStartupTest, TheWindowLayerDocksTheConsoleBarAndMakesTheTextWindowHidden) {
    QtHost host;
    const DisplayDriverEntry entry = DisplayDriverEntrySet(nullptr);
    DisplayDriverEntrySet(entry);
    ASSERT_EQ(1, QtWindowLayerInstall(&host));
    MainFrame* frame = AppMainFrame();
    ASSERT_NE(nullptr, frame);
    ASSERT_NE(nullptr, frame->ConsoleBar());
    EXPECT_EQ(frame->MainFrameDockBar(kDockSideBottom), frame->ConsoleBar()->parentWidget());
    TextWindowFrame* text = TextWindowGet();
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(text, frame->TextWindow());
    EXPECT_EQ(QStringLiteral("Text Window"), text->windowTitle());
    EXPECT_EQ(nullptr, text->parentWidget());
    EXPECT_EQ(text, AuxWindowHandle());
    EXPECT_FALSE(text->isVisible());
    EXPECT_EQ(0, ConsoleFrameToggleChecked());
    EXPECT_EQ(1, ConsoleFrameToggleCommand());
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(1, ConsoleFrameToggleChecked());
    EXPECT_EQ(1, ConsoleFrameToggleCommand());
    EXPECT_FALSE(text->isVisible());
    EXPECT_NE(nullptr, InputEventServicesGet().keyBinding);
    EXPECT_NE(nullptr, InputEventServicesGet().textWindowToggle);
    EXPECT_NE(nullptr, CommandTextFrameServicesGet().zOrderFlip);
    EXPECT_NE(nullptr, AppIdleServicesGet().popupIdleUpdate);
    EXPECT_NE(nullptr, frame->menuBar());
    WindowHostRelease();
    EXPECT_EQ(nullptr, TextWindowGet());
    EXPECT_EQ(nullptr, AuxWindowHandle());
    EXPECT_EQ(0, ConsoleFrameToggleCommand());
    EXPECT_EQ(nullptr, InputEventServicesGet().keyBinding);
    EXPECT_EQ(nullptr, InputEventServicesGet().textWindowToggle);
    EXPECT_EQ(nullptr, AppIdleServicesGet().popupIdleUpdate);
    ScreenDisplayReset();
}

// The window host's periodic function: the main frame's periodic timer runs it when its countdown runs
// out, and it builds the main window's title again; the release takes it out.
TEST_F(HostStartupTest, TheMainFramesPeriodicTimerRunsTheWindowHostsPeriodicFunction) {
    QtHost host;
    const DisplayDriverEntry entry = DisplayDriverEntrySet(nullptr);
    DisplayDriverEntrySet(entry);
    ASSERT_EQ(1, QtWindowLayerInstall(&host));
    MainFrame* frame = AppMainFrame();
    ASSERT_NE(nullptr, frame);
    const QString title = frame->windowTitle();
    frame->setWindowTitle(QStringLiteral("stale"));
    // A tick that is not the last of the countdown leaves the title.
    PeriodicCountdownReset(1);
    EXPECT_TRUE(QTest::qWaitFor([] { return PeriodicCountdown() == 0; }, 5000));
    EXPECT_EQ(QStringLiteral("stale"), frame->windowTitle());
    // The next tick runs the periodic function and restarts the countdown.
    EXPECT_TRUE(QTest::qWaitFor([frame] { return frame->windowTitle() != QStringLiteral("stale"); }, 5000));
    EXPECT_EQ(title, frame->windowTitle());
    EXPECT_EQ(kPeriodicCountdownRestart, PeriodicCountdown());
    DisplayDriverEntrySet(entry);
    WindowHostRelease();
    EXPECT_EQ(nullptr, PeriodicFunctionSet(nullptr));
    ScreenDisplayReset();
}

// The window host's dialogs: the colour chooser runs in a Qt dialog. A click on the painted red button shows
// red in the preview and OK takes it; a typed red and a paged green show in the preview and Cancel keeps the
// caller's colour. Released, the chooser is the console form again.
TEST_F(HostStartupTest, TheWindowHostsColourChooserIsAQtDialog) {
    QtHost host;
    const DisplayDriverEntry entry = DisplayDriverEntrySet(nullptr);
    DisplayDriverEntrySet(entry);
    ASSERT_EQ(1, QtWindowLayerInstall(&host));
    struct Seen {
        QColor preview;
        bool found = false;
    };
    // Runs the chooser; while it is up, steps act on its window (found by its name) and read its preview.
    const auto run = [](ColourChooserState* state, std::function<void(QDialog*, Seen*)> steps, Seen* seen) {
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(w);
                if (!dialog || !dialog->isVisible() ||
                    dialog->objectName() != QLatin1String(kColourChooserObjectName))
                    continue;
                poll.stop();
                seen->found = true;
                steps(dialog, seen);
                return;
            }
        });
        poll.start(10);
        return ColourChooserRun(nullptr, state);
    };
    const auto previewOf = [](QDialog* dialog) {
        auto* preview = dialog->findChild<QWidget*>(QStringLiteral("preview"));
        const QImage image = preview->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    ColourChooserState state;
    state.words[kColourWordChosen] = ColourRgb(10, 20, 30);
    Seen seen;
    const int picked = run(
        &state,
        [previewOf](QDialog* dialog, Seen* s) {
            // The red button, found where it is painted.
            auto* swatches = dialog->findChild<QWidget*>(QStringLiteral("swatches"));
            const QImage image = swatches->grab().toImage();
            QPoint red(-1, -1);
            for (int y = 0; y < image.height() && red.x() < 0; ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y) == QColor(255, 0, 0)) {
                        red = QPoint(x + 2, y + 2);
                        break;
                    }
            QTest::mouseClick(swatches, Qt::LeftButton, Qt::NoModifier, red);
            s->preview = previewOf(dialog);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
        },
        &seen);
    EXPECT_TRUE(seen.found);
    EXPECT_EQ(1, picked);
    EXPECT_EQ(QColor(255, 0, 0), seen.preview);
    EXPECT_EQ(ColourRgb(255, 0, 0), state.words[kColourWordChosen]);

    seen = Seen{};
    const int cancelled = run(
        &state,
        [previewOf](QDialog* dialog, Seen* s) {
            auto* red = dialog->findChild<QLineEdit*>(QStringLiteral("field117"));
            red->selectAll();
            QTest::keyClicks(red, QStringLiteral("200"));
            dialog->findChild<QScrollBar*>(QStringLiteral("bar115"))
                ->triggerAction(QAbstractSlider::SliderPageStepAdd);
            s->preview = previewOf(dialog);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
        },
        &seen);
    EXPECT_TRUE(seen.found);
    EXPECT_EQ(0, cancelled);
    EXPECT_EQ(QColor(200, kColourPageStep, 0), seen.preview);
    EXPECT_EQ(ColourRgb(255, 0, 0), state.words[kColourWordChosen]);
    DisplayDriverEntrySet(entry);
    WindowHostRelease();
    EXPECT_EQ(nullptr, ColourChooserHostSet(nullptr));
    ScreenDisplayReset();
}

// The window host's image tiles: the colour dialog's grids are drawn into Qt images, each cell in its colour
// number's colour and the gaps in the dialog's face; released, the tile engine is gone.
TEST_F(HostStartupTest, TheWindowHostKeepsTheDialogsImageTiles) {
    QtHost host;
    const DisplayDriverEntry entry = DisplayDriverEntrySet(nullptr);
    DisplayDriverEntrySet(entry);
    ASSERT_EQ(1, QtWindowLayerInstall(&host));
    static QImage grids[2];
    grids[0] = grids[1] = QImage();
    DialogServices services = DialogConsoleServices();
    services.run = [](Dialog* dialog) {
        grids[0] = DialogTileImage(dialog, kColourGridTiles[0]);
        grids[1] = DialogTileImage(dialog, kColourGridTiles[1]);
        return kDialogStatusCancel;
    };
    const DialogServices saved = DialogServicesSet(services);
    EXPECT_EQ(7, ColourDialog(7, 1, 0));
    DialogServicesSet(saved);
    const auto rgb = [](int colour) {
        const std::uint32_t c = RasterColour(colour);
        return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    };
    ASSERT_FALSE(grids[0].isNull());
    ASSERT_FALSE(grids[1].isNull());
    EXPECT_EQ(QSize(kDialogImageWidth, kDialogImageHeight), grids[0].size());
    // Cells of 10 x 10 pixels, the last column and row of each left in the face colour.
    EXPECT_EQ(rgb(10), grids[0].pixelColor(0, 40));
    EXPECT_EQ(rgb(240), grids[0].pixelColor(230, 40));
    EXPECT_EQ(rgb(249), grids[1].pixelColor(238, 48));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), grids[0].pixelColor(9, 5));
    DisplayDriverEntrySet(entry);
    WindowHostRelease();
    EXPECT_EQ(nullptr, DialogImageServicesSet(DialogImageServices{}).start);
    ScreenDisplayReset();
}

}  // namespace host_startup_test
}  // namespace drafter
