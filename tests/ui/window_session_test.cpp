// Whole runs: the editor's session on the window host, typed into a bare drawing view on Qt's offscreen
// platform (the drawing saved by END and reopened), the default menu's tool bars docked at the top with their
// buttons clicked, and a regeneration on the console host broken by SIGINT.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QClipboard>
#include <QMimeData>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "app/change_marks.h"
#include "app/command_entry.h"
#include "app/console_output.h"
#include "app/display_binding.h"
#include "app/drawing_operations.h"
#include "app/frame_commands.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_files.h"
#include "app/menus/menu_assign.h"
#include "app/menus/menu_set.h"
#include "commands/display/entity_index_query.h"
#include "commands/display/segment_output.h"
#include "commands/draw/sketch_command.h"
#include "commands/view/viewport_settings.h"
#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/filing/sorted_pages.h"
#include "devices/command_queue.h"
#include "devices/input_status_block.h"
#include "display/display_list.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/grid.h"
#include "display/screen_output.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/limits.h"
#include "entities/leader.h"
#include "geometry/transform34.h"
#include "database/api/api_model_entities.h"
#include "geometry/view_services.h"
#include "input/pointer_request.h"
#include "platform/message_box.h"
#include "tests/app/headless_session.h"
#include "tests/editing/record_clean.h"
#include "tests/support/viewport_list.h"
#include "tests/ui/scroll_click.h"
#include "ui/console/console_store.h"
#include "ui/console/console_window_widget.h"
#include "ui/controls/layer_controls_qt.h"
#include "ui/controls/layer_lists.h"
#include "ui/frame/frame_menus_qt.h"
#include "ui/frame/main_frame.h"
#include "ui/frame/text_window_qt.h"
#include "ui/framework/command_text.h"
#include "ui/framework/command_text_qt.h"
#include "ui/framework/dock_bar_qt.h"
#include "ui/framework/panel_create_qt.h"
#include "ui/framework/small_caption_qt.h"
#include "ui/framework/tool_drag_qt.h"
#include "ui/framework/window_host.h"
#include "ui/framework/tool_panel_qt.h"
#include "ui/framework/app_window_services.h"
#include "ui/framework/qt_host.h"
#include "ui/input/input_events.h"
#include "ui/view/screen_display.h"
#include "ui/view/session_document.h"
#include "ui/view/session_view.h"
#include "ui/view/view_input.h"
#include "ui/view/view_scroll.h"
#include "ui/server/object_server.h"
#include "ui/server/server_formats.h"
#include "app/services/dde_server.h"
#include "app/window_helpers.h"
#include "app/drawing_save_command.h"
#include "app/session_loop.h"
#include "commands/view/named_views.h"
#include "commands/session/batch_output.h"

namespace drafter {
namespace window_session_test {

class WindowSessionTest : public HeadlessSession {
protected:
    // The input layer of a host over the session's keyboard; Remove puts the session's services back.
    void Install(Host* host, int window) {
        saved_ = InputDeviceServicesGet();
        savedPoint_ = InputPointServicesGet();
        InputDeviceServices devices = saved_;
        devices.statusBlock = &ConsoleStatusBlock;
        InputDeviceServicesSet(devices);
        *ConsoleStatusBlock() =
            InputStatusBlock{0, 0, kConsoleQueueCapacity, kDisplayQueueResetType, ConsoleStatusBlock()->area};
        DisplayQueueReset();
        InputEventsInstall(host, window);
    }
    void Remove() {
        SetCheckUserBreakHook(nullptr);
        ProgressShowHookSet(nullptr);
        InputEventPostHookSet(nullptr);
        InputEventServicesSet(InputEventServices{});
        InputEventStateReset();
        WindowSideFlags() = 0;
        ConsoleStatusBlock()->flags &= ~kStatusBreakBits;
        InputDeviceServicesSet(saved_);
        InputPointServicesSet(savedPoint_);
    }

    // Posts the key events of text to the view (a line end as Return), as a keyboard would type them.
    static void Type(QWidget* view, const std::string& text) {
        for (const char c : text) {
            int key = 0;
            QString chars = QString(QChar(c));
            if (c == '\n') {
                key = Qt::Key_Return;
                chars = QStringLiteral("\r");
            } else if (c >= 'A' && c <= 'Z') {
                key = Qt::Key_A + (c - 'A');
            } else if (c >= '0' && c <= '9') {
                key = Qt::Key_0 + (c - '0');
            } else if (c == ',') {
                key = Qt::Key_Comma;
            }
            QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, chars));
        }
    }

    // The program's main window on the window host: a 640 x 480 main frame with its console bar and the
    // session frame with the drawing view (bars shown or not), the view's driver entry and the title hook
    // installed, the display started afresh on the view's driver; StopHost takes it all down again.
    void StartHost(bool bars = false) {
        DisplayOffFlag = 0;  // the window host paints the drawing
        DisplayDeviceStop();
        DrawingOperation().displayStarted = 0;
        frame_ = new MainFrame;
        ASSERT_EQ(0, frame_->MainFrameOnCreate());
        AppMainFrameSet(frame_);
        frame_->resize(640, 480);
        frame_->show();
        ASSERT_EQ(1, frame_->MainFrameConsoleBarCreate());
        view_ = new SessionView;
        (void)SessionFrameCreate(frame_, view_);
        if (bars) view_->ScrollBarsShow(1);
        QCoreApplication::processEvents();
        host_ = std::make_unique<QtHost>();
        host_->MainWindowSet(frame_);
        Install(host_.get(), 1);
        oldEntry_ = DisplayDriverEntrySet(&SessionViewDriverEntry);
        oldBegun_ = SessionBegunHookSet(&SessionViewDrawingBegun);
        savedDocument_ = AppGet().sessionDocument;
        AppGet().sessionDocument = &document_;
    }
    void StopHost() {
        Remove();
        DisplayDriverEntrySet(oldEntry_);
        SessionBegunHookSet(oldBegun_);
        DisplayDeviceStop();
        DrawingOperation().displayStarted = 0;
        AppGet().sessionDocument = savedDocument_;
        SessionDocumentStateReset();
        AppMainFrameSet(nullptr);
        delete frame_;
        frame_ = nullptr;
        view_ = nullptr;
        host_.reset();
    }
    // Runs the session over drawing with the host up (a guard closes the window after 20 s, so that a fault
    // fails the test instead of hanging it) → the run's exit status.
    int RunHosted(const std::string& drawing) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this] { host_->MainWindowClose(); });
        guard.start(20000);
        const int status = Run(drawing, "");
        guard.stop();
        return status;
    }

public:
    // The window closed once the events queued so far have been handled (the input ends there).
    void CloseLater() {
        QtHost* host = host_.get();
        QMetaObject::invokeMethod(
            qApp, [host] { host->MainWindowClose(); }, Qt::QueuedConnection);
    }

    // Where the current viewport puts a circle of 3 around (6, 4) on the screen (the display's screen pixels,
    // y upward): its rim points (9, 4) and (6, 7), and its centre.
    struct RimPixels {
        int rim[2][2] = {};
        int centre[2] = {};
        void Look() {
            const Point3 a{9, 4, 0}, b{6, 7, 0}, c{6, 4, 0};
            PixelOfPointScreen(&a, &rim[0][0], &rim[0][1]);
            PixelOfPointScreen(&b, &rim[1][0], &rim[1][1]);
            PixelOfPointScreen(&c, &centre[0], &centre[1]);
        }
    };

    // The view's image as a probe saw it: whether anything is drawn within one pixel of a point given in the
    // display's screen pixels (y upward).
    struct Picture {
        QImage image;
        int height = 0;
        std::uint32_t background = 0;
        static Picture Of(SessionView* view) {
            return Picture{view->Image().copy(), view->Driver().Height(), view->Driver().ColourOf(0)};
        }
        bool DrawnNear(int x, int y) const {
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const int col = x + dx, row = height - 1 - (y + dy);
                    if (col < 0 || row < 0 || col >= image.width() || row >= image.height()) continue;
                    if ((image.pixel(col, row) & 0xFFFFFFu) != background) return true;
                }
            return false;
        }
    };

    // An image of the view (grabbed, or its picture) seen in widget pixels (rows downward): whether anything
    // is drawn within one pixel of a pixel.
    struct Shot {
        QImage image;
        std::uint32_t background = 0;
        bool LitNear(QPoint at) const {
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const int x = at.x() + dx, y = at.y() + dy;
                    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) continue;
                    if ((image.pixel(x, y) & 0xFFFFFFu) != background) return true;
                }
            return false;
        }
    };

    // Runs what once the events queued so far have been handled: in its turn among the keys typed.
    static void Later(std::function<void()> what) {
        QMetaObject::invokeMethod(qApp, std::move(what), Qt::QueuedConnection);
    }
    // A left click of the view at a widget pixel, as QTest gives it, in its turn among the keys typed.
    static void ClickLater(QWidget* view, QPoint at) {
        Later([view, at] { QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at); });
    }
    // The world point at the centre of a widget pixel of the view, from the current viewport's window (the
    // widget's rows run down, the screen's up).
    static Point3 WorldUnder(SessionView* view, QPoint at) {
        const Viewport* v = CurrentViewport;
        const int sx = at.x() - v->pixelX0, sy = view->Driver().Height() - 1 - at.y() - v->pixelY0;
        Viewport* w = CurrentViewport;
        return Point3(w->windowXMin() + (sx + 0.5) * v->unitsPerPixelX,
                      w->windowYMin() + (sy + 0.5) * v->unitsPerPixelY, 0);
    }

    InputDeviceServices saved_{};
    InputPointServices savedPoint_{};
    std::unique_ptr<QtHost> host_;  // one per run: a host whose window closed stays closed
    MainFrame* frame_ = nullptr;
    SessionView* view_ = nullptr;
    DisplayDriverEntry oldEntry_ = nullptr;
    SessionBegunHook oldBegun_ = nullptr;
    SessionDocument document_;
    SessionDocument* savedDocument_ = nullptr;
};

