// Tool windows dragged on the real main frame (Qt's offscreen platform): the Draw bar dragged by its gripper
// into the view floats there; its caption dragged onto the left edge docks it upright in the left bar;
// Escape leaves it where it was; a bar saved and loaded on a fresh frame comes back on its side or at its
// rectangle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/message_table.h"
#include "app/application.h"
#include "foundation/message_file.h"
#include "platform/ini.h"
#include "ui/console/console_window_widget.h"
#include "ui/frame/main_frame.h"
#include "ui/framework/dock_bar_qt.h"
#include "ui/framework/command_text.h"
#include "ui/framework/docking_qt.h"
#include "ui/framework/panel_create_qt.h"
#include "ui/framework/small_caption_qt.h"
#include "ui/framework/tool_drag_qt.h"
#include "ui/framework/tool_panel_qt.h"

namespace drafter {
namespace tool_drag_session_test {

using Messages = testing_support::MessageTableScope;

class ToolDragFrameTest : public ::testing::Test {
protected:
    Messages messages_;
    void SetUp() override { FrameMake(); }
    void TearDown() override { FrameDrop(); }
    void FrameMake() {
        frame_ = new MainFrame;
        AppMainFrameSet(frame_);
        frame_->resize(640, 480);
        frame_->show();
        QCoreApplication::processEvents();
    }
    void FrameDrop() {
        holders_.clear();
        AppMainFrameSet(nullptr);
        delete frame_;
        frame_ = nullptr;
    }
    ToolPanelHolder* Draw() {
        auto holder = std::make_unique<ToolPanelHolder>();
        (void)ToolPanelHolderCreateRecord(holder.get(), "Draw", 0, 0, 0, kToolPanelTop, 1);
        for (std::uint32_t id : {700u, 701u, 702u})
            ToolPanelRecordItemAdd(holder->record.get(), ToolButtonItemMake(id, "Line", 0));
        EXPECT_EQ(1, ToolPanelHolderShow(holder.get(), 1, 1, nullptr));
        holders_.push_back(std::move(holder));
        return holders_.back().get();
    }
    // A mouse event at a screen point to the widget that holds the drag.
    static void Mouse(QWidget* to, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        const QPointF local = to->mapFromGlobal(global);
        QMouseEvent event(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }
    QPoint ViewCentre() const {
        const QWidget* area = frame_->DocumentArea();
        return area->mapToGlobal(area->rect().center());
    }
    MainFrame* frame_ = nullptr;
    std::vector<std::unique_ptr<ToolPanelHolder>> holders_;
};

TEST_F(ToolDragFrameTest, GripperIntoTheViewFloatsThenCaptionOntoTheLeftEdgeDocksUpright) {
    ToolPanelHolder* draw = Draw();
    DockableToolWindow* bar = draw->frame;
    DockBar* top = frame_->MainFrameDockBar(kDockSideTop);
    ASSERT_EQ(top, bar->parentWidget());
    // The gripper: left of the first button.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(2, 8));
    ASSERT_EQ(1, ToolWindowDragActive());
    const QPoint view = ViewCentre();
    Mouse(bar, QEvent::MouseMove, view, Qt::LeftButton);
    EXPECT_EQ(0, ToolWindowDragWouldDock());
    // Floating look: the floating size centred on the pointer.
    const RectI band = ToolWindowDragBand();
    EXPECT_EQ(view.x(), (band.left + band.right) / 2);
    Mouse(bar, QEvent::MouseButtonRelease, view, Qt::NoButton);
    EXPECT_EQ(0, ToolWindowDragActive());
    QCoreApplication::processEvents();

    SmallCaptionWindow* floating = ToolPanelHolderFloating(draw);
    ASSERT_NE(nullptr, floating);
    EXPECT_EQ(0, bar->docked);
    EXPECT_EQ(floating, bar->parentWidget());
    EXPECT_EQ(kToolPanelFloating, draw->panel->Host().kind);
    ASSERT_EQ(1u, frame_->ToolWindows().size());
    EXPECT_EQ((std::vector<DockBarWindow*>{nullptr}), top->Model().entries);
    EXPECT_EQ(band.left, floating->x());
    EXPECT_EQ(band.top, floating->y());

    // The caption dragged onto the left edge of the frame's client area.
    RectI caption;
    ASSERT_EQ(1, CaptionRectGet(floating->Geometry(), &caption));
    const QPoint grip((caption.left + caption.right) / 2, (caption.top + caption.bottom) / 2);
    QTest::mousePress(floating, Qt::LeftButton, Qt::NoModifier, grip);
    ASSERT_EQ(1, ToolWindowDragActive());
    const QPoint edge = frame_->centralWidget()->mapToGlobal(QPoint(4, 200));
    Mouse(floating, QEvent::MouseMove, edge, Qt::LeftButton);
    EXPECT_EQ(1, ToolWindowDragWouldDock());
    const RectI upright = ToolWindowDragBand();
    EXPECT_GT(upright.bottom - upright.top, upright.right - upright.left);
    Mouse(floating, QEvent::MouseButtonRelease, edge, Qt::NoButton);
    QCoreApplication::processEvents();

    DockBar* left = frame_->MainFrameDockBar(kDockSideLeft);
    EXPECT_EQ(left, bar->parentWidget());
    EXPECT_EQ(1, bar->docked);
    EXPECT_EQ(kDockSideLeft, bar->dockWord);
    EXPECT_EQ(kToolPanelLeft, draw->panel->Host().kind);
    EXPECT_EQ(3, draw->panel->Core().rows);  // one button a row
    EXPECT_GT(bar->height(), bar->width());
    EXPECT_TRUE(frame_->ToolWindows().empty());
    EXPECT_EQ(nullptr, ToolPanelHolderFloating(draw));
    int row = -1, column = -1;
    EXPECT_EQ(1, ControlBarDockPosition(bar, &row, &column));
    EXPECT_EQ(0, row);
    EXPECT_EQ(0, column);
    EXPECT_GT(frame_->DocumentArea()->geometry().left(), 0);
}

TEST_F(ToolDragFrameTest, EscapeMidDragLeavesTheBarWhereItWas) {
    ToolPanelHolder* draw = Draw();
    DockableToolWindow* bar = draw->frame;
    const QRect before = bar->geometry();
    const std::vector<DockBarWindow*> entries = frame_->MainFrameDockBar(kDockSideTop)->Model().entries;
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(2, 8));
    ASSERT_EQ(1, ToolWindowDragActive());
    Mouse(bar, QEvent::MouseMove, ViewCentre(), Qt::LeftButton);
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_EQ(0, ToolWindowDragActive());
    // A release afterwards is an ordinary one.
    Mouse(bar, QEvent::MouseButtonRelease, ViewCentre(), Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame_->MainFrameDockBar(kDockSideTop), bar->parentWidget());
    EXPECT_EQ(before, bar->geometry());
    EXPECT_EQ(entries, frame_->MainFrameDockBar(kDockSideTop)->Model().entries);
    EXPECT_TRUE(frame_->ToolWindows().empty());
}

TEST_F(ToolDragFrameTest, SavedAndLoadedOnAFreshFrameComesBackOnItsSideOrAtItsRectangle) {
    char pattern[] = "/tmp/tool_drag_session_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern, file = dir + "/bars.ini";
    // Docked on the left.
    ToolPanelHolder* draw = Draw();
    ASSERT_EQ(1, ControlBarDockAt(draw->frame, kDockSideLeft, nullptr));
    ASSERT_EQ(1, ControlBarStateSave(draw->frame, file.c_str(), "Bars", "Draw"));
    FrameDrop();
    FrameMake();
    draw = Draw();
    ASSERT_EQ(1, ControlBarStateLoad(draw->frame, file.c_str(), "Bars", "Draw", RectI{}, 5, kDockSideTop));
    EXPECT_EQ(frame_->MainFrameDockBar(kDockSideLeft), draw->frame->parentWidget());
    EXPECT_EQ(kToolPanelLeft, draw->panel->Host().kind);
    // Floating at a rectangle.
    ASSERT_EQ(1, ControlBarFloat(draw->frame, RectI{100, 120, 200, 160}, 5));
    SmallCaptionWindow* floating = ToolPanelHolderFloating(draw);
    ASSERT_NE(nullptr, floating);
    EXPECT_EQ(QPoint(100, 120), floating->pos());
    EXPECT_EQ((std::vector<DockBarWindow*>{nullptr}), frame_->MainFrameDockBar(kDockSideLeft)->Model().entries);
    ASSERT_EQ(1, ControlBarStateSave(draw->frame, file.c_str(), "Bars", "Draw"));
    FrameDrop();
    FrameMake();
    draw = Draw();
    ASSERT_EQ(1, ControlBarStateLoad(draw->frame, file.c_str(), "Bars", "Draw", RectI{}, 5, kDockSideTop));
    floating = ToolPanelHolderFloating(draw);
    ASSERT_NE(nullptr, floating);
    EXPECT_EQ(QPoint(100, 120), floating->pos());
    EXPECT_EQ(1u, frame_->ToolWindows().size());
    std::filesystem::remove_all(dir);
}

TEST_F(ToolDragFrameTest, RestingOverLineShowsItsTip) {
    ToolPanelHolder* draw = Draw();
    ToolPanel* panel = draw->panel;
    const std::int16_t tips = ToolTipsFlag();
    ToolTipsFlag() = 1;
    ToolTipCacheReset();
    CommandTextFrameServices services;
    services.menuText = [](int id, char* out, int size) {
        const std::string text = id == 700 ? "&Line\tL" : "";
        std::snprintf(out, static_cast<std::size_t>(size), "%s", text.c_str());
        return static_cast<int>(text.size());
    };
    const CommandTextFrameServices saved = CommandTextFrameServicesSet(services);
    // A point on the first button (command 700).
    QPoint over;
    for (int x = 0; x < panel->width() && over.isNull(); ++x) {
        int index = -1;
        if (panel->ToolPanelHitTest(QPoint(x, panel->height() / 2), &index) && index == 0)
            over = QPoint(x + 2, panel->height() / 2);
    }
    ASSERT_FALSE(over.isNull());
    Mouse(panel, QEvent::MouseMove, panel->mapToGlobal(over), Qt::NoButton);
    // Shown once the pointer rests 600 ms (waited for up to 5 s on a busy machine).
    for (int waited = 0; waited < 5000 && !(ToolTipWindow() && ToolTipWindow()->isVisible()); waited += 50)
        QTest::qWait(50);
    ASSERT_NE(nullptr, ToolTipWindow());
    EXPECT_TRUE(ToolTipWindow()->isVisible());
    EXPECT_EQ("Line", static_cast<QLabel*>(ToolTipWindow())->text().toStdString());
    // A press hides it.
    Mouse(panel, QEvent::MouseButtonPress, panel->mapToGlobal(over), Qt::LeftButton);
    EXPECT_FALSE(ToolTipWindow()->isVisible());
    Mouse(panel, QEvent::MouseButtonRelease, panel->mapToGlobal(QPoint(-50, -50)), Qt::NoButton);
    (void)CommandTextFrameServicesSet(saved);
    ToolTipsFlag() = tips;
    ToolTipCacheReset();
}

// The docked console bar on the real frame: docked at the bottom at first, its band dragged onto the top edge
// docks it on top (the console over its band); a new start finds it there, sized for the kept line count.
TEST_F(ToolDragFrameTest, ConsoleBarDraggedToTheTopDocksThereAndIsThereAfterANewStart) {
    char pattern[] = "/tmp/console_bar_session_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern, file = dir + "/drafter.ini";
    char saved[sizeof AppGet().profilePath];
    std::memcpy(saved, AppGet().profilePath, sizeof saved);
    std::snprintf(AppGet().profilePath, sizeof AppGet().profilePath, "%s", file.c_str());

    ASSERT_EQ(1, frame_->MainFrameConsoleBarCreate());
    ConsoleBarWidget* bar = frame_->ConsoleBar();
    ASSERT_NE(nullptr, bar);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame_->MainFrameDockBar(kDockSideBottom), bar->parentWidget());
    EXPECT_EQ(3, bar->Lines());
    // The band above the console (docked at the bottom) is where a drag starts.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(60, 2));
    ASSERT_EQ(1, ToolWindowDragActive());
    const QPoint edge = frame_->centralWidget()->mapToGlobal(QPoint(200, 2));
    Mouse(bar, QEvent::MouseMove, edge, Qt::LeftButton);
    EXPECT_EQ(1, ToolWindowDragWouldDock());
    Mouse(bar, QEvent::MouseButtonRelease, edge, Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame_->MainFrameDockBar(kDockSideTop), bar->parentWidget());
    EXPECT_EQ(kDockSideTop, bar->dockWord);
    EXPECT_EQ(0, bar->Console().y());  // on top: the band under the console
    EXPECT_EQ(ConsoleHeightForLines(bar->Console().Record(), 3) + 7, bar->height());

