// The tool windows on Qt's offscreen platform: the small-caption window's caption height, painting, press
// loops, system menu and moving; the main frame's grid of dock bars; dock bar insertion; tool panel holders
// docked and floating, hidden and shown again, made from a menu's tool bars; and a panel's click reaching
// the frame's command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>
#include <vector>

#include "app/frame_commands.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_files.h"
#include "app/menus/menu_set.h"
#include "ui/frame/main_frame.h"
#include "ui/framework/dock_bar_qt.h"
#include "ui/framework/paint_utils.h"
#include "ui/framework/small_caption_qt.h"
#include "ui/framework/tool_panel_qt.h"

namespace drafter {
namespace tool_windows_test {

// A small-caption window that records its system commands instead of carrying them out.
class RecordingCaptionWindow : public SmallCaptionWindow {
public:
    explicit RecordingCaptionWindow(std::uint32_t style) : SmallCaptionWindow(nullptr, style) {
        setWindowTitle(QStringLiteral("Tools"));
        resize(160, 90);
    }
    int SysCommand(std::uint32_t command) override {
        commands.push_back(command);
        return 1;
    }
    // The centre of a window-coordinate rectangle of the caption's geometry.
    QPoint CentreOf(int (*get)(const SmallCaptionGeometry&, RectI*)) const {
        RectI r;
        (void)get(Geometry(), &r);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    std::vector<std::uint32_t> commands;
};

constexpr std::uint32_t kBoxes = kStyleSysMenu | kStyleMinimizeBox | kStyleMaximizeBox | kStyleThickFrame;

TEST(SmallCaptionWindowQt, CaptionHeightIsAPropertyAndTheSetterStoresTheRequestLessOne) {
    RecordingCaptionWindow window(kCaptionHorizontal | kBoxes | kStyleDialogFrame);
    EXPECT_EQ(SmallCaptionCreateHeight(SmallCaptionWindow::Metrics().captionHeight), window.CaptionHeight());
    EXPECT_EQ(0u, window.Style() & kStyleDialogFrame);
    (void)window.winId();
    EXPECT_EQ(window.CaptionHeight(), SmallCaptionHeight(&window));
    EXPECT_EQ(0, window.SmallCaptionHeightSet(0));
    EXPECT_EQ(1, window.SmallCaptionHeightSet(14));
    EXPECT_EQ(13, window.CaptionHeight());
    EXPECT_EQ(13, SmallCaptionHeight(&window));
    // The content sits in the client area: below the caption and inside the frame.
    const RectI client = window.ClientRect();
    EXPECT_EQ(13 + SmallCaptionWindow::Metrics().frameY, client.top);
    EXPECT_EQ(client.top, window.contentsMargins().top());
}

// The caption's pixels: the text area in the caption colour, the box light grey, the title's text drawn in
// the caption text colour also when it runs upwards down the left side.
TEST(SmallCaptionWindowQt, TheCaptionPaintsItsAreaBoxAndTitleAcrossOrDown) {
    for (const std::uint32_t side : {kCaptionHorizontal, kCaptionVertical}) {
        SCOPED_TRACE(side == kCaptionVertical ? "vertical" : "horizontal");
        RecordingCaptionWindow window(side | kBoxes);
        window.resize(side == kCaptionVertical ? 90 : 220, side == kCaptionVertical ? 220 : 90);
        (void)window.SmallCaptionHeightSet(19);  // 18: room for the title
        window.setWindowTitle(QStringLiteral("WWWW"));
        const QImage image = window.grab().toImage();
        const SmallCaptionGeometry g = window.Geometry();
        RectI caption, box;
        ASSERT_EQ(1, CaptionRectGet(g, &caption));
        ASSERT_EQ(1, SysMenuBoxRectGet(g, &box));
        EXPECT_EQ(QColor(0xC0, 0xC0, 0xC0), QColor(image.pixel(box.left + 1, box.top + 1)));
        const RectI area = CaptionTextArea(g, caption);
        const QColor text = window.palette().color(QPalette::Inactive, QPalette::HighlightedText);
        int textPixels = 0, outside = 0;
        for (int x = area.left; x < area.right; ++x)
            for (int y = area.top; y < area.bottom; ++y)
                if (QColor(image.pixel(x, y)) == text) ++textPixels;
        // Nothing of the caption outside the strip: the client area is the window's colour.
        const RectI client = window.ClientRect();
        for (int x = client.left; x < client.right; ++x)
            if (QColor(image.pixel(x, client.top + 2)) == text) ++outside;
        EXPECT_GT(textPixels, 10);
        EXPECT_EQ(0, outside);
        if (side == kCaptionVertical)
            EXPECT_EQ(caption.left + window.CaptionHeight(), caption.right);
        else
            EXPECT_EQ(caption.top + window.CaptionHeight(), caption.bottom);
    }
}

TEST(SmallCaptionWindowQt, APressCountsOnlyWhenReleasedInside) {
    struct Case {
        const char* what;
        std::uint32_t style;
        int (*get)(const SmallCaptionGeometry&, RectI*);
        std::uint32_t command;
    };
    const Case cases[] = {
        {"close box", kCaptionHorizontal | kBoxes | kCaptionCloseBox, &SysMenuBoxRectGet, kSysCommandClose},
        {"minimise", kCaptionHorizontal | kBoxes, &MinimizeBoxRectGet, kSysCommandMinimize},
        {"maximise", kCaptionVertical | kBoxes, &MaximizeBoxRectGet, kSysCommandMaximize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingCaptionWindow window(c.style);
        window.show();
        const QPoint at = window.CentreOf(c.get);
        // Pressed, dragged off and released outside: nothing.
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseMove(&window, QPoint(80, 60));
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(80, 60));
        EXPECT_TRUE(window.commands.empty());
        // Dragged off and back: the command.
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseMove(&window, QPoint(80, 60));
        QTest::mouseMove(&window, at);
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(std::vector<std::uint32_t>{c.command}, window.commands);
        EXPECT_EQ(0, window.SystemMenuOpenCount());
    }
}

TEST(SmallCaptionWindowQt, TwoClicksOnTheBoxOpenItsMenuOnceAndTheCaptionMovesTheWindow) {
    RecordingCaptionWindow window(kCaptionHorizontal | kBoxes | kStyleCaption);
    window.move(100, 100);
    window.show();
    const QPoint box = window.CentreOf(&SysMenuBoxRectGet);
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(1, window.SystemMenuOpenCount());
    EXPECT_EQ(1, window.SysMenuLatch());
    ASSERT_NE(nullptr, window.SystemMenu());
    // The menu's entries by the window's state: a normal window sizes, minimises and maximises; Move stays
    // grey, as a small caption has no dialog-frame bit (its caption moves it).
    for (QAction* action : window.SystemMenu()->actions()) {
        const std::uint32_t command = action->data().toUInt();
        EXPECT_EQ(command != kSysCommandRestore && command != kSysCommandMove, action->isEnabled())
            << action->text().toStdString();
    }
    // The click that closes the menu falls on the box: it opens nothing and clears the latch.
    window.SystemMenu()->hide();
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(1, window.SystemMenuOpenCount());
    EXPECT_EQ(0, window.SysMenuLatch());
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(2, window.SystemMenuOpenCount());
    window.SystemMenu()->hide();
    // Anything but the box clears the latch: the next click on the box opens the menu again.
    const QPoint caption(80, box.y());
    QTest::mouseMove(&window, caption);
    EXPECT_EQ(0, window.SysMenuLatch());
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, box);
    EXPECT_EQ(3, window.SystemMenuOpenCount());
    window.SystemMenu()->hide();
    // Dragging the caption moves the window by the pointer's way.
    const QPoint before = window.pos();
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, caption);
    QTest::mouseMove(&window, caption + QPoint(30, 20));
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, caption + QPoint(30, 20));
    EXPECT_EQ(before + QPoint(30, 20), window.pos());
    EXPECT_TRUE(window.commands.empty());
}