// Keys typed into the view run LIMITS and END on the window host; the reopened drawing has the limits.
TEST_F(WindowSessionTest, KeysTypedIntoABareViewRunLimitsAndEnd) {
    const std::string plan = MakeDrawing("plan");
    QtHost host;
    auto* view = new DrawingViewWidget;
    view->resize(320, 240);
    view->show();
    host.MainWindowSet(view);
    Install(&host, 1);
    Type(view, "LIMITS\n1,2\n30,40\nEND\n");
    // After the keys the window goes: the input ends there, as when the user closes the frame.
    QMetaObject::invokeMethod(
        qApp, [&host] { host.MainWindowClose(); }, Qt::QueuedConnection);
    const int status = Run(plan, "");
    Remove();
    delete view;
    EXPECT_EQ(0, status) << Output();
    EXPECT_TRUE(Has(Output(), "Command: ")) << Output();

    SessionLoopReset();
    static Point2 low, high;
    Probe(kCmdStatus, [](const char*) {
        LimitsGet(0, &low, &high);
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe")));
    EXPECT_DOUBLE_EQ(1, low.x);
    EXPECT_DOUBLE_EQ(2, low.y);
    EXPECT_DOUBLE_EQ(30, high.x);
    EXPECT_DOUBLE_EQ(40, high.y);
}

// F1 in the view sends HELP, whose page and topic anchor go to the desktop's opener.
TEST_F(WindowSessionTest, F1InTheViewHandsTheHelpPageAndAnchorToTheDesktop) {
    const std::string plan = MakeDrawing("help");
    static std::vector<std::string> opened;
    opened.clear();
    const HelpDesktopOpenHook previous = HelpDesktopOpenSet([](const char* path, const char* anchor) {
        opened.push_back(std::string(path) + "#" + anchor);
        return 1;
    });
    QtHost host;
    auto* view = new DrawingViewWidget;
    view->resize(320, 240);
    view->show();
    host.MainWindowSet(view);
    Install(&host, 1);
    QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
    QMetaObject::invokeMethod(
        qApp, [&host] { host.MainWindowClose(); }, Qt::QueuedConnection);
    const int status = Run(plan, "");
    Remove();
    delete view;
    (void)HelpDesktopOpenSet(previous);
    EXPECT_EQ(0, status) << Output();
    ASSERT_EQ(1u, opened.size()) << Output();
    const std::string tail = std::string("/") + kHelpFileName + "#topic-0";
    ASSERT_GE(opened[0].size(), tail.size());
    EXPECT_EQ(tail, opened[0].substr(opened[0].size() - tail.size())) << opened[0];
    EXPECT_EQ('/', opened[0][0]);
}

// The main window on a new drawing: CIRCLE, a centre and a radius typed into the drawing view draw the
// circle into the view (its rim where the view maps (r, 0) and (0, r), background at the centre); the drawing
// is saved as END ends the session; the reopened drawing holds the circle.
TEST_F(WindowSessionTest, ACircleTypedIntoTheMainWindowIsDrawnInTheViewAndSaved) {
    // A new drawing: its view shows the limits (0,0 to 12,9) at the view's aspect.
    const std::string plan = Path("circle.dfd");
    StartHost();
    // STATUS looks at the view while the session runs: the pixels of (9, 4), (6, 7) and the centre (6, 4),
    // and the view's grabbed image there.
    struct Seen : RimPixels {
        Picture picture;  // the view's grabbed image
        QString title;
        int probed = 0;
    };
    static Seen seen;
    seen = Seen{};
    static SessionView* watched = nullptr;
    watched = view_;
    Probe(kCmdStatus, [](const char*) {
        ++seen.probed;
        if (!CurrentViewport) return kCommandDone;
        seen.Look();
        seen.picture =
            Picture{watched->grab().toImage(), watched->Driver().Height(), watched->Driver().ColourOf(0)};
        seen.title = AppMainFrame() ? AppMainFrame()->windowTitle() : QString();
        return kCommandDone;
    });
    Type(view_, "CIRCLE\n6,4\n3\nSTATUS\nEND\n");
    CloseLater();
    const int status = Run(plan, "");
    StopHost();
    EXPECT_EQ(nullptr, AppDrawingView());
    EXPECT_EQ(0, status) << Output();
    ASSERT_EQ(1, seen.probed) << Output();
    EXPECT_TRUE(Has(Output(), "Radius of circle")) << Output();
    // The main window's title names the drawing.
    EXPECT_TRUE(seen.title.endsWith(QStringLiteral(" - circle.dfd"))) << seen.title.toStdString();
    ASSERT_FALSE(seen.picture.image.isNull()) << "the session has no current viewport";
    EXPECT_TRUE(seen.picture.DrawnNear(seen.rim[0][0], seen.rim[0][1]))
        << seen.rim[0][0] << "," << seen.rim[0][1];
    EXPECT_TRUE(seen.picture.DrawnNear(seen.rim[1][0], seen.rim[1][1]))
        << seen.rim[1][0] << "," << seen.rim[1][1];
    EXPECT_FALSE(seen.picture.DrawnNear(seen.centre[0], seen.centre[1]));

    SessionLoopReset();
    static int circles = 0;
    circles = 0;
    Probe(kCmdStatus, [](const char*) {
        EntityReaderRewind();
        while (EntityReadNext() == 0)
            if (EntityRecord().TypeCode == kTypeCodeCircle && EntityRecord().Radius == 3.0 &&
                EntityRecord().Center.x == 6.0)
                ++circles;
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe")));
    EXPECT_EQ(1, circles);
}

// FILLET on the window host: a box drawn and zoomed in one session; in the next a click on its top edge along x
// rounds that edge by the radius 0.5 (the edge over the bottom one in the plan view: the one nearer the viewer
// is taken). The round takes (1 - pi/4) r^2 L = 0.1073 off the volume 24, in the session and after reopening.
TEST_F(WindowSessionTest, AClickOnABoxEdgeWithFilletRoundsItAndTheReopenedSolidKeepsTheVolume) {
    const std::string plan = Path("filleted.dfd");
    static std::vector<double> volumes;
    volumes.clear();
    auto look = [](const char*) {
        EntityReaderRewind();
        while (EntityReadNext() == 0) {
            ApiObject* object = EntityRecord().CurrentObject;
            if (!object || object->ClassDesc() != ApiSolidClassDesc()) continue;
            double volume = 0, centroid[3], moments[3], products[3], principal[3], radii[3], box[6], accuracy = 0;
            Vector3 axes[3];
            if (ApiSolidMassProperties(static_cast<ApiSolid*>(object), &volume, centroid, moments, products,
                                       principal, axes, radii, box, &accuracy) == 0)
                volumes.push_back(volume);
        }
        return kCommandDone;
    };
    StartHost();
    Type(view_, "BOX\n0,0,0\n2,3\n4\nFILLET\nR\n0.5\nZOOM\nW\n-5,-5\n10,10\nEND\n");
    CloseLater();
    ASSERT_EQ(0, RunHosted(plan)) << Output();
    StopHost();

    SessionLoopReset();
    StartHost();
    Probe(kCmdStatus, look);
    Type(view_, "FILLET\n");
    // The drawing opened with its saved view: the edge's pixel is known once the session waits for input.
    Later([this] {
        const Point3 edge{1, 0, 4};
        int x = 0, y = 0;
        PixelOfPointScreen(&edge, &x, &y);
        QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(x, view_->Driver().Height() - 1 - y));
    });
    Type(view_, "\nSTATUS\nEND\n");
    CloseLater();
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    const double rounded = 24.0 - (1.0 - std::atan(1.0)) * 0.25 * 2.0;
    ASSERT_EQ(1u, volumes.size()) << Output();
    EXPECT_NEAR(rounded, volumes[0], 1e-4) << Output();

    SessionLoopReset();
    volumes.clear();
    Probe(kCmdStatus, look);
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe")));
    ASSERT_EQ(1u, volumes.size()) << Output();
    EXPECT_NEAR(rounded, volumes[0], 1e-4);
}

// A resized main window: the view's image takes the drawing area's new size, and the engine, waiting at the
// prompt, lays the viewport out again at that size and draws it anew: the circle is drawn where the view now
// maps its rim.
TEST_F(WindowSessionTest, AResizedMainWindowRedrawsTheCircleAtItsMappedPixels) {
    const std::string plan = Path("resized.dfd");
    StartHost();
    // Each STATUS looks at the view: the rim's pixels (the screen's, y upward), the view's height and centre,
    // the image. The first one then resizes the main window; once the engine, waiting at the prompt, has run
    // the resize handling, the second STATUS and END are typed.
    struct Seen : RimPixels {
        int width = 0;
        double viewHeight = 0, centreX = 0, centreY = 0;
        Picture picture;
    };
    static Seen seen[2];
    static int probed = 0;
    seen[0] = seen[1] = Seen{};
    probed = 0;
    static SessionView* watched = nullptr;
    static MainFrame* resized = nullptr;
    static WindowSessionTest* test = nullptr;
    watched = view_;
    resized = frame_;
    test = this;
    Probe(kCmdStatus, [](const char*) {
        if (probed >= 2 || !CurrentViewport) return kCommandDone;
        Seen& s = seen[probed++];
        s.Look();
        s.picture = Picture::Of(watched);
        s.width = watched->Driver().Width();
        s.viewHeight = CurrentViewport->viewHeight();
        s.centreX = CurrentViewport->viewCentreX;
        s.centreY = CurrentViewport->viewCentreY;
        if (probed == 1) {
            resized->resize(800, 600);
            QCoreApplication::processEvents();
        }
        return kCommandDone;
    });
    static int handled = 0;
    handled = 0;
    InputEventServicesGet().resizeHandling = [] {
        SessionViewResizeHandling();
        if (handled++) return;
        Type(watched, "STATUS\nEND\n");
        test->CloseLater();
    };
    Type(view_, "CIRCLE\n6,4\n3\nSTATUS\n");
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    EXPECT_EQ(1, handled);
    ASSERT_EQ(2, probed) << Output();
    // The image grew with the window. The view keeps its centre and its scale (a larger window shows more of
    // the drawing): the circle's radius spans as many pixels as before, around a centre that moved with the
    // pixel rectangle.
    EXPECT_GT(seen[1].width, seen[0].width);
    EXPECT_GT(seen[1].picture.height, seen[0].picture.height);
    EXPECT_DOUBLE_EQ(seen[0].centreX, seen[1].centreX);
    EXPECT_DOUBLE_EQ(seen[0].centreY, seen[1].centreY);
    EXPECT_GT(seen[1].viewHeight, seen[0].viewHeight);
    EXPECT_NEAR(seen[0].rim[0][0] - seen[0].centre[0], seen[1].rim[0][0] - seen[1].centre[0], 1);
    EXPECT_NEAR(seen[0].rim[1][1] - seen[0].centre[1], seen[1].rim[1][1] - seen[1].centre[1], 1);
    EXPECT_NE(seen[0].centre[0], seen[1].centre[0]);
    EXPECT_NE(seen[0].centre[1], seen[1].centre[1]);
    for (const Seen& s : seen) {
        SCOPED_TRACE(&s == &seen[0] ? "before" : "after");
        ASSERT_FALSE(s.picture.image.isNull());
        EXPECT_TRUE(s.picture.DrawnNear(s.rim[0][0], s.rim[0][1])) << s.rim[0][0] << "," << s.rim[0][1];
        EXPECT_TRUE(s.picture.DrawnNear(s.rim[1][0], s.rim[1][1])) << s.rim[1][0] << "," << s.rim[1][1];
        EXPECT_FALSE(s.picture.DrawnNear(s.centre[0], s.centre[1]));
    }
}

TEST_F(WindowSessionTest, AClickOnTheRightScrollArrowRunsOneScrollPanCommand) {
    const std::string plan = Path("scrolled.dfd");
    StartHost(true);
    // The first STATUS clicks the arrow and queues the second STATUS and END behind the pan's text; each
    // STATUS notes whether a pan is outstanding.
    static int outstanding[2] = {-1, -1};
    static double centreX[2] = {0, 0}, centreY[2] = {0, 0}, width = 0;
    static int probed = 0;
    static SessionView* clicked = nullptr;
    static WindowSessionTest* test = nullptr;
    outstanding[0] = outstanding[1] = -1;
    probed = 0;
    clicked = view_;
    test = this;
    Probe(kCmdStatus, [](const char*) {
        if (probed >= 2) return kCommandDone;
        if (probed == 1) {
            centreX[1] = CurrentViewport->viewCentreX;
            centreY[1] = CurrentViewport->viewCentreY;
            outstanding[probed++] = ViewScrollStateGet().panInProgress;
            test->CloseLater();
            return kCommandDone;
        }
        centreX[0] = CurrentViewport->viewCentreX;
        centreY[0] = CurrentViewport->viewCentreY;
        width = CurrentViewport->viewHeight() * CurrentViewport->aspectRatio();
        QScrollBar* bar = clicked->HorizontalBar();
        ScrollBarForwardArrowClick(bar);
        outstanding[probed++] = ViewScrollStateGet().panInProgress;
        CommandTextSend("STATUS\nEND\n");
        return kCommandDone;
    });
    Type(view_, "CIRCLE\n6,4\n3\nSTATUS\n");
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    ASSERT_EQ(2, probed) << Output();
    EXPECT_EQ(1, outstanding[0]);
    EXPECT_EQ(0, outstanding[1]);
    // The view moved right by a tenth of its width.
    EXPECT_NEAR(centreX[0] + width * 0.1, centreX[1], 1e-9);
    EXPECT_NEAR(centreY[0], centreY[1], 1e-9);
    EXPECT_EQ(0.0, ViewScrollStateGet().pan[0]);
    EXPECT_TRUE(Has(Output(), "SCROLLPAN")) << Output();
}

// The main road on the window host: a circle drawn, ZOOM W with two corners typed into the view, then a click
// on the horizontal bar's right arrow. After the zoom the rim is drawn where the new view maps it; the click
// sends one pan, which moves the rim left by a tenth of the view's width in pixels (drawn there); the view is
// saved with the drawing by END, and the reopened drawing shows it.
TEST_F(WindowSessionTest, AZoomWindowAndAScrollArrowMoveTheRimAndTheLastViewIsSaved) {
    const std::string plan = Path("zoomed.dfd");
    StartHost(true);
    struct Seen : RimPixels {
        double height = 0, centreX = 0, centreY = 0, width = 0, unitsPerPixel = 0;
        Picture picture;
    };
    static Seen seen[2];
    static int probed = 0;
    static SessionView* watched = nullptr;
    static WindowSessionTest* test = nullptr;
    seen[0] = seen[1] = Seen{};
    probed = 0;
    watched = view_;
    test = this;
    Probe(kCmdStatus, [](const char*) {
        if (probed >= 2 || !CurrentViewport) return kCommandDone;
        Seen& s = seen[probed++];
        s.Look();
        s.height = CurrentViewport->viewHeight();
        s.centreX = CurrentViewport->viewCentreX;
        s.centreY = CurrentViewport->viewCentreY;
        s.width = s.height * CurrentViewport->aspectRatio();
        s.unitsPerPixel = CurrentViewport->unitsPerPixelX;
        s.picture = Picture::Of(watched);
        if (probed == 2) {
            test->CloseLater();
            return kCommandDone;
        }
        // The right arrow of the horizontal bar pressed and released; the second look and END go behind the
        // pan's text.
        QScrollBar* bar = watched->HorizontalBar();
        ScrollBarForwardArrowClick(bar);
        CommandTextSend("STATUS\nEND\n");
        return kCommandDone;
    });
    Type(view_, "CIRCLE\n6,4\n3\nZOOM\nW\n3,1\n9,7\nSTATUS\n");
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    ASSERT_EQ(2, probed) << Output();
    EXPECT_EQ(1, Count(Output(), "SCROLLPAN")) << Output();
    // The zoomed view: the window's 6 x 6 around (6, 4), its width widened to the view's aspect.
    EXPECT_NEAR(6.0, seen[0].height, 1e-9);
    EXPECT_NEAR(6.0, seen[0].centreX, 1e-9);
    EXPECT_NEAR(4.0, seen[0].centreY, 1e-9);
    // The pan: the view a tenth of its width to the right, the rim as many pixels to the left.
    EXPECT_NEAR(seen[0].centreX + seen[0].width * 0.1, seen[1].centreX, 1e-9);
    EXPECT_NEAR(seen[0].centreY, seen[1].centreY, 1e-9);
    const double shift = seen[0].width * 0.1 / seen[0].unitsPerPixel;
    EXPECT_NEAR(seen[0].rim[0][0] - shift, seen[1].rim[0][0], 1.0);
    EXPECT_EQ(seen[0].rim[0][1], seen[1].rim[0][1]);
    for (const Seen& s : seen) {
        SCOPED_TRACE(&s == &seen[0] ? "zoomed" : "panned");
        ASSERT_FALSE(s.picture.image.isNull());
        // The radius of 3 spans half the view's height in pixels.
        EXPECT_NEAR(s.picture.height / 2.0, s.rim[1][1] - s.centre[1], 2.0);
        EXPECT_TRUE(s.picture.DrawnNear(s.rim[0][0], s.rim[0][1])) << s.rim[0][0] << "," << s.rim[0][1];
        EXPECT_TRUE(s.picture.DrawnNear(s.rim[1][0], s.rim[1][1])) << s.rim[1][0] << "," << s.rim[1][1];
        EXPECT_FALSE(s.picture.DrawnNear(s.centre[0], s.centre[1]));
    }

    // Reopened in the same window, the drawing shows the panned view.
    SessionLoopReset();
    StartHost(true);
    static double reopened[3] = {0, 0, 0};
    reopened[0] = reopened[1] = reopened[2] = 0;
    Probe(kCmdStatus, [](const char*) {
        if (!CurrentViewport) return kCommandDone;
        reopened[0] = CurrentViewport->viewHeight();
        reopened[1] = CurrentViewport->viewCentreX;
        reopened[2] = CurrentViewport->viewCentreY;
        test->CloseLater();
        return kCommandDone;
    });
    Type(view_, "STATUS\n");
    EXPECT_EQ(0, RunHosted(plan)) << Output();
    StopHost();
    EXPECT_NEAR(seen[1].height, reopened[0], 1e-9);
    EXPECT_NEAR(seen[1].centreX, reopened[1], 1e-9);
    EXPECT_NEAR(seen[1].centreY, reopened[2], 1e-9);
}

// Closing the main window while the session runs is refused: the quit text goes to the editor, the session
// ends as QUIT ends it (the program's run loop then closes the window).
TEST_F(WindowSessionTest, ClosingTheMainWindowQuitsTheSession) {
    const std::string plan = MakeDrawing("closed");
    QtHost host;
    auto* frame = new MainFrame;
    ASSERT_EQ(0, frame->MainFrameOnCreate());
    frame->resize(640, 480);
    frame->show();
    auto* view = new SessionView;
    (void)SessionFrameCreate(frame, view);
    QCoreApplication::processEvents();
    host.MainWindowSet(frame);
    AppGet().host = &host;
    Install(&host, 1);
    static MainFrame* closing = nullptr;
    static int refusedOpen = -1;
    closing = frame;
    refusedOpen = -1;
    Type(view, "LIMITS\n1,2\n30,40\n");
    QMetaObject::invokeMethod(
        qApp,
        [] {
            closing->close();
            refusedOpen = closing->isVisible() ? 1 : 0;
        },
        Qt::QueuedConnection);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&host] { host.MainWindowClose(); });
    guard.start(20000);
    const int status = Run(plan, "");
    guard.stop();
    Remove();
    AppGet().host = nullptr;
    delete frame;
    EXPECT_EQ(0, status) << Output();
    EXPECT_EQ(1, refusedOpen);
    EXPECT_TRUE(Has(Output(), "QUIT")) << Output();
}

// The save question's box: how often it came, its text, and the button the test presses.
struct Asked {
    static int Box(const char* text, const char*, unsigned) {
        ++shown;
        question = text ? text : "";
        return answer;
    }
    static inline int shown = 0;
    static inline int answer = 0;
    static inline std::string question;
};

// Closing the main window once LIMITS changed the drawing asks whether to save: Yes saves, ends the session
// and quits (the reopened drawing has the limits), No ends it without saving, Cancel keeps it (QUIT typed
// afterwards ends it unsaved). Yes on a drawing whose file cannot be written keeps the session and the file
// as they were (QUIT typed once the close was dropped). The window stays until the session has ended.
TEST_F(WindowSessionTest, ClosingAChangedDrawingAsksAndTheAnswerDecides) {
    struct Case {
        const char* name;
        int answer;
        bool readOnly;
        bool saved;
        int status;
    } cases[] = {
        {"yes", kBoxAnswerYes, false, true, kExitOk},
        {"no", kBoxAnswerNo, false, false, kExitOk},
        {"cancel", kBoxAnswerCancel, false, false, kExitOk},
        {"locked", kBoxAnswerYes, true, false, kExitDrawingFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionLoopReset();
        const std::string plan = MakeDrawing(c.name);
        if (c.readOnly) std::filesystem::permissions(plan, std::filesystem::perms::owner_read);
        const std::string before = Bytes(plan);
        QtHost host;
        auto* frame = new MainFrame;
        ASSERT_EQ(0, frame->MainFrameOnCreate());
        frame->resize(640, 480);
        frame->show();
        auto* view = new SessionView;
        (void)SessionFrameCreate(frame, view);
        QCoreApplication::processEvents();
        host.MainWindowSet(frame);
        AppGet().host = &host;
        Install(&host, 1);
        Asked::shown = 0;
        Asked::answer = c.answer;
        Asked::question.clear();
        const MessageBoxHook savedBox = MessageBoxSetHook(&Asked::Box);
        static MainFrame* closing = nullptr;
        static SessionView* typedInto = nullptr;
        static int closedOpen = -1;
        static bool quitTyped = false;
        static bool quitAfterClose = false;
        closing = frame;
        typedInto = view;
        closedOpen = -1;
        quitTyped = false;
        quitAfterClose = c.answer == kBoxAnswerCancel || c.readOnly;
        Type(view, "LIMITS\n1,2\n30,40\n");
        // The close comes once LIMITS has ended with the drawing changed; QUIT is typed once the editor
        // is back at the prompt with the close dropped (Cancel, or the failed save).
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [] {
            if (CommandEditorBusy() || CommandQueuePending()) return;
            if (closedOpen < 0) {
                if (!DrawingIsModified()) return;
                closing->close();
                closedOpen = closing->isVisible() ? 1 : 0;
                return;
            }
            if (quitAfterClose && !quitTyped && !SessionDocumentState().closeAfterSave) {
                quitTyped = true;
                Type(typedInto, "QUIT\n");
            }
        });
        poll.start(5);
        // The session ends by the answer (or the QUIT typed), never by this guard.
        static bool guarded = false;
        guarded = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&host] {
            guarded = true;
            host.MainWindowClose();
        });
        guard.start(20000);
        const int status = Run(plan, "");
        guard.stop();
        poll.stop();
        EXPECT_FALSE(guarded);
        MessageBoxSetHook(savedBox);
        Remove();
        AppGet().host = nullptr;
        delete frame;
        EXPECT_EQ(c.status, status) << Output();
        EXPECT_EQ(1, closedOpen) << "the window stays until the session ends";
        EXPECT_EQ(1, Asked::shown);
        EXPECT_TRUE(Has(Asked::question, std::string(c.name) + ".dfd")) << Asked::question;
        if (c.readOnly) {
            EXPECT_EQ(before, Bytes(plan));
            std::filesystem::permissions(
                plan, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }

        SessionLoopReset();
        static Point2 low, high;
        low = high = Point2{};
        Probe(kCmdStatus, [](const char*) {
            LimitsGet(0, &low, &high);
            return kCommandDone;
        });
        EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe")));
        EXPECT_EQ(c.saved, low.x == 1 && low.y == 2 && high.x == 30 && high.y == 40)
            << low.x << "," << low.y << " " << high.x << "," << high.y;
    }
}