    // A new start: the kept side, and the docked line count read back (5 written meanwhile).
    FrameDrop();
    ASSERT_TRUE(IniWriteString(file.c_str(), "Console", "DockedConsoleBarLines", "5"));
    FrameMake();
    ASSERT_EQ(1, frame_->MainFrameConsoleBarCreate());
    bar = frame_->ConsoleBar();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame_->MainFrameDockBar(kDockSideTop), bar->parentWidget());
    EXPECT_EQ(5, bar->Lines());
    EXPECT_EQ(ConsoleHeightForLines(bar->Console().Record(), 5) + 7, bar->height());

    FrameDrop();
    std::memcpy(AppGet().profilePath, saved, sizeof saved);
    std::filesystem::remove_all(dir);
}

// Minimising the frame hides the floating tool windows that were shown; restoring shows exactly those.
TEST_F(ToolDragFrameTest, MinimisingHidesTheFloatingToolWindowsAndRestoringShowsThem) {
    ToolPanelHolder* draw = Draw();
    ASSERT_EQ(1, ControlBarFloat(draw->frame, RectI{100, 120, 200, 160}, 5));
    SmallCaptionWindow* floating = ToolPanelHolderFloating(draw);
    ASSERT_NE(nullptr, floating);
    floating->show();
    auto* stray = new QWidget;  // a tool window the user had hidden
    ASSERT_EQ(1, frame_->MainFrameToolWindowAdd(stray, 0));
    frame_->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    if (!(frame_->windowState() & Qt::WindowMinimized)) GTEST_SKIP() << "the platform does not minimise";
    EXPECT_FALSE(floating->isVisible());
    frame_->setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_TRUE(floating->isVisible());
    EXPECT_FALSE(stray->isVisible());
    (void)frame_->MainFrameToolWindowRemove(stray, 1);
}