TEST(SmallCaptionWindowQt, WithoutACaptionBitTheTopIsPlainClientArea) {
    RecordingCaptionWindow window(kBoxes);
    window.show();
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    EXPECT_EQ(0, window.SystemMenuOpenCount());
    EXPECT_EQ(0, window.contentsMargins().top() - SmallCaptionWindow::Metrics().frameY);
    RectI r;
    EXPECT_EQ(0, window.GetCaptionRect(&r));
    EXPECT_EQ(RectI{}, r);
}

// ---- Dock bars and holders in the main frame -----------------------------------------------------------------

// A dockable window of a fixed size.
class FixedWindow : public DockableToolWindow {
public:
    FixedWindow(int w, int h) : w_(w), h_(h) {}
    void FixedSizeFor(std::uint32_t, int* width, int* height) const override {
        *width = w_;
        *height = h_;
    }
    int w_, h_;
};

class ToolWindowsFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new MainFrame;
        AppMainFrameSet(frame_);
        frame_->resize(640, 480);
        frame_->show();
        QCoreApplication::processEvents();
        InputEventsClear();
    }
    void TearDown() override {
        holders_.clear();
        AppMainFrameSet(nullptr);
        delete frame_;
        InputEventsClear();
    }
    ToolPanelHolder* Holder(const char* name, int kind, int first = 0, int second = 0) {
        auto holder = std::make_unique<ToolPanelHolder>();
        (void)ToolPanelHolderCreateRecord(holder.get(), name, first, second, 0, kind, 1);
        for (std::uint32_t id : {700u, 701u, 702u})
            ToolPanelRecordItemAdd(holder->record.get(), ToolButtonItemMake(id, name, 0));
        holders_.push_back(std::move(holder));
        return holders_.back().get();
    }
    QRect Inside() const { return frame_->DocumentArea()->geometry(); }
    MainFrame* frame_ = nullptr;
    std::vector<std::unique_ptr<ToolPanelHolder>> holders_;
};