// The same run typed into a console window: its prompts and the echo of the keys show in the console's
// input line and go into the history; the reopened drawing has the new limits.
TEST_F(WindowSessionTest, KeysTypedIntoAConsoleWindowRunLimitsAndShowThere) {
    struct Seen : ConsoleStoreListener {
        std::vector<std::string> partial;
        void LinesAdded(int) override {}
        void PartialLine(const std::string& text) override { partial.push_back(text); }
    } seen;
    const std::string plan = MakeDrawing("console");
    QtHost host;
    ConsoleStoreRelease();
    auto* console = new ConsoleWindowWidget(kStringConsoleTitleDocked);
    console->resize(480, 160);
    console->show();
    host.MainWindowSet(console);
    Install(&host, 1);
    ConsoleTextStore* store = AppConsoleStore();
    ASSERT_NE(nullptr, store);
    store->listeners.push_back(&seen);
    // The window host's idle pass runs while the editor waits: a splash shown before the session goes at
    // the first pass after 2500 ms, and the running session's controls are refreshed.
    // The user pauses after the command name; the rest is typed at the first idle pass of the running
    // session (a guard types it anyway, so that a fault fails the test instead of hanging it).
    static int refreshes = 0, splashClosed = 0, restTyped = 0;
    static std::int64_t now = 0;
    static ConsoleWindowWidget* typedInto = nullptr;
    static QtHost* closedHost = nullptr;
    refreshes = splashClosed = restTyped = 0;
    now = 0;
    typedInto = console;
    closedHost = &host;
    static void (*typeRest)() = [] {
        if (restTyped++) return;
        Type(typedInto, "1,2\n30,40\nEND\n");
        QMetaObject::invokeMethod(
            qApp, [] { closedHost->MainWindowClose(); }, Qt::QueuedConnection);
    };
    AppIdleServices idle;
    idle.ticks = [] { return now += 3000; };  // each reading 3 s later
    idle.sessionRefresh = [] {
        ++refreshes;
        typeRest();
    };
    idle.splashClose = [] { ++splashClosed; };
    const AppIdleServices savedIdle = AppIdleServicesSet(idle);
    AppSplashShown();
    Type(console, "LIMITS\n");
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { typeRest(); });
    guard.start(20000);
    // The program's console writer over the capture, as at start-up: every character reaches the store.
    int status = -1;
    {
        ConsoleCapture capture;
        ConsoleOutputInstall();
        EXPECT_EQ(0, SessionCommandLineSet(plan.c_str(), ""));
        CommandLoop(nullptr, 0);
        ConsoleOutputRemove();
        status = SessionExitStatus();
    }
    std::string history;
    for (const auto& line : store->history) history += line + "\n";
    const int registered = static_cast<int>(store->listeners.size());
    std::erase(store->listeners, static_cast<ConsoleStoreListener*>(&seen));
    guard.stop();
    Remove();
    AppIdleServicesSet(savedIdle);
    delete console;
    EXPECT_EQ(1, splashClosed);
    EXPECT_EQ(0, AppIdleStateGet().splashUp);
    EXPECT_GT(refreshes, 0);
    EXPECT_EQ(0u, store->listeners.size());  // the console unregistered as it went
    ConsoleStoreRelease();
    EXPECT_EQ(0, status) << history;
    EXPECT_EQ(2, registered);
    EXPECT_TRUE(Has(history, "LIMITS")) << history;
    EXPECT_TRUE(Has(history, "30,40")) << history;
    EXPECT_TRUE(Has(history, "END")) << history;
    bool promptShown = false;
    for (const auto& text : seen.partial) promptShown = promptShown || Has(text, "Command:");
    EXPECT_TRUE(promptShown);

    SessionLoopReset();
    static Point2 low, high;
    Probe(kCmdStatus, [](const char*) {
        LimitsGet(0, &low, &high);
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe")));
    EXPECT_DOUBLE_EQ(1, low.x);
    EXPECT_DOUBLE_EQ(2, low.y);
    EXPECT_DOUBLE_EQ(30, high.x);
    EXPECT_DOUBLE_EQ(40, high.y);
}

// The slide, paper-viewport, viewport-layer and sketch commands on the window host: two lines drawn; a slide
// made of the view; the lines erased, brought back and erased again; the slide shown gives the view the
// drawing's own picture. Then the paper layout with two viewports, layer 0 frozen in the current one, and a
// sketch over picks posted to the view; END saves. Reopened: the viewport entities, the frozen layer and the
// sketched lines.
TEST_F(WindowSessionTest, SlidesPaperViewportsLayersAndASketchOnTheWindowHost) {
    const std::string plan = Path("paper.dfd");
    StartHost();
    static Picture shots[2];
    static int probed = 0;
    static int sketchViewport = 0;
    static int rows = 0;
    static int pixels[3][2];
    static SessionView* watched = nullptr;
    shots[0] = shots[1] = Picture{};
    probed = 0;
    sketchViewport = 0;
    watched = view_;
    Probe(kCmdStatus, [](const char*) {
        if (probed == 0) {
            // The drawing's own picture: the view cleared and regenerated, each line drawn once (the rubber
            // bands of LINE leave none behind).
            if (DisplayDriver().clearScreen) DisplayDriver().clearScreen();
            RegenAllViewports();
            shots[0] = Picture::Of(watched);
            CommandTextSend("SLIDEMAKE\nshot\nERASE\nALL\n\nOOPS\nERASE\nALL\n\nSLIDEVIEW\nshot\nSTATUS\n");
        } else if (probed == 1) {
            shots[1] = Picture::Of(watched);
            CommandTextSend("LAYOUTMODE\n0\nMVIEW\n1,1\n5,4\nMVIEW\n6,1\n11,4\nMODELSPACE\nVPLAYER\nF\n0\nC\n\n"
                            "STATUS\n");
        } else if (probed == 2 && CurrentViewport) {
            // Where the current viewport shows three points of the sketch.
            sketchViewport = CurrentViewport->number;
            rows = ConsoleStatusBlock()->viewMaxRow;
            const Point3 points[3] = {{2, 2, 0}, {3, 2, 0}, {3, 3, 0}};
            for (int i = 0; i < 3; ++i) PixelOfPointScreen(&points[i], &pixels[i][0], &pixels[i][1]);
            CommandTextSend("SKETCH\n\nP");
        }
        ++probed;
        return kCommandDone;
    });
    // Once the pen is down the picks are posted; once they are sketched, X records and END saves.
    QTimer pen;
    static bool posted = false, ended = false;
    static WindowSessionTest* closer = nullptr;
    posted = ended = false;
    closer = this;
    QObject::connect(&pen, &QTimer::timeout, [] {
        const SketchState s = SketchStateGet();
        if (!posted && s.running && s.penDown) {
            for (const auto& p : pixels) input_events::InputEventPost(kInputEventLeftDown, 0, p[0], rows - p[1]);
            posted = true;
        } else if (posted && !ended && s.running && s.temporary == 2) {
            CommandTextSend("XEND\n");
            ended = true;
            closer->CloseLater();
        }
    });
    pen.start(10);
    Type(view_, "LINE\n1,1\n8,6\n\nLINE\n2,5\n9,2\n\nSTATUS\n");
    const int status = RunHosted(plan);
    pen.stop();
    StopHost();
    EXPECT_EQ(0, status) << Output();
    EXPECT_TRUE(ended) << Output();
    ASSERT_EQ(3, probed) << Output();
    ASSERT_FALSE(shots[0].image.isNull());
    EXPECT_NE(shots[0].image, QImage(shots[0].image.size(), shots[0].image.format()))
        << "the lines are drawn";
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < shots[0].image.height() && y < shots[1].image.height(); ++y)
        for (int x = 0; x < shots[0].image.width() && x < shots[1].image.width(); ++x)
            if (shots[0].image.pixel(x, y) != shots[1].image.pixel(x, y)) {
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
    EXPECT_EQ(shots[0].image.size(), shots[1].image.size());
    EXPECT_EQ(0, differing) << "the slide shows the drawing's own picture; first at " << firstX << "," << firstY;
    EXPECT_TRUE(Has(Output(), "2 lines recorded.")) << Output();

    SessionLoopReset();
    struct Seen {
        std::vector<int> viewports;
        std::map<int, std::vector<std::int16_t>> frozen;
        std::vector<std::pair<Point3, Point3>> lines;
        int layout = -1;
    };
    static Seen seen;
    seen = Seen{};
    Probe(kCmdStatus, [](const char*) {
        seen.layout = LayoutModeWord();
        for (const ObjectId space : {ModelSpaceId(), PaperSpaceId()}) {
            IdResolveAndForward(&GlobalEntityReader(), space, 0);
            while (EntityReadNext() == 0) {
            const LegacyEntityRecord& r = EntityRecord();
            if (r.TypeCode == kTypeCodeLine) seen.lines.push_back({r.P1, r.P2});
            if (r.TypeCode == kTypeCodeViewport) {
                seen.viewports.push_back(r.ViewportIndex);
                std::int16_t layers[16];
                int count = 0;
                if (ViewportSectionParse(const_cast<ExtDataList*>(&r.ExtData), nullptr, nullptr, layers, 16,
                                         &count) == 0)
                    seen.frozen[r.ViewportIndex] = std::vector<std::int16_t>(layers, layers + count);
            }
            }
        }
        IgnoreResult(CurrentObjectRelease());
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    EXPECT_EQ(0, seen.layout);
    std::sort(seen.viewports.begin(), seen.viewports.end());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), seen.viewports);
    ASSERT_TRUE(sketchViewport == 2 || sketchViewport == 3) << sketchViewport;
    EXPECT_EQ((std::vector<std::int16_t>{0}), seen.frozen[sketchViewport]);
    EXPECT_TRUE(seen.frozen[5 - sketchViewport].empty());
    ASSERT_EQ(2u, seen.lines.size()) << "the erased lines stay erased; the sketch's two are there";
    for (const auto& [a, b] : seen.lines) {
        EXPECT_NEAR(2.5, (a.x + b.x) / 2, 0.6);
        EXPECT_NEAR(2.25, (a.y + b.y) / 2, 0.6);
    }
}

// VIEWPORTS on the window host: the view split in four, the configuration saved, one viewport left, the four
// restored; refused in the paper layout. END saves; the reopened drawing holds the configuration.
TEST_F(WindowSessionTest, TiledViewportsSplitSaveSingleAndRestore) {
    const std::string plan = Path("tiled.dfd");
    StartHost();
    static std::vector<int> counts;
    counts.clear();
    Probe(kCmdStatus, [](const char*) {
        int n = 0;
        for (Viewport* v = ViewportListHead; v; v = v->next) ++n;
        counts.push_back(n);
        return kCommandDone;
    });
    Type(view_, "CIRCLE\n6,4\n3\nVIEWPORTS\n4\nSTATUS\nVIEWPORTS\nS\nquad\nVIEWPORTS\nSI\nSTATUS\nVIEWPORTS\nR\nquad\n"
                "STATUS\nVIEWPORTS\n2\nH\nSTATUS\nLAYOUTMODE\n0\nVIEWPORTS\nLAYOUTMODE\n1\nEND\n");
    CloseLater();
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    EXPECT_EQ((std::vector<int>{4, 1, 4, 5}), counts) << Output();
    EXPECT_TRUE(Has(Output(), "VIEWPORTS works on the tiled viewports")) << Output();

    SessionLoopReset();
    static int saved = -1;
    Probe(kCmdStatus, [](const char*) {
        saved = ViewportTableHasName("QUAD");
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    EXPECT_EQ(1, saved);
}

// OOPS brings an erased paper-space viewport back: its record is active and not erased after OOPS, the
// viewport is shown; saved, the viewport entity is there.
TEST_F(WindowSessionTest, OopsBringsAnErasedPaperViewportBack) {
    const std::string plan = Path("oops.dfd");
    StartHost();
    static std::vector<int> counts, erased;
    counts.clear();
    erased.clear();
    Probe(kCmdStatus, [](const char*) {
        int n = 0;
        for (Viewport* v = ViewportListHead; v; v = v->next) ++n;
        counts.push_back(n);
        ViewportRecord rec{};
        erased.push_back(ViewportRecordFetchPlain(2, &rec) == 0 ? (rec.flags & kVpRecordErased) != 0 : -1);
        return kCommandDone;
    });
    Type(view_, "LAYOUTMODE\n0\nMVIEW\n1,1\n5,4\nSTATUS\nERASE\nL\n\nSTATUS\nOOPS\nSTATUS\nEND\n");
    CloseLater();
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    ASSERT_EQ(3u, erased.size());
    EXPECT_EQ(0, erased.back()) << Output();
    ASSERT_EQ(3u, counts.size());
    EXPECT_EQ(2, counts.back()) << "the overall paper view and the viewport";

    SessionLoopReset();
    static int active = -1;
    Probe(kCmdStatus, [](const char*) {
        ViewportRecord rec{};
        active = ViewportRecordFetch(2, &rec) == 0 && rec.entity != kNullObjectId &&
                 (rec.flags & kVpRecordActive) && !(rec.flags & kVpRecordErased);
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    EXPECT_EQ(1, active);
}

// ---- The mouse in the main window -----------------------------------------------------------------------

// LINE answered by two clicks of the view: the line's ends are the world points under the clicks (within one
// pixel's size); a click on that line at CHANGE's selection prompt selects it; a right click is Enter. A
// click at the command prompt, a drag and a double click pick nothing.
TEST_F(WindowSessionTest, ClicksOfTheViewPickTheLinesEndsAndSelectIt) {
    const std::string plan = Path("clicked.dfd");
    StartHost();
    const QPoint a(view_->width() / 4, view_->height() / 2), b(3 * view_->width() / 4, view_->height() / 3);
    struct Seen {
        Point3 wantA, wantB;
        double pixel = 0;
        int lines = 0;
        Point3 p1, p2;
    };
    static Seen seen;
    seen = Seen{};
    static SessionView* watched = nullptr;
    watched = view_;
    Probe(kCmdStatus, [a, b](const char*) {
        if (!CurrentViewport) return kCommandDone;
        seen.wantA = WorldUnder(watched, a);
        seen.wantB = WorldUnder(watched, b);
        seen.pixel = std::max(CurrentViewport->unitsPerPixelX, CurrentViewport->unitsPerPixelY);
        EntityReaderRewind();
        while (EntityReadNext() == 0)
            if (EntityRecord().TypeCode == kTypeCodeLine) {
                ++seen.lines;
                seen.p1 = EntityRecord().P1;
                seen.p2 = EntityRecord().P2;
            }
        return kCommandDone;
    });
    // A click at the command prompt is no text; a drag picks nothing; a double click is no second pick.
    ClickLater(view_, b);
    Type(view_, "LINE\n");
    Later([this, b] {
        QTest::mousePress(view_, Qt::LeftButton, Qt::NoModifier, b);
        QTest::mouseMove(view_, b + QPoint(20, 10));
        QTest::mouseRelease(view_, Qt::LeftButton, Qt::NoModifier, b + QPoint(20, 10));
    });
    ClickLater(view_, a);
    ClickLater(view_, b);
    Later([this, b] { QTest::mouseDClick(view_, Qt::LeftButton, Qt::NoModifier, b); });
    // The right button ends LINE as Enter would.
    Later([this] { QTest::mouseClick(view_, Qt::RightButton, Qt::NoModifier, QPoint(5, 5)); });
    Type(view_, "STATUS\nCHANGE\n");
    // The line's middle, half way between the two clicks.
    ClickLater(view_, (a + b) / 2);
    // The selection ends; the change point moves the line's nearer end (after the line was looked at).
    Type(view_, "\n1,1\nQUIT\n");
    CloseLater();
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    ASSERT_EQ(1, seen.lines) << Output();
    EXPECT_NEAR(seen.wantA.x, seen.p1.x, seen.pixel);
    EXPECT_NEAR(seen.wantA.y, seen.p1.y, seen.pixel);
    EXPECT_NEAR(seen.wantB.x, seen.p2.x, seen.pixel);
    EXPECT_NEAR(seen.wantB.y, seen.p2.y, seen.pixel);
    EXPECT_TRUE(Has(Output(), "1 found")) << Output();
    // No click was read as text, and LINE drew one segment.
    EXPECT_FALSE(Has(Output(), "Unknown command \"\"")) << Output();
    EXPECT_FALSE(Has(Output(), "Invalid")) << Output();
}

// With no command running, a click on a line shows its markers and a click on a marker starts the marker
// modes on the line, stretch first: a second click or a typed point ends the stretch there; Enter passes to
// the move, which a click ends. A click on empty space takes the markers away, so a later click on the
// line's end only shows them again. The drawing END saves holds the line as the modes left it.
TEST_F(WindowSessionTest, MarkersOfAClickedLineEditItInTheWindow) {
    enum End { kA, kB, kC, kTyped, kMovedA };
    struct Case {
        const char* what;
        std::function<void(WindowSessionTest*, QPoint b, QPoint c)> events;  // after the line is drawn
        End start, end;
    };
    const Case cases[] = {
        {"the end marker dragged to a second click",
         [](WindowSessionTest* t, QPoint b, QPoint c) {
             ClickLater(t->view_, b);
             ClickLater(t->view_, c);
         },
         kA, kC},
        {"a typed point ends the stretch",
         [](WindowSessionTest* t, QPoint b, QPoint) {
             ClickLater(t->view_, b);
             Type(t->view_, "5,5\n");
         },
         kA, kTyped},
        {"Enter passes to the move: the whole line follows the click",
         [](WindowSessionTest* t, QPoint b, QPoint c) {
             ClickLater(t->view_, b);
             Type(t->view_, "\n");
             ClickLater(t->view_, c);
         },
         kMovedA, kC},
        {"a click on empty space takes the markers away",
         [](WindowSessionTest* t, QPoint b, QPoint c) {
             ClickLater(t->view_, QPoint(t->view_->width() / 8, t->view_->height() / 8));
             ClickLater(t->view_, b);
             ClickLater(t->view_, c);
         },
         kA, kB},
    };
    int run = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SessionLoopReset();
        const std::string plan = Path("markers" + std::to_string(++run) + ".dfd");
        StartHost();
        const int w = view_->width(), h = view_->height();
        const QPoint a(w / 4, h / 2), b(3 * w / 4, h / 3), c(3 * w / 4, 2 * h / 3);
        static Point3 want[3];
        static double pixel = 0;
        static SessionView* watched = nullptr;
        watched = view_;
        static QPoint at[3];
        at[0] = a, at[1] = b, at[2] = c;
        pixel = 0;
        Probe(kCmdStatus, [](const char*) {
            if (!CurrentViewport) return kCommandDone;
            for (int i = 0; i < 3; ++i) want[i] = WorldUnder(watched, at[i]);
            pixel = std::max(CurrentViewport->unitsPerPixelX, CurrentViewport->unitsPerPixelY);
            return kCommandDone;
        });
        Type(view_, "STATUS\nLINE\n");
        ClickLater(view_, a);
        ClickLater(view_, b);
        Type(view_, "\n");
        // At the prompt: the line's middle shows its markers.
        ClickLater(view_, (a + b) / 2);
        k.events(this, b, c);
        Type(view_, "END\n");
        CloseLater();
        const int status = RunHosted(plan);
        StopHost();
        EXPECT_EQ(0, status) << Output();
        ASSERT_GT(pixel, 0.0) << Output();
        EXPECT_FALSE(Has(Output(), "Unknown command")) << Output();
        // The modes ran as commands of their own, with their prompts, only where a marker was clicked.
        EXPECT_EQ(k.end != kB, Has(Output(), "Stretch to point or [Base point/Copy/eXit]")) << Output();
        EXPECT_EQ(k.start == kMovedA, Has(Output(), "Move to point or [Base point/Copy/eXit]")) << Output();

        const Point3 expected[] = {want[0], want[1], want[2], Point3(5, 5, 0),
                                   Point3(want[0].x + want[2].x - want[1].x, want[0].y + want[2].y - want[1].y, 0)};
        SessionLoopReset();
        static std::vector<std::pair<Point3, Point3>> lines;
        lines.clear();
        Probe(kCmdStatus, [](const char*) {
            EntityReaderRewind();
            while (EntityReadNext() == 0)
                if (EntityRecord().TypeCode == kTypeCodeLine) lines.emplace_back(EntityRecord().P1, EntityRecord().P2);
            return kCommandDone;
        });
        EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe")));
        ASSERT_EQ(1u, lines.size()) << Output();
        const Point3& p1 = lines[0].first;
        const Point3& p2 = lines[0].second;
        EXPECT_NEAR(expected[k.start].x, p1.x, pixel);
        EXPECT_NEAR(expected[k.start].y, p1.y, pixel);
        EXPECT_NEAR(expected[k.end].x, p2.x, pixel);
        EXPECT_NEAR(expected[k.end].y, p2.y, pixel);
    }
}

// At CHANGE's selection prompt a click on empty space starts a box and a second click closes it: left to
// right a window, which takes only the line inside it; right to left a crossing window, which takes both
// lines it touches. The lines are drawn by clicks too, so every position is a pixel of the view.
TEST_F(WindowSessionTest, AClickOnEmptySpaceStartsAWindowOrACrossingBox) {
    const std::string plan = Path("boxed.dfd");
    StartHost();
    const int w = view_->width(), h = view_->height();
    // Line one: (w/8, h/2) to (w/4, h/2); line two: (5w/8, h/4) to (3w/4, h/4).
    Type(view_, "LINE\n");
    ClickLater(view_, QPoint(w / 8, h / 2));
    ClickLater(view_, QPoint(w / 4, h / 2));
    Type(view_, "\nLINE\n");
    ClickLater(view_, QPoint(5 * w / 8, h / 4));
    ClickLater(view_, QPoint(3 * w / 4, h / 4));
    // A window around line one alone, from its lower left to its upper right.
    Type(view_, "\nCHANGE\n");
    ClickLater(view_, QPoint(w / 16, h / 2 + 20));
    ClickLater(view_, QPoint(5 * w / 16, h / 2 - 20));
    Type(view_, "\n1,1\n");
    // A crossing box from right to left: it holds neither line whole and touches both.
    Type(view_, "CHANGE\n");
    ClickLater(view_, QPoint(11 * w / 16, 3 * h / 4));
    ClickLater(view_, QPoint(3 * w / 16, h / 8));
    Type(view_, "\n1,1\nQUIT\n");
    CloseLater();
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    const std::string out = Output();
    const std::size_t first = out.find("1 found");
    ASSERT_NE(std::string::npos, first) << out;
    EXPECT_NE(std::string::npos, out.find("2 found", first)) << out;
    EXPECT_FALSE(Has(out, "0 found")) << out;
}

// ORTHO on: the second point of LINE picked off the axes is forced onto the horizontal or the vertical
// through the first (whichever is nearer the pointer); a typed point is taken as it stands.
TEST_F(WindowSessionTest, OrthoForcesAClickedPointOntoTheAxesThroughTheBase) {
    const std::string plan = Path("ortho.dfd");
    StartHost();
    const int w = view_->width(), h = view_->height();
    const QPoint a(w / 4, h / 2), flat(3 * w / 4, h / 2 - 30), steep(w / 4 + 25, h / 8);
    struct Seen {
        Point3 wantA, wantFlat, wantSteep;
        double pixel = 0;
        std::vector<std::pair<Point3, Point3>> lines;
    };
    static Seen seen;
    seen = Seen{};
    static SessionView* watched = nullptr;
    watched = view_;
    Probe(kCmdStatus, [a, flat, steep](const char*) {
        if (!CurrentViewport) return kCommandDone;
        seen.wantA = WorldUnder(watched, a);
        seen.wantFlat = WorldUnder(watched, flat);
        seen.wantSteep = WorldUnder(watched, steep);
        seen.pixel = std::max(CurrentViewport->unitsPerPixelX, CurrentViewport->unitsPerPixelY);
        EntityReaderRewind();
        while (EntityReadNext() == 0)
            if (EntityRecord().TypeCode == kTypeCodeLine)
                seen.lines.emplace_back(EntityRecord().P1, EntityRecord().P2);
        return kCommandDone;
    });
    Type(view_, "LIMITS\n0,0\n12,9\n");
    Later([] { (void)StatusPaneClick(kPaneOrtho); });
    Type(view_, "LINE\n");
    ClickLater(view_, a);
    ClickLater(view_, flat);
    Type(view_, "\nLINE\n");
    ClickLater(view_, a);
    ClickLater(view_, steep);
    Type(view_, "\nLINE\n1,1\n4,3\n\nSTATUS\nQUIT\n");
    CloseLater();
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    ASSERT_EQ(3u, seen.lines.size()) << Output();
    const double px = seen.pixel;
    // Horizontal: the end keeps the base's y.
    EXPECT_NEAR(seen.wantA.x, seen.lines[0].first.x, px);
    EXPECT_NEAR(seen.wantA.y, seen.lines[0].first.y, px);
    EXPECT_NEAR(seen.wantFlat.x, seen.lines[0].second.x, px);
    EXPECT_DOUBLE_EQ(seen.lines[0].first.y, seen.lines[0].second.y);
    // Vertical: the end keeps the base's x.
    EXPECT_DOUBLE_EQ(seen.lines[1].first.x, seen.lines[1].second.x);
    EXPECT_NEAR(seen.wantSteep.y, seen.lines[1].second.y, px);
    // Typed points are not bent.
    EXPECT_DOUBLE_EQ(4, seen.lines[2].second.x);
    EXPECT_DOUBLE_EQ(3, seen.lines[2].second.y);
}

// ZOOM W with two clicks: the view then shows the window of the world points under the clicks.
TEST_F(WindowSessionTest, ZoomWindowTakesItsCornersFromTwoClicks) {
    const std::string plan = Path("zoomed.dfd");
    StartHost();
    const QPoint a(view_->width() / 5, 2 * view_->height() / 3), b(view_->width() / 2, view_->height() / 4);
    struct Seen {
        Point3 cornerA, cornerB;
        double pixel = 0, aspect = 0, centreX = 0, centreY = 0, height = 0;
        int probed = 0;
    };
    static Seen seen;
    seen = Seen{};
    static SessionView* watched = nullptr;
    watched = view_;
    Probe(kCmdStatus, [a, b](const char*) {
        Viewport* v = CurrentViewport;
        if (!v) return kCommandDone;
        if (seen.probed++ == 0) {
            seen.cornerA = WorldUnder(watched, a);
            seen.cornerB = WorldUnder(watched, b);
            seen.pixel = std::max(v->unitsPerPixelX, v->unitsPerPixelY);
            return kCommandDone;
        }
        seen.centreX = v->viewCentreX;
        seen.centreY = v->viewCentreY;
        seen.height = v->viewHeight();
        seen.aspect = v->aspectRatio();
        return kCommandDone;
    });
    Type(view_, "STATUS\nZOOM\nW\n");
    ClickLater(view_, a);
    ClickLater(view_, b);
    Type(view_, "STATUS\nQUIT\n");
    CloseLater();
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    ASSERT_EQ(2, seen.probed) << Output();
    const double width = std::fabs(seen.cornerB.x - seen.cornerA.x),
                 height = std::fabs(seen.cornerB.y - seen.cornerA.y);
    EXPECT_NEAR((seen.cornerA.x + seen.cornerB.x) / 2, seen.centreX, seen.pixel);
    EXPECT_NEAR((seen.cornerA.y + seen.cornerB.y) / 2, seen.centreY, seen.pixel);
    EXPECT_NEAR(std::max(height, width / seen.aspect), seen.height, 2 * seen.pixel);
}

// Moving the pointer over the view: the coordinates pane shows the world point under it; a click on the
// SNAP pane then turns snap on. (The click is made once the pane was read: the pointer's next move, Qt's own
// included, shows the snapped point.)
TEST_F(WindowSessionTest, MovingThePointerUpdatesTheCoordinatesPane) {
    const std::string plan = Path("moved.dfd");
    StartHost();
    const QPoint at(view_->width() / 3, view_->height() / 3);
    struct Seen {
        QString before, after;
        Point3 want;
        double pixel = 0;
        int snap = -1;
        int probed = 0;
    };
    static Seen seen;
    seen = Seen{};
    static SessionView* watched = nullptr;
    static MainFrame* frame = nullptr;
    static WindowSessionTest* test = nullptr;
    watched = view_;
    frame = frame_;
    test = this;
    seen.before = frame_->PaneText(kPaneCoordinates);
    Probe(kCmdStatus, [at](const char*) {
        if (!CurrentViewport) return kCommandDone;
        if (seen.probed++ == 0) {
            seen.after = frame->PaneText(kPaneCoordinates);
            seen.want = WorldUnder(watched, at);
            seen.pixel = std::max(CurrentViewport->unitsPerPixelX, CurrentViewport->unitsPerPixelY);
            Later([] { (void)StatusPaneClick(kPaneSnap); });
            Type(watched, "STATUS\nQUIT\n");
            test->CloseLater();
            return kCommandDone;
        }
        seen.snap = CurrentViewport->snapOn;
        return kCommandDone;
    });
    Type(view_, "LIMITS\n0,0\n12,9\n");
    Later([this, at] { QTest::mouseMove(view_, at); });
    Type(view_, "STATUS\n");
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    ASSERT_EQ(2, seen.probed) << Output();
    EXPECT_EQ(QStringLiteral("0.0000, 0.0000"), seen.before);
    double x = 0, y = 0;
    ASSERT_EQ(2, std::sscanf(seen.after.toStdString().c_str(), "%lf , %lf", &x, &y))
        << seen.after.toStdString();
    EXPECT_NEAR(seen.want.x, x, seen.pixel);
    EXPECT_NEAR(seen.want.y, y, seen.pixel);
    EXPECT_EQ(1, seen.snap);
}

// A click on TILE between commands switches to the paper layout (the MODEL pane then reads PAPER, the
// drawing's layout mode is 0); MODEL there asks for the model space, which a layout without model viewports
// refuses (the layout stays in paper space); TILE again brings the tiled model viewports back.
TEST_F(WindowSessionTest, ClicksOnTheTileAndModelPanesSwitchTheLayout) {
    const std::string plan = Path("tiled.dfd");
    StartHost();
    struct Seen {
        int tiled[4] = {-1, -1, -1, -1};
        int paperCurrent[4] = {-1, -1, -1, -1};
        QString model[4];
        int probed = 0;
    };
    static Seen seen;
    seen = Seen{};
    static SessionView* watched = nullptr;
    static MainFrame* frame = nullptr;
    static WindowSessionTest* test = nullptr;
    watched = view_;
    frame = frame_;
    test = this;
    Probe(kCmdStatus, [](const char*) {
        const int i = seen.probed++;
        if (i >= 4) return kCommandDone;
        frame->MainFrameStatePanesRefresh();
        seen.tiled[i] = TiledLayout;
        seen.paperCurrent[i] = CurrentViewport == &OverallPaperView ? 1 : 0;
        seen.model[i] = frame->PaneText(kPaneModel);
        // The next click, once this command is over; then the next look.
        static const int kNext[3] = {kPaneTile, kPaneModel, kPaneTile};
        if (i < 3) {
            const int pane = kNext[i];
            // The look is queued behind the switch's command text.
            Later([pane] {
                (void)StatusPaneClick(pane);
                (void)CommandTextSend("STATUS\n");
            });
        } else {
            Type(watched, "QUIT\n");
            test->CloseLater();
        }
        return kCommandDone;
    });
    Type(view_, "STATUS\n");
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    ASSERT_EQ(4, seen.probed) << Output();
    const int tiled[4] = {1, 0, 0, 1};
    const int paper[4] = {0, 1, 1, 0};
    const char* model[4] = {"MODEL", "PAPER", "PAPER", "MODEL"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tiled[i], seen.tiled[i]) << Output();
        EXPECT_EQ(paper[i], seen.paperCurrent[i]);
        EXPECT_EQ(QString::fromLatin1(model[i]), seen.model[i]);
    }
    EXPECT_TRUE(Has(Output(), "_MODELSPACE")) << Output();
}

// After CIRCLE and ZOOM W the grabbed view shows the zoomed circle alone: no lit pixel lies farther than
// three pixels off its rim (nothing of the picture before the zoom is left).
TEST_F(WindowSessionTest, AZoomLeavesNoPixelOfTheOldPicture) {
    const std::string plan = Path("clean.dfd");
    StartHost();
    struct Seen {
        QImage image;
        double x0 = 0, y0 = 0, ux = 0, uy = 0;
        int px0 = 0, py0 = 0;
        std::uint32_t background = 0;
    };
    static Seen seen;
    seen = Seen{};
    static SessionView* watched = nullptr;
    watched = view_;
    Probe(kCmdStatus, [](const char*) {
        Viewport* v = CurrentViewport;
        if (!v) return kCommandDone;
        // The drawing area of the grabbed view (the scroll bars are no part of the picture).
        seen.image = watched->grab(QRect(0, 0, watched->DrawingWidth(), watched->DrawingHeight()))
                         .toImage()
                         .convertToFormat(QImage::Format_RGB32);
        seen.x0 = v->windowXMin();
        seen.y0 = v->windowYMin();
        seen.ux = v->unitsPerPixelX;
        seen.uy = v->unitsPerPixelY;
        seen.px0 = v->pixelX0;
        seen.py0 = v->pixelY0;
        seen.background = watched->Driver().ColourOf(0) & 0xFFFFFFu;
        return kCommandDone;
    });
    Type(view_, "CIRCLE\n6,4\n3\nZOOM\nW\n3,1\n9,7\nSTATUS\nQUIT\n");
    CloseLater();
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    ASSERT_FALSE(seen.image.isNull()) << Output();
    int lit = 0, off = 0;
    double worst = 0;
    const double pixel = std::max(seen.ux, seen.uy);
    for (int row = 0; row < seen.image.height(); ++row)
        for (int col = 0; col < seen.image.width(); ++col) {
            if ((seen.image.pixel(col, row) & 0xFFFFFFu) == seen.background) continue;
            ++lit;
            const double x = seen.x0 + (col - seen.px0 + 0.5) * seen.ux;
            const double y = seen.y0 + (seen.image.height() - 1 - row - seen.py0 + 0.5) * seen.uy;
            const double d = std::fabs(std::hypot(x - 6, y - 4) - 3) / pixel;
            worst = std::max(worst, d);
            if (d > 3) ++off;  // chords, antialiasing and the half pixel of the mapping stay within 3
        }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(0, off) << "of " << lit << " lit pixels, the farthest " << worst << " pixels off the rim";
}

// A circle of radius 3 in a new drawing's view is drawn as one line: every point of its rim has a lit pixel
// within one pixel (no gap between its short vectors).
TEST_F(WindowSessionTest, ASmallCircleIsDrawnConnected) {
    const std::string plan = Path("small.dfd");
    StartHost();
    struct Seen {
        Picture picture;
        std::vector<std::pair<int, int>> rim;
    };
    static Seen seen;
    seen = Seen{};
    static SessionView* watched = nullptr;
    watched = view_;
    Probe(kCmdStatus, [](const char*) {
        if (!CurrentViewport) return kCommandDone;
        seen.picture = Picture::Of(watched);
        for (int i = 0; i < 720; ++i) {
            const double t = i * 3.141592653589793 / 360;
            const Point3 p(6 + 3 * std::cos(t), 4 + 3 * std::sin(t), 0);
            int x = 0, y = 0;
            PixelOfPointScreen(&p, &x, &y);
            seen.rim.emplace_back(x, y);
        }
        return kCommandDone;
    });
    Type(view_, "CIRCLE\n6,4\n3\nSTATUS\nQUIT\n");
    CloseLater();
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    ASSERT_EQ(720u, seen.rim.size()) << Output();
    int gaps = 0;
    for (const auto& [x, y] : seen.rim)
        if (!seen.picture.DrawnNear(x, y)) ++gaps;
    EXPECT_EQ(0, gaps);
}

// On the window host the point input takes a pick of the view from the event queue, at the pixel's point
// of the current viewport (the row flipped bottom-up), Shift as the toggle; moves are passed over.
TEST_F(WindowSessionTest, ThePointInputTakesAPickOfTheView) {
    TestViewportList list;
    Viewport* v = TestViewportList::Add(1, 0);
    TransformSetIdentity(&v->viewMatrix());
    for (int i = 0; i < 4; ++i) v->limitWindow[i] = v->marginWindow[i] = i % 2 ? 100.0 : 0.0;
    v->unitsPerVirtualPixelX = v->unitsPerVirtualPixelY = 0.5;
    CurrentViewport = v;
    QtHost host;
    Install(&host, 1);
    ConsoleStatusBlock()->viewMaxRow = 99;
    input_events::InputEventPost(512, 0, 1, 1);
    input_events::InputEventPost(513, kKeyStateShift, 10, 20);
    Point3 point, expected;
    int modifiers = 0;
    const int picked = InputPointerEvent(&point, &modifiers);
    PixelToUcsPoint(10, 79, &expected);
    const int again = InputPointerEvent(&point, &modifiers);
    Remove();
    EXPECT_EQ(1, picked);
    EXPECT_EQ(kPointerToggle, modifiers);
    EXPECT_DOUBLE_EQ(expected.x, point.x);
    EXPECT_DOUBLE_EQ(expected.y, point.y);
    EXPECT_NE(expected.x, 0.0);
    EXPECT_EQ(0, again);
}

// A break found by the poll suspends the running script, its position kept.
TEST_F(WindowSessionTest, ABreakSuspendsTheRunningScript) {
    const std::string job = Script("LIMITS\n0,0\n9,9\n");
    ASSERT_EQ(0, ScriptFileStart(job.c_str()));
    ASSERT_EQ(1, ScriptIsRunning());
    ConsoleHost host;
    Install(&host, 0);
    EXPECT_EQ(0, input_events::CheckUserBreak());
    EXPECT_EQ(1, ScriptIsRunning());
    ConsoleStatusBlock()->flags |= kStatusBreakKey;
    const int broke = input_events::CheckUserBreak();
    const int running = ScriptIsRunning();
    const int state = ScriptState();
    Remove();
    EXPECT_EQ(1, broke);
    EXPECT_EQ(0, running);
    EXPECT_NE(0, state & kScriptStateSuspended);
}

// A regeneration of 2000 lines on the console host: SIGINT breaks it (the break message, fewer lines
// drawn); without it the regeneration runs to its end.
TEST_F(WindowSessionTest, SigintBreaksAConsoleHostRegeneration) {
    ASSERT_EQ(1, SessionDatabaseNew());
    for (int i = 0; i < 2000; ++i) {
        LegacyEntityRecord& r = EntityRecord();
        RecordClean(r);
        r.TypeCode = kTypeCodeLine;
        r.P1 = Point3(i % 97, i % 91, 0);
        r.P2 = Point3(i % 83, i % 77, 0);
        ASSERT_EQ(0, EntityAppendToSpace());
    }
    IgnoreResult(CurrentObjectRelease());
    TestViewportList list;
    Viewport* v = TestViewportList::Add(1, 0);
    TransformSetIdentity(EntityMatrix());
    TransformSetIdentity(&v->viewMatrix());
    for (int i = 0; i < 4; ++i) v->limitWindow[i] = v->marginWindow[i] = i % 2 ? 100.0 : 0.0;
    v->virtualScaleX = v->virtualScaleY = 1.0;
    CurrentViewport = v;
    ViewportsChainAll();
    const SegmentDrawFn oldDraw = EntitySegmentDrawSet(&SegmentDraw3d);
    EntityIndexQueryInstall();
    OutputCallbacksWriterInstall();

    ConsoleHost host;
    Install(&host, 0);
    BreakSignalInstall();
    UserBreakTake();
    const std::string interrupted = MsgTextOr(kBreakMessageGroup, kBreakMessageItem, "*Interrupted*\n");
    const auto regenerate = [&] {
        ConsoleCapture capture;
        const std::uint32_t before = DisplayListItemsDrawn;
        CurrentViewport = v;
        RegenCurrentViewportRebuild();
        return std::make_pair(capture.Text(), DisplayListItemsDrawn - before);
    };
    const auto whole = regenerate();
    std::raise(SIGINT);
    InputEventStateReset();  // the next break test pumps at once
    const auto broken = regenerate();
    std::signal(SIGINT, SIG_DFL);
    Remove();
    OutputVector = nullptr;
    OutputAttr = nullptr;
    OutputEnd = nullptr;
    ChainHold = 0;
    DisplayListFileClose();
    EntitySegmentDrawSet(oldDraw);
    CurrentDrawingDrop();

    EXPECT_FALSE(Has(whole.first, interrupted)) << whole.first;
    EXPECT_GE(whole.second, 2000u);
    EXPECT_TRUE(Has(broken.first, interrupted)) << broken.first;
    EXPECT_LT(broken.second, whole.second);
}


// LEADER on the window host: two clicks give two vertices; while the next vertex is asked for, the segment
// from the last vertex to the pointer is shown where the pointer is (a line of lit pixels from the second
// click to the pointer, none along the way to where the pointer was before). A third click and Enter end the
// vertices, a typed line is the annotation: the leader in the drawing has the three clicked vertices and no
// trailing one (the pointer's last place), its annotation at the third click.
TEST_F(WindowSessionTest, LeadersTrailingSegmentFollowsThePointerAndOnlyClickedVerticesStay) {
    const std::string plan = Path("leader.dfd");
    StartHost();
    const int w = view_->DrawingWidth(), h = view_->DrawingHeight();
    const QPoint clicks[3] = {{w / 5, h / 2}, {2 * w / 5, h / 3}, {3 * w / 5, 2 * h / 3}};
    const QPoint moves[2] = {{4 * w / 5, h / 4}, {3 * w / 5, 5 * h / 6}};
    struct Seen {
        Shot shots[2];   // the view with the pointer at each move
        int waited = 0;  // rounds until the third vertex was asked for
        Point3 want[3];
        double pixel = 0;
        std::vector<std::vector<Point3>> leaders;
        std::vector<Point3> notes;  // the multi-line texts' locations
    };
    static Seen seen;
    seen = Seen{};
    static SessionView* watched = nullptr;
    static WindowSessionTest* test = nullptr;
    watched = view_;
    test = this;
    Probe(kCmdStatus, [clicks](const char*) {
        if (!CurrentViewport) return kCommandDone;
        for (int i = 0; i < 3; ++i) seen.want[i] = WorldUnder(watched, clicks[i]);
        seen.pixel = std::max(CurrentViewport->unitsPerPixelX, CurrentViewport->unitsPerPixelY);
        EntityReaderRewind();
        while (EntityReadNext() == 0) {
            ApiObject* object = EntityRecord().CurrentObject;
            EntityLeaderImpl* leader = object ? KindCast<EntityLeaderImpl>(ObjectImpl(object)) : nullptr;
            if (auto* text = object ? KindCast<ApiMText>(static_cast<ObjectBase*>(object)) : nullptr) {
                Point3 at;
                ApiMTextGetLocation(text, &at);
                seen.notes.push_back(at);
            }
            if (!leader) continue;
            std::vector<Point3> vertices;
            for (std::int32_t i = 0; i < Point3ArrayCount(&leader->Vertices()); ++i)
                vertices.push_back(Point3ArrayGet(&leader->Vertices(), i));
            seen.leaders.push_back(vertices);
        }
        return kCommandDone;
    });
    // Once LEADER asks for the third vertex (a point read from the second click), the pointer moves twice and
    // the view is grabbed at each place; then the third click, Enter and the annotation's line follow.
    static std::function<void()> atThirdVertex;
    atThirdVertex = [clicks, moves] {
        const PointerRequestState& request = InputPointerRequest();
        const Point3 second = CurrentViewport ? WorldUnder(watched, clicks[1]) : Point3();
        const double pixel =
            CurrentViewport ? std::max(CurrentViewport->unitsPerPixelX, CurrentViewport->unitsPerPixelY) : 0;
        const bool ready = request.wanted && std::fabs(request.base.x - second.x) <= pixel &&
                           std::fabs(request.base.y - second.y) <= pixel;
        if (!ready) {
            if (++seen.waited < 2000) QTimer::singleShot(5, qApp, [] { atThirdVertex(); });
            return;
        }
        for (int i = 0; i < 2; ++i) {
            QTest::mouseMove(watched, moves[i]);
            QCoreApplication::processEvents();
            seen.shots[i] = Shot{watched->grab().toImage(), watched->Driver().ColourOf(0)};
        }
        ClickLater(watched, clicks[2]);
        Type(watched, "\nNOTE\n\nSTATUS\nQUIT\n");
        test->CloseLater();
    };
    Type(view_, "LEADER\n");
    ClickLater(view_, clicks[0]);
    ClickLater(view_, clicks[1]);
    Later([] { atThirdVertex(); });
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    ASSERT_FALSE(seen.shots[0].image.isNull()) << "LEADER never asked for the third vertex\n" << Output();
    // Points along the segment from the second click to a pointer place, short of both ends (the crosshair
    // lines run through the pointer).
    auto along = [&](QPoint to, double t) {
        const QPoint from = clicks[1];
        return QPoint(static_cast<int>(std::lround(from.x() + t * (to.x() - from.x()))),
                      static_cast<int>(std::lround(from.y() + t * (to.y() - from.y()))));
    };
    for (int i = 0; i < 2; ++i)
        for (const double t : {0.2, 0.4, 0.6, 0.8}) {
            EXPECT_TRUE(seen.shots[i].LitNear(along(moves[i], t)))
                << "pointer at move " << i << ": nothing drawn at " << t << " of the way to it";
            EXPECT_FALSE(seen.shots[i].LitNear(along(moves[1 - i], t)))
                << "pointer at move " << i << ": the segment to move " << 1 - i << " is still shown at " << t;
        }
    ASSERT_EQ(1u, seen.leaders.size()) << Output();
    const std::vector<Point3>& vertices = seen.leaders[0];
    ASSERT_EQ(3u, vertices.size()) << Output();
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(seen.want[i].x, vertices[i].x, seen.pixel) << "vertex " << i;
        EXPECT_NEAR(seen.want[i].y, vertices[i].y, seen.pixel) << "vertex " << i;
    }
    // The annotation was placed at the last vertex as appended: the third click. Attaching it then moved
    // that vertex beside the text (by the gap and half the text's height).
    ASSERT_EQ(1u, seen.notes.size()) << Output();
    EXPECT_NEAR(seen.want[2].x, seen.notes[0].x, seen.pixel);
    EXPECT_NEAR(seen.want[2].y, seen.notes[0].y, seen.pixel);
    EXPECT_LT(std::hypot(vertices[2].x - seen.want[2].x, vertices[2].y - seen.want[2].y), 0.25);
    EXPECT_FALSE(Has(Output(), "Invalid")) << Output();
}

// The drawing's splines as the entity reader finds them: their fit points and fit tangents.
struct DrawnSpline {
    std::vector<Point3> fit;
    Vector3 start, end;
};
std::vector<DrawnSpline> DrawnSplines() {
    std::vector<DrawnSpline> splines;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        ApiObject* object = EntityRecord().CurrentObject;
        auto* spline = object ? KindCast<ApiSpline>(static_cast<ObjectBase*>(object)) : nullptr;
        if (!spline) continue;
        DrawnSpline drawn;
        for (int i = 0; i < ApiSplineFitCount(spline); ++i) {
            Point3 p;
            ApiSplineFitPoint(spline, i, &p);
            drawn.fit.push_back(p);
        }
        ApiSplineFitTangents(spline, &drawn.start, &drawn.end);
        splines.push_back(drawn);
    }
    return splines;
}

// SPLINE on the window host: after two clicks the point loop drags the spline through the pointer. The
// view's picture (the drawing, without the cursor) shows the spline through the pointer's place at each of
// two moves, and only there: the image of one place is gone at the next. The start tangent is dragged too:
// moving the pointer draws the spline with its start tangent toward it. A click at the second place and one
// at the tangent's place give a spline of three fit points whose start tangent points at that click.
TEST_F(WindowSessionTest, SplinesDragImageFollowsThePointerThroughPointsAndStartTangent) {
    const std::string plan = Path("spline.dfd");
    StartHost();
    const int w = view_->DrawingWidth(), h = view_->DrawingHeight();
    const QPoint clicks[2] = {{w / 5, h / 2}, {2 * w / 5, h / 3}};
    const QPoint places[2] = {{3 * w / 5, 2 * h / 3}, {4 * w / 5, h / 4}};  // A, then B (clicked)
    const QPoint toward = {w / 5, h / 5};                                    // the start tangent's click
    struct Seen {
        Shot before;        // the point loop waiting, the pointer not yet moved
        Shot atPlace[2];    // the pointer at A, then at B
        Shot atTangent[2];  // the start tangent asked, then the pointer moved toward its click
        int stage = 0;
        int rounds = 0;
        Point3 fitWant[3];
        Point3 tangentFrom, tangentTo;
        double pixel = 0;
        std::vector<DrawnSpline> splines;
    };
    static Seen seen;
    seen = Seen{};
    static SessionView* watched = nullptr;
    static WindowSessionTest* test = nullptr;
    watched = view_;
    test = this;
    Probe(kCmdStatus, [](const char*) {
        seen.splines = DrawnSplines();
        return kCommandDone;
    });
    auto shot = [] { return Shot{watched->Image().copy(), watched->Driver().ColourOf(0)}; };
    // The drag waits for a point from a base (current coordinates) within a pixel of a widget pixel's point.
    auto dragWaitsFrom = [](QPoint at) {
        const PointerRequestState& request = InputPointerRequest();
        if (!CurrentViewport || !request.wanted || !request.moves) return false;
        const Point3 base = WorldUnder(watched, at);
        const double pixel = std::max(CurrentViewport->unitsPerPixelX, CurrentViewport->unitsPerPixelY);
        return std::fabs(request.base.x - base.x) <= pixel && std::fabs(request.base.y - base.y) <= pixel;
    };
    // An image was drawn since the shot: the drag has taken the move.
    auto redrawnSince = [](const Shot& before) {
        return ScreenDragImageVectors() > 0 && watched->Image() != before.image;
    };
    static std::function<void()> step;
    step = [=] {
        bool ready = false;
        switch (seen.stage) {
            case 0:  // the point loop's drag from the second click
                if ((ready = dragWaitsFrom(clicks[1]))) {
                    seen.pixel = std::max(CurrentViewport->unitsPerPixelX, CurrentViewport->unitsPerPixelY);
                    seen.fitWant[0] = WorldUnder(watched, clicks[0]);
                    seen.fitWant[1] = WorldUnder(watched, clicks[1]);
                    seen.fitWant[2] = WorldUnder(watched, places[1]);
                    seen.tangentFrom = seen.fitWant[0];
                    seen.tangentTo = WorldUnder(watched, toward);
                    seen.before = shot();
                    QTest::mouseMove(watched, places[0]);
                }
                break;
            case 1:
                if ((ready = redrawnSince(seen.before))) {
                    seen.atPlace[0] = shot();
                    QTest::mouseMove(watched, places[1]);
                }
                break;
            case 2:
                if ((ready = redrawnSince(seen.atPlace[0]))) {
                    seen.atPlace[1] = shot();
                    QTest::mouseClick(watched, Qt::LeftButton, Qt::NoModifier, places[1]);
                    Type(watched, "\n");
                }
                break;
            case 3:  // the start tangent, dragged from the first fit point
                if ((ready = dragWaitsFrom(clicks[0]))) {
                    seen.atTangent[0] = shot();
                    QTest::mouseMove(watched, toward);
                }
                break;
            case 4:
                if ((ready = redrawnSince(seen.atTangent[0]))) {
                    seen.atTangent[1] = shot();
                    QTest::mouseClick(watched, Qt::LeftButton, Qt::NoModifier, toward);
                    Type(watched, "\nSTATUS\nQUIT\n");
                    test->CloseLater();
                }
                break;
            default:
                return;
        }
        if (ready) {
            ++seen.stage;
            seen.rounds = 0;
        } else if (++seen.rounds >= 2000) {
            Type(watched, "\x1b");
            test->CloseLater();
            return;
        }
        QTimer::singleShot(5, qApp, [] { step(); });
    };
    Type(view_, "SPLINE\n");
    ClickLater(view_, clicks[0]);
    ClickLater(view_, clicks[1]);
    Later([] { step(); });
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    ASSERT_EQ(5, seen.stage) << "the drag stopped following the pointer at stage " << seen.stage << "\n"
                             << Output();
    // The spline passes through its fit points: the dragged one is where the pointer is, and nowhere else.
    EXPECT_FALSE(seen.before.LitNear(places[0]));
    EXPECT_FALSE(seen.before.LitNear(places[1]));
    EXPECT_TRUE(seen.atPlace[0].LitNear(places[0]));
    EXPECT_FALSE(seen.atPlace[0].LitNear(places[1]));
    EXPECT_TRUE(seen.atPlace[1].LitNear(places[1]));
    EXPECT_FALSE(seen.atPlace[1].LitNear(places[0])) << "the image at the first place was left behind";
    // While the start tangent is asked, the spline is drawn only as the pointer moves.
    EXPECT_FALSE(seen.atTangent[0].LitNear(places[1])) << "the point loop's image outlived its drag";
    EXPECT_TRUE(seen.atTangent[1].LitNear(places[1]));
    EXPECT_TRUE(seen.atTangent[1].LitNear(clicks[1]));
    ASSERT_EQ(1u, seen.splines.size()) << Output();
    const std::vector<Point3>& fit = seen.splines[0].fit;
    ASSERT_EQ(3u, fit.size()) << Output();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(seen.fitWant[i].x, fit[i].x, seen.pixel) << "fit point " << i;
        EXPECT_NEAR(seen.fitWant[i].y, fit[i].y, seen.pixel) << "fit point " << i;
    }
    Vector3 direction = seen.tangentTo - seen.tangentFrom;
    const Vector3 want = Vector3Normalize(direction);
    EXPECT_NEAR(want.x, seen.splines[0].start.x, 0.02);
    EXPECT_NEAR(want.y, seen.splines[0].start.y, 0.02);
}