// Floating, the console bar's frame shows whole lines at any height, at least one, and ignores Close.
TEST_F(ToolDragFrameTest, TheFloatingConsoleFrameSnapsToWholeLinesAndIgnoresClose) {
    ASSERT_EQ(1, frame_->MainFrameConsoleBarCreate());
    ConsoleBarWidget* bar = frame_->ConsoleBar();
    ASSERT_EQ(1, ControlBarFloat(bar, RectI{100, 100, 500, 200}, 1));
    auto* floating = dynamic_cast<SmallCaptionWindow*>(bar->parentWidget());
    ASSERT_NE(nullptr, floating);
    QCoreApplication::processEvents();
    EXPECT_EQ(0, bar->docked);
    EXPECT_EQ(QString("Command Line"), floating->windowTitle());
    const ConsoleWindow& console = bar->Console().Record();
    for (int asked : {40, 97, 150, 233}) {
        SCOPED_TRACE(asked);
        floating->resize(floating->width(), asked);
        QCoreApplication::processEvents();
        const int client = floating->contentsRect().height();
        int lines = 0;
        for (int n = 1; n < 30 && !lines; ++n)
            if (client == 2 + ConsoleHeightForLines(console, n)) lines = n;
        EXPECT_GE(lines, 1) << client;
        if (lines > 1) {
            EXPECT_LE(floating->height(), asked);
        }
    }
    EXPECT_FALSE(floating->close());
    EXPECT_TRUE(floating->isVisible());
}

}  // namespace tool_drag_session_test
}  // namespace drafter