TEST_F(ToolWindowsFrameTest, TheFramesGridPutsTheBarsRoundTheDocumentArea) {
    const QSize centre = frame_->centralWidget()->size();
    EXPECT_EQ(QRect(QPoint(0, 0), centre), Inside());  // empty bars take no room
    FixedWindow top(100, 30), bottom(kDockFullLength, 20), left(40, 50), right(25, 60);
    ASSERT_EQ(1, DockBarInsert(frame_->MainFrameDockBar(kDockSideTop), &top, nullptr, 0, 0));
    ASSERT_EQ(1, DockBarInsert(frame_->MainFrameDockBar(kDockSideBottom), &bottom, nullptr, 0, 0));
    ASSERT_EQ(1, DockBarInsert(frame_->MainFrameDockBar(kDockSideLeft), &left, nullptr, 0, 0));
    ASSERT_EQ(1, DockBarInsert(frame_->MainFrameDockBar(kDockSideRight), &right, nullptr, 0, 0));
    // From -1: top -1 + 29 + 1, bottom 0 + 19, left -1 + 39 + 1, right 0 + 24.
    EXPECT_EQ(QRect(39, 29, centre.width() - 39 - 24, centre.height() - 29 - 19), Inside());
    EXPECT_EQ(QRect(0, 0, centre.width(), 29), frame_->MainFrameDockBar(kDockSideTop)->geometry());
    EXPECT_EQ(QRect(0, 29, 39, centre.height() - 48), frame_->MainFrameDockBar(kDockSideLeft)->geometry());
    EXPECT_EQ(QRect(centre.width() - 24, 29, 24, centre.height() - 48),
              frame_->MainFrameDockBar(kDockSideRight)->geometry());
    // The full-width window of the bottom bar is the bar's width + 2, from -1.
    EXPECT_EQ(QRect(-1, 0, centre.width() + 2, 20), bottom.geometry());
    EXPECT_EQ(1, top.docked);
    EXPECT_EQ(kDockSideTop, top.dockWord);
    // Again into the bar it is in, without a rectangle: refused, nothing changes.
    const std::vector<DockBarWindow*> entries = frame_->MainFrameDockBar(kDockSideTop)->Model().entries;
    EXPECT_EQ(0, DockBarInsert(frame_->MainFrameDockBar(kDockSideTop), &top, nullptr, 1, 0));
    EXPECT_EQ(entries, frame_->MainFrameDockBar(kDockSideTop)->Model().entries);
    // With a rectangle it moves within the bar: one entry still.
    const RectI drop{300, 0, 400, 30};
    EXPECT_EQ(1, DockBarInsert(frame_->MainFrameDockBar(kDockSideTop), &top, &drop, 0, 0));
    EXPECT_EQ(entries, frame_->MainFrameDockBar(kDockSideTop)->Model().entries);
    EXPECT_EQ(300, top.x());
    // A window that goes leaves its bar, and the grid closes up.
    top.setParent(nullptr);
    (void)DockBarRemoveBar(&frame_->MainFrameDockBar(kDockSideTop)->Model(), &top, -1);
    frame_->MainFrameRecalcLayout();
    EXPECT_EQ(0, Inside().top());
    // The fixed windows are the test's: out of the bars before the frame goes.
    for (QWidget* w : std::vector<QWidget*>{&bottom, &left, &right}) {
        (void)DockBarRemoveBar(&static_cast<DockBar*>(w->parentWidget())->Model(), static_cast<FixedWindow*>(w), -1);
        w->setParent(nullptr);
    }
}