// While SPLINE drags its next point, a point being typed is not lost to the pointer: a move that comes after
// "@1" is typed waits for nothing, and "@1,0" gives the third fit point one unit right of the second click.
TEST_F(WindowSessionTest, APointTypedWhileTheSplineDragsIsKeptWhenThePointerMoves) {
    const std::string plan = Path("typed.dfd");
    StartHost();
    const int w = view_->DrawingWidth(), h = view_->DrawingHeight();
    const QPoint clicks[2] = {{w / 5, h / 2}, {2 * w / 5, h / 3}};
    const QPoint away = {3 * w / 5, 2 * h / 3};
    struct Seen {
        bool typed = false;
        int rounds = 0;
        Point3 second;
        double pixel = 0;
        std::vector<DrawnSpline> splines;
    };
    static Seen seen;
    seen = Seen{};
    static SessionView* watched = nullptr;
    static WindowSessionTest* test = nullptr;
    watched = view_;
    test = this;
    Probe(kCmdStatus, [](const char*) {
        seen.splines = DrawnSplines();
        return kCommandDone;
    });
    static std::function<void()> step;
    step = [clicks, away] {
        const PointerRequestState& request = InputPointerRequest();
        const bool ready = CurrentViewport && request.wanted && request.moves;
        if (!ready) {
            if (++seen.rounds < 2000) QTimer::singleShot(5, qApp, [] { step(); });
            return;
        }
        seen.typed = true;
        seen.second = WorldUnder(watched, clicks[1]);
        seen.pixel = std::max(CurrentViewport->unitsPerPixelX, CurrentViewport->unitsPerPixelY);
        Type(watched, "@1");
        Later([away] { QTest::mouseMove(watched, away); });
        Later([] {
            Type(watched, ",0\n\n\n\nSTATUS\nQUIT\n");
            test->CloseLater();
        });
    };
    Type(view_, "SPLINE\n");
    ClickLater(view_, clicks[0]);
    ClickLater(view_, clicks[1]);
    Later([] { step(); });
    const int status = RunHosted(plan);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    ASSERT_TRUE(seen.typed) << "SPLINE never dragged its next point\n" << Output();
    ASSERT_EQ(1u, seen.splines.size()) << Output();
    const std::vector<Point3>& fit = seen.splines[0].fit;
    ASSERT_EQ(3u, fit.size()) << Output();
    EXPECT_NEAR(seen.second.x, fit[1].x, seen.pixel);
    EXPECT_NEAR(fit[1].x + 1, fit[2].x, 1e-9);
    EXPECT_NEAR(fit[1].y, fit[2].y, 1e-9);
}

}  // namespace window_session_test
}  // namespace drafter