TEST_F(ToolWindowsFrameTest, AHolderDocksHidesKeepingItsPlaceAndShowsThereAgain) {
    ToolPanelHolder* first = Holder("First", kToolPanelTop);
    ToolPanelHolder* second = Holder("Second", kToolPanelTop);
    ASSERT_EQ(1, ToolPanelHolderShow(first, 1, 1, nullptr));
    ASSERT_EQ(1, ToolPanelHolderShow(second, 1, 1, nullptr));
    DockBar* top = frame_->MainFrameDockBar(kDockSideTop);
    ASSERT_NE(nullptr, first->panel);
    ASSERT_NE(nullptr, second->panel);
    EXPECT_EQ(top, first->frame->parentWidget());
    EXPECT_EQ(nullptr, first->panel->FloatingFrame());
    EXPECT_EQ(1, first->panel->Core().laidOut);
    EXPECT_EQ(1, first->panel->Core().rows);  // docked at the top: one row
    // Both in the first row, the second after the first.
    EXPECT_EQ(first->frame->y(), second->frame->y());
    EXPECT_EQ(first->frame->geometry().right(), second->frame->x());
    EXPECT_GT(Inside().top(), 0);

    // Hidden: the place (column 0, row 0) kept, the frame and panel gone; the second keeps its place (a window
    // right of the running x is left where it is).
    ASSERT_EQ(1, ToolPanelHolderShow(first, 0, 0, nullptr));
    EXPECT_EQ(nullptr, first->panel);
    EXPECT_EQ(nullptr, first->frame);
    EXPECT_EQ(0, first->record->placement[0]);
    EXPECT_EQ(0, first->record->placement[1]);
    const int secondX = second->frame->x();
    frame_->MainFrameRecalcLayout();
    EXPECT_EQ(secondX, second->frame->x());
    EXPECT_EQ(3u, top->Model().entries.size());
    // Shown again: at the kept place? (0, 0) is "no place", so it goes to the row's end.
    ASSERT_EQ(1, ToolPanelHolderShow(first, 1, 1, nullptr));
    EXPECT_EQ(second->frame->geometry().right(), first->frame->x());
    // Hidden from the second column, shown again there: before nothing, at the row's end still.
    ASSERT_EQ(1, ToolPanelHolderShow(first, 0, 0, nullptr));
    EXPECT_EQ(1, first->record->placement[0]);
    ASSERT_EQ(1, ToolPanelHolderShow(first, 1, 1, nullptr));
    EXPECT_EQ(second->frame->geometry().right(), first->frame->x());
    // A holder that goes takes its windows out of the bar.
    holders_.erase(holders_.begin());
    EXPECT_EQ(3u, top->Model().entries.size());  // the leading null, the second, the row's end
}

TEST_F(ToolWindowsFrameTest, AFloatingHolderIsASmallCaptionToolWindowOfTheFrame) {
    ToolPanelHolder* floating = Holder("Float", kToolPanelFloating, 30, 40);
    ASSERT_EQ(1, ToolPanelHolderShow(floating, 1, 1, nullptr));
    SmallCaptionWindow* window = ToolPanelHolderFloating(floating);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(window, floating->panel->FloatingFrame());
    EXPECT_EQ(QPoint(30, 40), window->pos());
    ASSERT_EQ(1u, frame_->ToolWindows().size());
    EXPECT_EQ(window, frame_->ToolWindows()[0].window.data());
    // The panel sits in the client area and the window is sized round it.
    EXPECT_TRUE(window->rect().contains(floating->frame->geometry()));
    // A click on its box hides the bar (the floating frame's box is a hide box, not a system menu).
    RectI box;
    (void)SysMenuBoxRectGet(window->Geometry(), &box);
    const QPoint at((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    const QPointer<SmallCaptionWindow> clicked(window);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    if (clicked) {
        EXPECT_EQ(0, clicked->SystemMenuOpenCount());
    }
    // The hide comes after the click: it takes the window away with the panel.
    QCoreApplication::processEvents();
    EXPECT_TRUE(clicked.isNull());
    EXPECT_EQ(nullptr, floating->panel);
    EXPECT_TRUE(frame_->ToolWindows().empty());
    ASSERT_EQ(1, ToolPanelHolderShow(floating, 1, 1, nullptr));
    window = ToolPanelHolderFloating(floating);
    ASSERT_NE(nullptr, window);
    // Hidden: its place and rows kept, the window out of the frame's tool windows.
    window->move(50, 60);
    ASSERT_EQ(1, ToolPanelHolderShow(floating, 0, 0, nullptr));
    EXPECT_EQ(50, floating->record->placement[0]);
    EXPECT_EQ(60, floating->record->placement[1]);
    EXPECT_GE(floating->record->placement[2], 1);
    EXPECT_TRUE(frame_->ToolWindows().empty());
    EXPECT_EQ(nullptr, ToolPanelHolderFloating(floating));
}

TEST_F(ToolWindowsFrameTest, APanelClickSendsItsButtonsCommandOnlyOnARelease) {
    ToolPanelHolder* holder = Holder("Click", kToolPanelTop);
    ASSERT_EQ(1, ToolPanelHolderShow(holder, 1, 1, nullptr));
    ToolPanel* panel = holder->panel;
    struct Find : ToolLayoutVisitor {
        Find() : ToolLayoutVisitor(0) {}
        int ItemPlaced(const ToolPlacement& p) override {
            centres.push_back(QPoint((p.left + p.right) / 2, (p.top + p.bottom) / 2));
            return 1;
        }
        std::vector<QPoint> centres;
    } find;
    ToolPanelLayout(panel->Core(), find, panel->Host().LayoutLength(panel->Core()));
    ASSERT_EQ(3u, find.centres.size());
    int index = -5;
    ASSERT_EQ(1, panel->ToolPanelHitTest(find.centres[1], &index));
    EXPECT_EQ(1, index);
    // Pressed on the second button, released over the third: no command.
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, find.centres[1]);
    EXPECT_EQ(1, panel->PressedItem());
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, find.centres[2]);
    EXPECT_EQ(-1, panel->PressedItem());
    EXPECT_EQ(0, InputEventCount());
    // Released over it: the frame's command of its id (a pick: no session document).
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, find.centres[1]);
    ASSERT_EQ(1, InputEventCount());
    InputEvent event;
    ASSERT_EQ(1, InputEventTake(&event));
    EXPECT_EQ(kEventMenuPick, event.code);
    EXPECT_EQ(701, event.a);
    // The panel's picture: three buttons, each with its name's first letter.
    const QImage image = panel->grab().toImage();
    const QColor letter = panel->palette().color(QPalette::ButtonText);
    for (const QPoint& centre : find.centres) {
        int count = 0;
        for (int dx = -6; dx <= 6; ++dx)
            for (int dy = -6; dy <= 6; ++dy)
                if (QColor(image.pixel(centre + QPoint(dx, dy))) == letter) ++count;
        EXPECT_GT(count, 0) << centre.x();
    }
}