namespace drafter {
namespace window_session_test {

// A box of 3-D faces seen from 1,-1,1 in the main window, with a line along its hidden edge at the back and
// one along a visible edge at the front: the wireframe shows both; HIDE leaves the hidden line's pixels
// background and keeps the visible one; SHADE fills the faces. END saves the view direction with the drawing.
TEST_F(WindowSessionTest, ViewpointHideAndShadeOfABoxOfFaces) {
    const std::string box = Path("box.dfd");
    // Model space in tiled viewports, whatever layout an earlier session of the process left.
    LayoutModeWordSet(1);
    TiledLayout = 1;
    ModelTileWord = 1;
    StartHost();
    struct Look {
        bool backEdge = false;    // the middle of the hidden edge, (2,4,0)
        bool frontEdge = false;   // the middle of the line in front of a visible edge, (4.2,-0.2,2)
        bool faceInside = false;  // inside the top face, away from its edges: (1,1,4)
    };
    static std::vector<Look> looks;
    looks.clear();
    static SessionView* watched = nullptr;
    watched = view_;
    Probe(kCmdStatus, [](const char*) {
        if (!CurrentViewport) return kCommandDone;
        const Picture picture = Picture::Of(watched);
        const auto drawn = [&picture](double x, double y, double z) {
            // World to eye to virtual pixels to the screen's.
            const Point3 p{x, y, z};
            Point3 eye;
            TransformPoint(&eye, &p, &CurrentViewport->viewMatrix(), 1);
            int px = 0, py = 0;
            ViewToPixel(eye.x, eye.y, &px, &py);
            VirtualToScreenPixel(&px, &py);
            return picture.DrawnNear(px + CurrentViewport->pixelX0, py + CurrentViewport->pixelY0);
        };
        looks.push_back(Look{drawn(2, 4, 0), drawn(4.2, -0.2, 2), drawn(1, 1, 4)});
        return kCommandDone;
    });
    std::string keys;
    const char* faces[6] = {"0,0,0\n4,0,0\n4,4,0\n0,4,0\n", "0,0,4\n4,0,4\n4,4,4\n0,4,4\n",
                            "0,0,0\n4,0,0\n4,0,4\n0,0,4\n", "0,4,0\n4,4,0\n4,4,4\n0,4,4\n",
                            "0,0,0\n0,4,0\n0,4,4\n0,0,4\n", "4,0,0\n4,4,0\n4,4,4\n4,0,4\n"};
    for (const char* face : faces) keys += std::string("FACE3D\n") + face + "\n";
    keys += "LINE\n0,4,0\n4,4,0\n\nLINE\n4.2,-0.2,0\n4.2,-0.2,4\n\nVIEWPOINT\n1,-1,1\nSTATUS\nHIDE\nSTATUS\nSHADE\nSTATUS\nEND\n";
    Type(view_, keys);
    CloseLater();
    const int status = RunHosted(box);
    StopHost();
    EXPECT_EQ(0, status) << Output();
    ASSERT_EQ(3u, looks.size()) << Output();
    EXPECT_TRUE(looks[0].backEdge) << "the wireframe shows the edge at the back";
    EXPECT_TRUE(looks[0].frontEdge);
    EXPECT_FALSE(looks[0].faceInside) << "the wireframe leaves the faces empty";
    EXPECT_FALSE(looks[1].backEdge) << "HIDE leaves the hidden edge's pixels background";
    EXPECT_TRUE(looks[1].frontEdge) << "and keeps the visible line";
    EXPECT_FALSE(looks[1].faceInside) << "HIDE draws edges only";
    EXPECT_TRUE(looks[2].faceInside) << "SHADE fills the faces";

    SessionLoopReset();
    static Vector3 direction;
    direction = Vector3{0, 0, 0};
    Probe(kCmdStatus, [](const char*) {
        if (CurrentViewport) direction = CurrentViewport->viewDirection();
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(box, Script("STATUS\nQUIT\n", "probe")));
    EXPECT_NEAR(direction.y, -direction.x, 1e-9);
    EXPECT_NEAR(direction.z, direction.x, 1e-9);
    EXPECT_GT(direction.x, 0.0) << "the reopened drawing keeps the view direction";
}

// ---- The menu's tool bars on the window host ----------------------------------------------------------------

// The default menu loaded as the session begins: its tool bars (Standard, Draw) are panels in the frame's
// top dock bar; a click on a button runs its macro.
class ToolBarSessionTest : public WindowSessionTest {
protected:
    void SetUp() override {
        WindowSessionTest::SetUp();
        std::filesystem::copy_file(std::string(DRAFTER_SOURCE_DIR) + "/data/menus/drafter.dfm", Path("drafter.dfm"));
        ConfiguredMenuNameWrite(Path("drafter"));
    }
    void TearDown() override {
        MenuSetClear(&MenuSetOfSession());
        MenuNameSet(nullptr, nullptr);
        ConfiguredMenuNameWrite("");
        WindowSessionTest::TearDown();
    }
    // The host up with the window host's tool-bar hook.
    void StartWithBars() {
        StartHost();
        closer_ = host_.get();
        saved_ = MenuWindowHooksSet(MenuWindowHooks{});
        MenuWindowHooks hooks = saved_;
        hooks.toolBarShow = &ToolBarHolderShow;
        (void)MenuWindowHooksSet(hooks);
    }
    void StopWithBars() {
        (void)MenuWindowHooksSet(saved_);
        ToolBarHoldersRelease();
        StopHost();
    }
    // The panel of a tool bar in the top dock bar (null while there is none).
    static ToolPanel* PanelNamed(const char* name) {
        MainFrame* frame = AppMainFrame();
        DockBar* top = frame ? frame->MainFrameDockBar(kDockSideTop) : nullptr;
        if (!top) return nullptr;
        // The window classes have no meta-objects of their own: findChildren would take any widget.
        for (QWidget* child : top->findChildren<QWidget*>()) {
            auto* panel = dynamic_cast<ToolPanel*>(child);
            if (panel && panel->Core().record && panel->Core().record->name == name) return panel;
        }
        return nullptr;
    }
    // The centre of a panel's button by its name.
    static QPoint ButtonAt(ToolPanel* panel, const std::string& button) {
        struct Find : ToolLayoutVisitor {
            Find(const std::string& n, int mode) : ToolLayoutVisitor(mode), name(n) {}
            int ItemPlaced(const ToolPlacement& p) override {
                if (p.item && p.item->name == name) at = QPoint((p.left + p.right) / 2, (p.top + p.bottom) / 2);
                return 1;
            }
            std::string name;
            QPoint at{-1, -1};
        } find(button, panel->Host().DisplayMode());
        ToolPanelLayout(panel->Core(), find, panel->Host().LayoutLength(panel->Core()));
        return find.at;
    }
    // Runs what once the Draw bar is there (it comes with the menu, as the session begins).
    static void WhenBarsUp(std::function<void()> what, int tries = 200) {
        if (PanelNamed("Draw") || tries == 0) {
            what();
            return;
        }
        QTimer::singleShot(10, qApp, [what, tries] { WhenBarsUp(what, tries - 1); });
    }
    // Runs what once the editor has taken every key typed so far and a command runs.
    static void WhenKeysTaken(std::function<void()> what, int tries = 500) {
        const InputStatusBlock* block = InputStatusBlockGet();
        if ((block && block->keyRead == block->keyWrite && CommandEditorBusy()) || tries == 0) {
            what();
            return;
        }
        QTimer::singleShot(10, qApp, [what, tries] { WhenKeysTaken(what, tries - 1); });
    }
    static void Click(const char* bar, const char* button) {
        ToolPanel* panel = PanelNamed(bar);
        if (!panel) return;
        QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, ButtonAt(panel, button));
    }
    // The lines and circles of the drawing, read by STATUS.
    struct Found {
        std::vector<std::pair<Point3, Point3>> lines;
        std::vector<double> radii;
    };
    Found Reopened(const std::string& plan) {
        SessionLoopReset();
        static Found found;
        found = Found{};
        Probe(kCmdStatus, [](const char*) {
            EntityReaderRewind();
            while (EntityReadNext() == 0) {
                if (EntityRecord().TypeCode == kTypeCodeLine) found.lines.push_back({EntityRecord().P1, EntityRecord().P2});
                if (EntityRecord().TypeCode == kTypeCodeCircle) found.radii.push_back(EntityRecord().Radius);
            }
            return kCommandDone;
        });
        EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
        return found;
    }
    // The window closed once the keys typed so far are handled (the session ends there).
    static void CloseSoon() {
        QMetaObject::invokeMethod(
            qApp, [] { closer_->MainWindowClose(); }, Qt::QueuedConnection);
    }
    MenuWindowHooks saved_{};
    static inline QtHost* closer_ = nullptr;
};

TEST_F(ToolBarSessionTest, BothBarsSitInTheTopDockBarAndAClickOnLineDrawsALine) {
    const std::string plan = Path("bars.dfd");
    StartWithBars();
    struct Seen {
        int standard = 0, draw = 0;  // letter pixels of each bar's first button in the grabbed dock bar
        int barHeight = 0;
        QRect standardAt, drawAt;
    };
    static Seen seen;
    seen = Seen{};
    static SessionView* view = nullptr;
    view = view_;
    WhenBarsUp([] {
        DockBar* top = AppMainFrame()->MainFrameDockBar(kDockSideTop);
        QCoreApplication::processEvents();
        const QImage image = top->grab().toImage();
        seen.barHeight = top->height();
        // The first button's letter in the button-text colour, inside each panel's place in the bar.
        const auto letters = [&](const char* bar, const char* button, QRect* at) {
            ToolPanel* panel = PanelNamed(bar);
            if (!panel) return 0;
            *at = QRect(panel->mapTo(top, QPoint(0, 0)), panel->size());
            const QPoint centre = panel->mapTo(top, ButtonAt(panel, button));
            const QColor text = panel->palette().color(QPalette::ButtonText);
            int count = 0;
            for (int dx = -7; dx <= 7; ++dx)
                for (int dy = -7; dy <= 7; ++dy) {
                    const QPoint p = centre + QPoint(dx, dy);
                    if (image.rect().contains(p) && QColor(image.pixel(p)) == text) ++count;
                }
            return count;
        };
        seen.standard = letters("Standard", "New", &seen.standardAt);
        seen.draw = letters("Draw", "Line", &seen.drawAt);
        Click("Draw", "Line");
        Type(view, "1,1\n5,5\n\nEND\n");
        CloseSoon();
    });
    const int status = RunHosted(plan);
    StopWithBars();
    EXPECT_EQ(0, status) << Output();
    EXPECT_GT(seen.barHeight, 0);
    EXPECT_GT(seen.standard, 0) << "no letter of Standard's first button in the top dock bar";
    EXPECT_GT(seen.draw, 0) << "no letter of Draw's first button in the top dock bar";
    // One row: Standard first, Draw after it.
    EXPECT_EQ(seen.standardAt.top(), seen.drawAt.top());
    EXPECT_LT(seen.standardAt.right(), seen.drawAt.left() + 1);
    EXPECT_TRUE(Has(Output(), "LINE")) << Output();

    const Found found = Reopened(plan);
    ASSERT_EQ(1u, found.lines.size()) << Output();
    EXPECT_EQ(1.0, found.lines[0].first.x);
    EXPECT_EQ(5.0, found.lines[0].second.y);
}

TEST_F(ToolBarSessionTest, CircleClickedWhileLineWaitsEndsLineAndStartsCircle) {
    const std::string plan = Path("switch.dfd");
    StartWithBars();
    static SessionView* view = nullptr;
    view = view_;
    WhenBarsUp([] {
        Click("Draw", "Line");
        Type(view, "1,1\n");
        WhenKeysTaken([] {
            Click("Draw", "Circle");
            Type(view, "6,4\n3\nEND\n");
            CloseSoon();
        });
    });
    const int status = RunHosted(plan);
    StopWithBars();
    EXPECT_EQ(0, status) << Output();
    EXPECT_TRUE(Has(Output(), "Radius of circle")) << Output();
    const Found found = Reopened(plan);
    EXPECT_TRUE(found.lines.empty()) << Output();
    ASSERT_EQ(1u, found.radii.size()) << Output();
    EXPECT_EQ(3.0, found.radii[0]);
}

// The Draw bar on the real window host: dragged by its gripper into the view it floats there; its caption
// dragged onto the left edge docks it in the left bar, laid out upright; Escape mid-drag leaves it; resting
// 600 ms over Line shows Line's tip (the menu's text of its command).
TEST_F(ToolBarSessionTest, DrawDraggedFloatsThenDocksLeftUprightEscapeLeavesItAndLineShowsItsTip) {
    const std::string plan = Path("drag.dfd");
    StartWithBars();
    struct Seen {
        int began = 0, floated = 0, docked = 0, upright = 0, rows = 0, escapeKept = 0, tipShown = 0;
        std::string tip;
    };
    static Seen seen;
    seen = Seen{};
    static QPointer<ToolPanel> draw;
    static QPoint lineAt;
    const auto mouse = [](QWidget* to, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        const QPointF local = to->mapFromGlobal(global);
        QMouseEvent event(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    };
    static void (*send)(QWidget*, QEvent::Type, QPoint, Qt::MouseButtons) = mouse;
    WhenBarsUp([] {
        draw = PanelNamed("Draw");
        if (!draw) {
            CloseSoon();
            return;
        }
        MainFrame* frame = AppMainFrame();
        auto* bar = static_cast<DockableToolWindow*>(draw->parentWidget());
        const QWidget* area = frame->DocumentArea();
        const QPoint view = area->mapToGlobal(area->rect().center());
        // Escape mid-drag: the bar stays in the top dock bar where it was.
        const QRect before = bar->geometry();
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(2, 8));
        send(bar, QEvent::MouseMove, view, Qt::LeftButton);
        QTest::keyClick(bar, Qt::Key_Escape);
        seen.escapeKept = !ToolWindowDragActive() && bar->parentWidget() == frame->MainFrameDockBar(kDockSideTop) &&
                          bar->geometry() == before;
        // The gripper into the view: floats.
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(2, 8));
        seen.began = ToolWindowDragActive();
        send(bar, QEvent::MouseMove, view, Qt::LeftButton);
        send(bar, QEvent::MouseButtonRelease, view, Qt::NoButton);
        SmallCaptionWindow* floating = dynamic_cast<SmallCaptionWindow*>(bar->parentWidget());
        seen.floated = floating && !bar->docked && frame->ToolWindows().size() == 1;
        if (!floating) {
            CloseSoon();
            return;
        }
        // The caption onto the left edge: docked upright in the left bar.
        RectI caption;
        (void)CaptionRectGet(floating->Geometry(), &caption);
        QTest::mousePress(floating, Qt::LeftButton, Qt::NoModifier,
                          QPoint((caption.left + caption.right) / 2, (caption.top + caption.bottom) / 2));
        const QPoint edge = frame->centralWidget()->mapToGlobal(QPoint(4, frame->centralWidget()->height() / 2));
        send(floating, QEvent::MouseMove, edge, Qt::LeftButton);
        send(floating, QEvent::MouseButtonRelease, edge, Qt::NoButton);
        seen.docked = bar->parentWidget() == frame->MainFrameDockBar(kDockSideLeft) && frame->ToolWindows().empty();
        seen.upright = bar->height() > bar->width();
        seen.rows = draw->Core().rows;
        // Resting over Line.
        lineAt = ButtonAt(draw, "Line");
        send(draw, QEvent::MouseMove, draw->mapToGlobal(lineAt), Qt::NoButton);
        QTimer::singleShot(900, qApp, [] {
            QWidget* tip = ToolTipWindow();
            seen.tipShown = tip && tip->isVisible();
            if (auto* label = dynamic_cast<QLabel*>(tip)) seen.tip = label->text().toStdString();
            CloseSoon();
        });
    });
    // The tips' texts as the window host's start-up installs them.
    const std::int16_t tips = ToolTipsFlag();
    ToolTipsFlag() = 1;
    CommandTextFrameServices services = CommandTextFrameServicesGet();
    services.menuText = &FrameMenuText;
    const CommandTextFrameServices previous = CommandTextFrameServicesSet(services);
    const int status = RunHosted(plan);
    (void)CommandTextFrameServicesSet(previous);
    ToolTipsFlag() = tips;
    StopWithBars();
    EXPECT_EQ(0, status) << Output();
    EXPECT_EQ(1, seen.escapeKept);
    EXPECT_EQ(1, seen.began);
    EXPECT_EQ(1, seen.floated);
    EXPECT_EQ(1, seen.docked);
    EXPECT_EQ(1, seen.upright);
    EXPECT_GT(seen.rows, 1);
    EXPECT_EQ(1, seen.tipShown);
    EXPECT_EQ("Line", seen.tip);
}

// The frame's menu bar on the real window host: File, Edit and Draw from the menu; Draw opened, Line hovered
// shows its help text; Text greyed through an assignment opens greyed; Line picked, two points typed and END
// leave the line in the drawing. F2 brings the text window forward with the history in its console.
class FrameMenuSessionTest : public ToolBarSessionTest {
protected:
    static QMenu* BarMenu(const char* title) {
        for (QAction* action : AppMainFrame()->menuBar()->actions())
            if (action->menu() && action->text().remove('&') == QLatin1String(title)) return action->menu();
        return nullptr;
    }
    static QAction* Item(QMenu* menu, const char* label) {
        for (QAction* action : menu->actions())
            if (action->text().remove('&') == QLatin1String(label)) return action;
        return nullptr;
    }
};

TEST_F(FrameMenuSessionTest, MenuBarPicksHelpTextsGreyingAndTheTextWindow) {
    const std::string plan = Path("menus.dfd");
    StartWithBars();
    (void)FrameMenuBarInstall(frame_);
    TextWindowFrame* text = TextWindowCreate(frame_);
    ASSERT_NE(nullptr, text);
    struct Seen {
        QStringList titles;
        std::string lineHelp;
        int textGreyed = -1, lineEnabled = -1;
        int textHiddenAtStart = -1, textShownByF2 = -1, historyLines = 0;
    };
    static Seen seen;
    seen = Seen{};
    static SessionView* view = nullptr;
    view = view_;
    static TextWindowFrame* textWindow = nullptr;
    textWindow = text;
    seen.textHiddenAtStart = text->isVisible() ? 0 : 1;
    WhenBarsUp([] {
        (void)FrameMenuBarSync();
        for (QAction* action : AppMainFrame()->menuBar()->actions()) seen.titles << action->text().remove('&');
        (void)MenuItemAssignByName("$DRAFTER.ID_TEXT=~");
        QMenu* draw = BarMenu("Draw");
        if (!draw) {
            CloseSoon();
            return;
        }
        Q_EMIT draw->aboutToShow();
        QAction* line = Item(draw, "Line");
        QAction* textItem = Item(draw, "Text");
        if (textItem) seen.textGreyed = textItem->isEnabled() ? 0 : 1;
        if (!line) {
            CloseSoon();
            return;
        }
        seen.lineEnabled = line->isEnabled() ? 1 : 0;
        Q_EMIT draw->hovered(line);
        seen.lineHelp = AppMainFrame()->PaneText(kPaneMessage).toStdString();
        line->trigger();
        Q_EMIT draw->aboutToHide();
        (void)ConsoleStoreAddLine(AppConsoleStoreEnsure(), "Command: LINE");
        QTest::keyClick(view, Qt::Key_F2);
        QCoreApplication::processEvents();
        seen.textShownByF2 = textWindow->isVisible() ? 1 : 0;
        // The text window's console shows the application's store, the line just added last.
        const ConsoleTextStore* store = textWindow->View()->Console()->Record().pane.store;
        if (store == &AppConsoleStoreEnsure() && !store->history.empty() && store->history.back() == "Command: LINE")
            seen.historyLines = static_cast<int>(store->history.size());
        Type(view, "1,1\n5,5\n\nEND\n");
        CloseSoon();
    });
    CommandTextFrameServices services = CommandTextFrameServicesGet();
    services.frame = frame_;
    services.messageString = [](const char* t, int) { return StatusPaneTextSet(t ? t : ""); };
    services.zOrderFlip = &TextWindowZOrderFlip;
    const CommandTextFrameServices previous = CommandTextFrameServicesSet(services);
    const auto toggle = InputEventServicesGet().textWindowToggle;
    InputEventServicesGet().textWindowToggle = &TextWindowToggle;
    const int status = RunHosted(plan);
    InputEventServicesGet().textWindowToggle = toggle;
    (void)CommandTextFrameServicesSet(previous);
    TextWindowRelease();
    FrameMenuBarRelease();
    StopWithBars();
    EXPECT_EQ(0, status) << Output();
    EXPECT_TRUE(seen.titles.contains("File") && seen.titles.contains("Edit") && seen.titles.contains("Draw"))
        << seen.titles.join(",").toStdString();
    EXPECT_EQ("Draws straight line segments", seen.lineHelp);
    EXPECT_EQ(1, seen.lineEnabled);
    EXPECT_EQ(1, seen.textGreyed);
    EXPECT_EQ(1, seen.textHiddenAtStart);
    EXPECT_EQ(1, seen.textShownByF2);
    EXPECT_GT(seen.historyLines, 0);
    const Found found = Reopened(plan);
    ASSERT_EQ(1u, found.lines.size()) << Output();
    EXPECT_EQ(1.0, found.lines[0].first.x);
    EXPECT_EQ(5.0, found.lines[0].second.y);
}

// The Properties bar on the window host over a drawing with layers A, B and C and a dashed linetype.
class PropertiesBarSessionTest : public ToolBarSessionTest {
protected:
    void SetUp() override {
        ToolBarSessionTest::SetUp();
        PropertyControlsInstall();
    }
    void TearDown() override {
        PropertyControlsRelease();
        ToolBarSessionTest::TearDown();
    }
    // The drawing: layers A, B and C beside 0, and DASHED (a dash of 0.5 and a gap of 0.25).
    std::string LayeredDrawing() {
        return MakeDrawing("layers", [] {
            for (const char* name : {"A", "B", "C"}) EXPECT_GT(LayerFindOrCreateInTables(name), 0);
            const LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
            LegacyTableEntry dashed{};
            std::snprintf(dashed.name, sizeof dashed.name, "DASHED");
            dashed.dependencyIndex = -1;
            dashed.alignment = 'A';
            dashed.dashCount = 2;
            dashed.dashLength[0] = 0.5;
            dashed.dashLength[1] = -0.25;
            dashed.patternLength = 0.75;
            EXPECT_EQ(0, LegacyTableStore(linetypes, LegacyTableCount(linetypes), &dashed));
        });
    }
    template <typename Control>
    static Control* ControlIn(const char* bar) {
        ToolPanel* panel = PanelNamed(bar);
        if (!panel) return nullptr;
        for (QWidget* child : panel->findChildren<QWidget*>())
            if (auto* control = dynamic_cast<Control*>(child)) return control;
        return nullptr;
    }
    // Runs what once the editor waits at its prompt with every key taken.
    static void WhenIdle(std::function<void()> what, int tries = 500) {
        const InputStatusBlock* block = InputStatusBlockGet();
        if ((block && block->keyRead == block->keyWrite && !CommandEditorBusy()) || tries == 0) {
            QCoreApplication::processEvents();
            what();
            return;
        }
        QTimer::singleShot(10, qApp, [what, tries] { WhenIdle(what, tries - 1); });
    }
    // Runs what once an idle pass has shown the drawing's current layer on the bar.
    static void WhenRefreshed(std::function<void()> what, int tries = 200) {
        if (LayerBlock().current.name == "0" || tries == 0) {
            what();
            return;
        }
        QTimer::singleShot(10, qApp, [what, tries] { WhenRefreshed(what, tries - 1); });
    }
    // A click in the open list at x of the row.
    static void ListClick(QComboBox* combo, int row, int x) {
        QCoreApplication::processEvents();
        const QRect r = combo->view()->visualRect(combo->model()->index(row, 0));
        QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, r.top() + 8));
    }
    static void ListKey(QComboBox* combo, Qt::Key key) {
        QTest::keyClick(combo->view(), key);
        QCoreApplication::processEvents();
    }
    static int LayerNumber(const char* name) {
        LegacyTableEntry entry{};
        return TableLookupByNameInTables(LegacyTableHandleOf(kLegacyTableLayer), name, &entry);
    }
    static int LayerFlags(const char* name) {
        LegacyTableEntry entry{};
        return TableLookupByNameInTables(LegacyTableHandleOf(kLegacyTableLayer), name, &entry) >= 0 ? entry.flags
                                                                                                   : -1;
    }
    static int RowOf(const char* name) {
        const auto& entries = LayerBlock().entries;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(PropertiesBarSessionTest, TogglesPicksAndUndoOfTheLayerListAndTheLinetypeList) {
    const std::string plan = LayeredDrawing();
    StartWithBars();
    struct Seen {
        std::string faceName;
        int swatchFrame = 0, swatchCorners = 0, swatchInside = 0;
        int listed = 0;
        int bFrozen = -1, cLocked = -1;        // after Enter
        int bFrozenUndone = -1, cLockedUndone = -1;
        int escapeB = -1, escapeC = -1;        // after toggles and Escape
        int cLockedAgain = -1;
        int currentIsA = 0;
        int linetypeFirst = -1, linetypeSecond = -1;
        int dashedCurrent = 0;
        int sampleGaps = 0;
    };
    static Seen seen;
    seen = Seen{};
    static SessionView* view = nullptr;
    view = view_;
    static int probed = 0;
    probed = 0;
    // Step 3: the dashed linetype picked from the linetype list, then END.
    static const std::function<void()> pickLinetype = [] {
        auto* lt = ControlIn<LinetypeCombo>("Properties");
        if (!lt) return;
        lt->showPopup();
        const auto& entries = LinetypeBlock().entries;
        if (entries.size() >= 2) {
            seen.linetypeFirst = entries[0].number;
            seen.linetypeSecond = entries[1].number;
        }
        int row = -1;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].text == "DASHED") row = static_cast<int>(i);
        if (row >= 0) {
            // The dashed sample has gaps along the line while the list is open.
            QCoreApplication::processEvents();
            const QRect r = lt->view()->visualRect(lt->model()->index(row, 0));
            const QImage image = lt->view()->viewport()->grab().toImage();
            const int y = r.top() + r.height() / 2;
            bool inked = false;
            for (int x = kLinetypeSampleLeft; x < kLinetypeSampleRight; ++x) {
                const bool ink = QColor(image.pixel(x, y)) == QColor(Qt::black);
                if (inked && !ink) ++seen.sampleGaps;
                inked = ink;
            }
            ListClick(lt, row, 100);
        }
        seen.dashedCurrent = LinetypeBlock().filling == 0 && row >= 0 &&
                             CurrentLinetypeNumber() == LinetypeBlock().entries[row].number;
        Type(view, "END\n");
        CloseSoon();
    };
    // Step 2: toggles discarded by Escape, C's lock applied again, A picked, a line drawn on it.
    static const std::function<void()> secondRound = [] {
        auto* combo = ControlIn<LayerCombo>("Properties");
        if (!combo) return;
        combo->showPopup();
        ListClick(combo, RowOf("B"), kLayerIconX[1] + 8);
        ListClick(combo, RowOf("C"), kLayerIconX[0] + 8);
        ListKey(combo, Qt::Key_Escape);
        seen.escapeB = LayerFlags("B") & kLayerFlagFrozen;
        seen.escapeC = LayerFlags("C") & kLayerFlagLocked;
        combo->showPopup();
        ListClick(combo, RowOf("C"), kLayerIconX[0] + 8);
        ListKey(combo, Qt::Key_Return);
        seen.cLockedAgain = (LayerFlags("C") & kLayerFlagLocked) ? 1 : 0;
        combo->showPopup();
        ListClick(combo, RowOf("A"), 120);  // the name: A becomes current and the list closes
        seen.currentIsA = CurrentLayerNumber() == LayerNumber("A");
        Type(view, "LINE\n1,1\n5,5\n\nSTATUS\n");
    };
    // Step 1: the face, then B's freeze and C's lock applied with Enter, then UNDO 1.
    static const std::function<void()> firstRound = [] {
        auto* combo = ControlIn<LayerCombo>("Properties");
        if (!combo) return;
        seen.faceName = LayerBlock().current.name;
        const QImage face = combo->grab().toImage();
        // The swatch: its black frame, its grey corners and layer 0's colour 7 inside, left of the name.
        for (int y = 0; y < face.height(); ++y)
            for (int x = 60; x < 90 && x < face.width(); ++x) {
                const QColor c(face.pixel(x, y));
                if (c == QColor(Qt::black)) ++seen.swatchFrame;
                if (c == QColor(80, 80, 80)) ++seen.swatchCorners;
                if (c == PaletteColour(7)) ++seen.swatchInside;
            }
        combo->showPopup();
        seen.listed = static_cast<int>(LayerBlock().entries.size());
        ListClick(combo, RowOf("B"), kLayerIconX[1] + 8);
        ListClick(combo, RowOf("C"), kLayerIconX[0] + 8);
        ListKey(combo, Qt::Key_Return);
        seen.bFrozen = (LayerFlags("B") & kLayerFlagFrozen) ? 1 : 0;
        seen.cLocked = (LayerFlags("C") & kLayerFlagLocked) ? 1 : 0;
        Type(view, "UNDO\n1\nSTATUS\n");
    };
    Probe(kCmdStatus, [](const char*) {
        if (probed == 0) {
            // The bar follows the drawing on an idle pass at the prompt.
            Later([] { WhenIdle([] { WhenRefreshed(firstRound); }); });
        } else if (probed == 1) {
            seen.bFrozenUndone = (LayerFlags("B") & kLayerFlagFrozen) ? 1 : 0;
            seen.cLockedUndone = (LayerFlags("C") & kLayerFlagLocked) ? 1 : 0;
            Later([] { WhenIdle(secondRound); });
        } else if (probed == 2) {
            Later([] { WhenIdle(pickLinetype); });
        }
        ++probed;
        return kCommandDone;
    });
    WhenBarsUp([] { Type(view, "STATUS\n"); });
    const int status = RunHosted(plan);
    StopWithBars();
    EXPECT_EQ(0, status) << Output();
    EXPECT_EQ("0", seen.faceName);
    EXPECT_GT(seen.swatchFrame, 0) << "the swatch's frame on the bar's face";
    EXPECT_EQ(4, seen.swatchCorners) << "the swatch's four grey corners";
    EXPECT_GT(seen.swatchInside, 0) << "colour 7 inside the swatch";
    EXPECT_EQ(4, seen.listed) << "0, A, B and C";
    EXPECT_EQ(1, seen.bFrozen);
    EXPECT_EQ(1, seen.cLocked);
    EXPECT_EQ(0, seen.bFrozenUndone) << "one undo step takes both back";
    EXPECT_EQ(0, seen.cLockedUndone);
    EXPECT_EQ(0, seen.escapeB) << "Escape discards the toggles";
    EXPECT_EQ(0, seen.escapeC);
    EXPECT_EQ(1, seen.cLockedAgain);
    EXPECT_EQ(1, seen.currentIsA);
    EXPECT_EQ(kLinetypeByLayer, seen.linetypeFirst);
    EXPECT_EQ(kLinetypeByBlock, seen.linetypeSecond);
    EXPECT_GE(seen.sampleGaps, 3) << "the dashed sample is drawn with its gaps";
    EXPECT_EQ(1, seen.dashedCurrent);

    // The reopened drawing: the line on A, A and DASHED current, C locked, B thawed.
    static int lineLayer = -1;
    static int currentLayer = -1, currentLinetype = -1, dashedNumber = -2, aNumber = -3, cFlags = 0, bFlags = -1;
    lineLayer = -1;
    SessionLoopReset();
    Probe(kCmdStatus, [](const char*) {
        EntityReaderRewind();
        while (EntityReadNext() == 0)
            if (EntityRecord().TypeCode == kTypeCodeLine) lineLayer = EntityRecord().LayerIndex;
        currentLayer = CurrentLayerNumber();
        currentLinetype = CurrentLinetypeNumber();
        LegacyTableEntry entry{};
        dashedNumber = TableLookupByNameInTables(LegacyTableHandleOf(kLegacyTableLinetype), "DASHED", &entry);
        aNumber = LayerNumber("A");
        cFlags = LayerFlags("C");
        bFlags = LayerFlags("B");
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "probe"))) << Output();
    EXPECT_EQ(aNumber, lineLayer);
    EXPECT_EQ(aNumber, currentLayer);
    EXPECT_EQ(dashedNumber, currentLinetype);
    EXPECT_TRUE(cFlags & kLayerFlagLocked);
    EXPECT_FALSE(bFlags & kLayerFlagFrozen);
}

}  // namespace window_session_test
}  // namespace drafter

namespace drafter {
namespace window_session_test {

// COPYLINK on the window host with the object server started: a named drawing's view goes to the window's
// clipboard as a link (OwnerLink, the picture, the bitmap, ObjectLink, both links naming a view saved
// automatically), an unnamed drawing's as the picture and bitmap only; the view saved for the link is in
// the drawing END saved.
TEST_F(WindowSessionTest, CopyLinkPutsTheCurrentViewOnTheClipboard) {
    // The program's start-up of the server and the clipboard; what it replaces comes back at the end.
    const SessionCommandRefresh oldRefresh = SessionCommandRefreshSet(nullptr);
    const DrawingSaveNotices oldNotices = DrawingSaveNoticesSet(DrawingSaveNotices{});
    const CopyLinkFn oldCopyLink = CopyLinkHookSet(nullptr);
    const ClipboardServices oldClipboard = ClipboardServicesSet(ClipboardServices{});
    const MessageBoxHook oldBox = MessageBoxSetHook(nullptr);
    const OutputClipboardFn oldOutput = OutputClipboardSet(nullptr);
    const PlotProgressServices oldPlot = PlotProgressServicesSet(PlotProgressServices{});
    ObjectServerReset();
    ASSERT_EQ(1, DdeServerInit());
    ObjectServerInstall();
    ServerFormatsInstall();
    ASSERT_EQ(1, OleServerStart(nullptr, 0));
    CommandTextQtInstall();
    struct Piece {
        std::string format;
        std::string bytes;
    };
    static std::vector<Piece> seen;
    Probe(kCmdStatus, [](const char*) {
        seen.clear();
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (!mime) return kCommandDone;
        for (const QString& format : mime->formats()) {
            const QByteArray bytes = mime->data(format);
            seen.push_back(Piece{format.toStdString(), std::string(bytes.constData(), bytes.size())});
        }
        return kCommandDone;
    });
    struct Case {
        const char* name;
        std::string drawing;
        std::vector<std::string> formats;
    };
    const std::string own = kOleFormatNames[kOleFormatOwnerLink];
    const std::string obj = kOleFormatNames[kOleFormatObjectLink];
    const Case cases[] = {
        {"named", MakeDrawing("linked"), {own, "image/svg+xml", "image/png", obj}},
        {"unnamed", "", {"image/svg+xml", "image/png"}},
    };
    std::string viewName;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->clear();
        SessionLoopReset();
        StartHost();
        Type(view_, "CIRCLE\n6,4\n3\nCOPYLINK\nSTATUS\nEND\n");
        CloseLater();
        const int status = RunHosted(c.drawing);
        StopHost();
        EXPECT_EQ(0, status) << Output();
        std::vector<std::string> formats;
        for (const Piece& piece : seen) formats.push_back(piece.format);
        // The window system may add types of its own after ours.
        ASSERT_GE(formats.size(), c.formats.size()) << Output();
        formats.resize(c.formats.size());
        EXPECT_EQ(c.formats, formats);
        EXPECT_EQ(0u, seen[formats[0] == own ? 1 : 0].bytes.find("<?xml"));
        if (formats[0] != own) continue;
        // Both links: the class, the drawing, the view, each ended, and an empty text last.
        const std::string& link = seen[0].bytes;
        EXPECT_EQ(link, seen[3].bytes);
        ASSERT_EQ(0u, link.find(std::string("Drafter.Drawing\0", 16)));
        ASSERT_EQ(std::string("\0\0", 2), link.substr(link.size() - 2));
        const std::size_t documentEnd = link.find('\0', 16);
        EXPECT_NE(std::string::npos, link.substr(16, documentEnd - 16).find("linked"));
        viewName = link.substr(documentEnd + 1, link.size() - 2 - (documentEnd + 1));
        EXPECT_FALSE(viewName.empty());
    }
    ObjectServerReset();
    DdeServerStop();
    SessionCommandRefreshSet(oldRefresh);
    DrawingSaveNoticesSet(oldNotices);
    CopyLinkHookSet(oldCopyLink);
    ClipboardServicesSet(oldClipboard);
    MessageBoxSetHook(oldBox);
    OutputClipboardSet(oldOutput);
    PlotProgressServicesSet(oldPlot);
    // The automatic view went with the drawing END saved.
    ASSERT_FALSE(viewName.empty());
    SessionLoopReset();
    static std::string wanted;
    static int restored = -1;
    wanted = viewName;
    Probe(kCmdStatus, [](const char*) {
        restored = NamedViewRestoreByName(wanted.c_str());
        return kCommandDone;
    });
    EXPECT_EQ(0, Run(cases[0].drawing, Script("STATUS\nQUIT\n", "probe")));
    EXPECT_EQ(1, restored) << viewName;
}

}  // namespace window_session_test
}  // namespace drafter