// A menu's tool bars through the window host's hook: a floating bar (the bar line's third number) floats,
// the other docks at the top; loading the menu again replaces the panels instead of adding to them.
TEST_F(ToolWindowsFrameTest, AMenusToolBarsBecomeHoldersOnTheirSectionsDockedOrFloating) {
    char pattern[] = "/tmp/tool_windows_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    std::ofstream(dir + "/bars.dfm") << "group = BARS\n:: toolbars\n"
                                        "bar ^DOCKED^ [Docked] 1 1 0\n"
                                        "button ^ID_A^ [Apple] [Apple tip] [A] ^C^CLINE\n"
                                        "space\n"
                                        "button ^ID_B^ [Banana] [Banana tip] [B] ^C^CCIRCLE\n"
                                        "bar ^FLOATS^ [Floats] 1 1 1\n"
                                        "button ^ID_C^ [Cherry] [Cherry tip] [C] ^C^CARC\n";
    const MenuWindowHooks saved = MenuWindowHooksSet(MenuWindowHooks{});
    MenuWindowHooks hooks = saved;
    hooks.toolBarShow = &ToolBarHolderShow;
    (void)MenuWindowHooksSet(hooks);
    DockBar* top = frame_->MainFrameDockBar(kDockSideTop);
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        MenuSetClear(&MenuSetOfSession());
        MenuDocument* document = MenuDocumentOpen(&MenuSetOfSession(), (dir + "/bars").c_str());
        ASSERT_NE(nullptr, document);
        ASSERT_EQ(2u, document->toolBarSections.size());
        auto* docked = static_cast<ToolBarSection*>(document->toolBarSections[0]->section.get());
        auto* floats = static_cast<ToolBarSection*>(document->toolBarSections[1]->section.get());
        auto* dockedHolder = static_cast<ToolPanelHolder*>(docked->window);
        auto* floatingHolder = static_cast<ToolPanelHolder*>(floats->window);
        ASSERT_NE(nullptr, dockedHolder);
        ASSERT_NE(nullptr, floatingHolder);
        EXPECT_EQ(kToolPanelTop, dockedHolder->record->kind);
        EXPECT_EQ(kToolPanelFloating, floatingHolder->record->kind);
        // The docked bar: two buttons and the space between, named by their items; alone in the top bar.
        ASSERT_EQ(3, WindowItemCount(dockedHolder->record.get()));
        EXPECT_EQ("Apple", PanelItemAt(dockedHolder->record.get(), 0)->name);
        EXPECT_TRUE(ToolItemIsSeparator(PanelItemAt(dockedHolder->record.get(), 1)));
        EXPECT_EQ(top, dockedHolder->frame->parentWidget());
        EXPECT_EQ(3u, top->Model().entries.size());
        // The floating one is a tool window of the frame.
        ASSERT_NE(nullptr, ToolPanelHolderFloating(floatingHolder));
        EXPECT_EQ(1u, frame_->ToolWindows().size());
        // The button's command is the loaded bar's current one.
        const ToolBarModel* model = ToolBarModelOf(docked);
        ASSERT_NE(nullptr, model);
        EXPECT_EQ(model->buttons.back().id, ToolPanelHolderCommandId(dockedHolder, 2));
        EXPECT_EQ(0u, ToolPanelHolderCommandId(dockedHolder, 1));
    }
    // Restored as its record says: hidden, then shown again.
    MenuDocument* document = MenuSetOfSession().documents.begin()->second.get();
    auto* docked = static_cast<ToolBarSection*>(document->toolBarSections[0]->section.get());
    auto* holder = static_cast<ToolPanelHolder*>(docked->window);
    holder->record->shown = 0;
    EXPECT_EQ(1, ToolPanelHolderRestore(docked, nullptr));
    EXPECT_EQ(nullptr, holder->panel);
    EXPECT_EQ(1u, top->Model().entries.size());
    holder->record->shown = 1;
    EXPECT_EQ(1, ToolPanelHolderRestore(docked, nullptr));
    EXPECT_NE(nullptr, holder->panel);
    EXPECT_EQ(1, ToolPanelHolderRestore(nullptr, nullptr));

    (void)MenuWindowHooksSet(saved);
    ToolBarHoldersRelease();
    EXPECT_TRUE(frame_->ToolWindows().empty());
    EXPECT_EQ(1u, top->Model().entries.size());
    MenuSetClear(&MenuSetOfSession());
    std::filesystem::remove_all(dir);
}

}  // namespace tool_windows_test
}  // namespace drafter
