// The menus' tool bars on Qt's offscreen platform over two starts of the main frame: a bar floated and a bar
// hidden are so again after the frame ends and a new one loads the menu, and large buttons in the profile give
// the next start's bars 32-pixel buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/application.h"
#include "app/engine_startup.h"
#include "app/menus/menu_swaps.h"
#include "database/core/fixed_names.h"
#include "devices/bitmap_stream.h"
#include "app/menus/menu_files.h"
#include "app/menus/menu_set.h"
#include "platform/ini.h"
#include "ui/frame/main_frame.h"
#include "ui/framework/dock_bar_qt.h"
#include "ui/framework/panel_create_qt.h"
#include "ui/framework/small_caption_qt.h"
#include "ui/framework/snap_size_qt.h"
#include "ui/framework/tool_panel_qt.h"
#include "ui/framework/tool_settings.h"

namespace drafter {
namespace tool_bar_windows_test {

// A profile and a menu with two bars in a folder of their own; the window host's tool-bar hooks.
class TwoStarts : public ::testing::Test {
protected:
    // What the tests change process-wide (profile path, window hooks, tool-bar settings, button
    // geometry) is saved here before it is replaced, so TearDown can put it back for the tests
    // that follow.
    void SetUp() override {
        char pattern[] = "/tmp/tool_bar_windows_XXXXXX";
        // mkdtemp writes the folder's name over the X's, so the pattern has to be a writable array
        // and not a literal.
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        std::memcpy(savedProfile_, AppGet().profilePath, sizeof savedProfile_);
        std::snprintf(AppGet().profilePath, sizeof AppGet().profilePath, "%s/drafter.ini", dir_.c_str());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Start reads it. The group name BARS comes back as the part after the @
        // in the profile keys.
        std::ofstream(dir_ + "/bars.dfm") << "group = BARS\n:: toolbars\n"
                                             "bar ^DRAW^ [Draw] 1 1 0\n"
                                             "button ^ID_A^ [Line] [Line tip] [L] ^C^CLINE\n"
                                             "button ^ID_B^ [Circle] [Circle tip] [C] ^C^CCIRCLE\n"
                                             "bar ^MODIFY^ [Modify] 1 1 0\n"
                                             "button ^ID_C^ [Move] [Move tip] [M] ^C^CMOVE\n";
        // Setting hooks hands back those in force until then. Empty ones are set only to get hold
        // of the present ones; a copy with three members exchanged goes in below, so the other
        // hooks stay as they were.
        savedHooks_ = MenuWindowHooksSet(MenuWindowHooks{});
        MenuWindowHooks hooks = savedHooks_;  // the tool bars' models are built
        hooks.toolBarShow = &ToolBarHolderShow;
        hooks.toolBarPlacement = &ToolBarPlacementRead;
        hooks.toolBarsSave = &ToolBarPanelsSave;
        (void)MenuWindowHooksSet(hooks);
        savedSettings_ = ToolBarSettingsGet();
        savedGeometry_ = ToolButtonGeometryGet();
    }
    void TearDown() override {
        // This comes first because ending the frame writes to the profile: the hooks, the
        // redirected path and the folder must still be there. It does nothing when the test has
        // ended its frame itself.
        End();
        (void)MenuWindowHooksSet(savedHooks_);
        MenuSetClear(&MenuSetOfSession());
        std::memcpy(AppGet().profilePath, savedProfile_, sizeof savedProfile_);
        ToolBarSettingsGet() = savedSettings_;
        ToolButtonGeometryGet() = savedGeometry_;
        std::filesystem::remove_all(dir_);
    }
    // A start: the frame made and created, the menu loaded.
    void Start(const char* base = "bars") {
        // The fixture owns the frame until End deletes it. It is registered and created before the
        // menu loads, since docked bars get one of its dock bars as their parent.
        frame_ = new MainFrame;
        AppMainFrameSet(frame_);
        frame_->resize(640, 480);
        frame_->show();
        (void)frame_->MainFrameOnCreate();
        QCoreApplication::processEvents();
        MenuSetClear(&MenuSetOfSession());
        // The path goes in without an extension: "bars" finds the bars.dfm written by SetUp.
        ASSERT_NE(nullptr, MenuDocumentOpen(&MenuSetOfSession(), (dir_ + "/" + base).c_str()));
    }
    // The end: the frame goes (writing the bars' states and the settings), then the holders and the menus.
    void End() {
        // Lets TearDown call this after a test that has already ended its last start.
        if (!frame_) return;
        frame_->MainFrameOnDestroy();
        ToolBarHoldersRelease();
        MenuSetClear(&MenuSetOfSession());
        // The application lets go of the frame before it is deleted, so it is not left holding a
        // dangling pointer.
        AppMainFrameSet(nullptr);
        delete frame_;
        frame_ = nullptr;
    }
    // The holder of the n-th bar in the order of the menu file, in the first document of the
    // session's set: for "bars", 0 is Draw and 1 is Modify. The pointer belongs to the current
    // start, so it must be fetched again after End and Start.
    ToolPanelHolder* Bar(int n) {
        MenuDocument* document = MenuSetOfSession().documents.begin()->second.get();
        return static_cast<ToolPanelHolder*>(
            static_cast<ToolBarSection*>(document->toolBarSections[n]->section.get())->window);
    }
    std::string ProfileValue(const char* section, const char* key) const {
        char text[128] = "";
        // A missing key gives the empty default, so an entry that was not written shows up as ""
        // in a comparison.
        IniReadString(AppGet().profilePath, section, key, "", text, sizeof text);
        return text;
    }

    std::string dir_;
    MainFrame* frame_ = nullptr;
    // Sized from the application's own member, so the copies to and from it stay whole if its
    // length changes.
    char savedProfile_[sizeof(Application::profilePath)] = {};
    MenuWindowHooks savedHooks_;
    ToolBarSettings savedSettings_;
    ToolButtonGeometry savedGeometry_;
};

TEST_F(TwoStarts, AFloatedBarAndAHiddenBarAreSoAgainAtTheNextStart) {
    Start();
    ToolPanelHolder* draw = Bar(0);
    ToolPanelHolder* modify = Bar(1);
    ASSERT_NE(nullptr, draw);
    ASSERT_NE(nullptr, modify);
    // The profile has no entry for the bar yet, so this is where the menu alone puts it.
    EXPECT_EQ(kToolPanelTop, draw->record->kind);
    // Draw floated at (150, 120), Modify hidden.
    ASSERT_EQ(1, ToolPanelHolderShow(draw, 0, 0, nullptr));
    // The record is changed while the bar is hidden, and the show that follows makes the window
    // from it. The first two placement values are the window's x and y, as the checks after the
    // second start confirm.
    draw->record->kind = kToolPanelFloating;
    draw->record->placement[0] = 150;
    draw->record->placement[1] = 120;
    ASSERT_EQ(1, ToolPanelHolderShow(draw, 1, 1, nullptr));
    ASSERT_NE(nullptr, ToolPanelHolderFloating(draw));
    ASSERT_EQ(1, ToolPanelHolderShow(modify, 0, 0, nullptr));
    End();
    // The key is the bar's title, an @ and the menu's group. The value runs together the
    // visibility, the place and the numbers: Show, Float, then 150,120 for the position.
    EXPECT_EQ("ShowFloat150,120,1", ProfileValue("ToolPanels", "Draw@BARS"));
    // rfind with position 0 matches only at the very start, so this is a prefix test: Modify is
    // hidden yet keeps its place at the top, and the numbers behind are left open.
    EXPECT_EQ(0u, ProfileValue("ToolPanels", "Modify@BARS").rfind("HideTop", 0))
        << ProfileValue("ToolPanels", "Modify@BARS");

    // A record that says "docked at the top" is filled from the profile on its own first. If the
    // entry cannot be read back, this fails before the new frame and the menu are involved.
    ToolPanelRecord probe("Draw", 0, 0, 0, kToolPanelTop, 1);
    EXPECT_EQ(1, ToolPanelStateRead(&probe, "BARS", "Draw", AppGet().profilePath));
    Start();
    // The holders of the first start went with End, so both pointers are taken anew.
    draw = Bar(0);
    modify = Bar(1);
    EXPECT_EQ(kToolPanelFloating, draw->record->kind);
    SmallCaptionWindow* floating = ToolPanelHolderFloating(draw);
    ASSERT_NE(nullptr, floating);
    EXPECT_EQ(150, floating->x());
    EXPECT_EQ(120, floating->y());
    // A hidden bar still has its holder and record, but no panel window is made for it.
    EXPECT_EQ(nullptr, modify->panel) << "hidden again";
    // Only the lowest bit of the field is tested for visibility.
    EXPECT_EQ(0, modify->record->shown & 1);
    // Shown again, Modify docks at the top.
    ASSERT_EQ(1, ToolPanelHolderShow(modify, 1, 1, nullptr));
    ASSERT_NE(nullptr, modify->panel);
    // The parent is compared with the new frame's dock bar, so the bar is really docked there and
    // not merely recorded as being at the top.
    EXPECT_EQ(frame_->MainFrameDockBar(kDockSideTop), modify->frame->parentWidget());
}

// A bar the docking layer moved to the left side (as a drag does) is written and made again there.
TEST_F(TwoStarts, ABarDockedOnTheLeftIsThereAgain) {
    Start();
    ToolPanelHolder* modify = Bar(1);
    DockBar* left = frame_->MainFrameDockBar(kDockSideLeft);
    ASSERT_NE(nullptr, left);
    // This moves the bar's frame window only. The record goes on saying "top", which is the state
    // a finished drag leaves behind.
    ASSERT_EQ(1, DockBarInsert(left, modify->frame, nullptr, 0, 0));
    EXPECT_EQ(kToolPanelTop, modify->record->kind) << "the record has not followed yet";
    End();
    // Left is written although the record still said top a moment ago, so ending the frame has to
    // take the side from where the window really is.
    EXPECT_EQ("ShowLeft0,0", ProfileValue("ToolPanels", "Modify@BARS"));
    Start();
    modify = Bar(1);
    EXPECT_EQ(kToolPanelLeft, modify->record->kind);
    ASSERT_NE(nullptr, modify->frame);
    EXPECT_EQ(frame_->MainFrameDockBar(kDockSideLeft), modify->frame->parentWidget());
}

TEST_F(TwoStarts, LargeButtonsInTheProfileGiveTheNextStartLargeButtons) {
    Start();
    EXPECT_EQ(16, ToolButtonSize()) << "small buttons without a setting";
    // Kept as a plain number, because the item it comes from does not outlive End.
    const int small = PanelItemAt(Bar(0)->record.get(), 0)->width;
    ButtonSizeSet(1);  // as the settings would
    End();
    EXPECT_EQ("Y", ProfileValue("ToolBars", "LargeButtons"));
    // The setting in memory is put back to small, so the 32 pixels after the next start can only
    // come from the profile.
    ButtonSizeSet(0);
    Start();
    EXPECT_EQ(32, ToolButtonSize());
    const ToolItem* line = PanelItemAt(Bar(0)->record.get(), 0);
    ASSERT_NE(nullptr, line);
    // The item grows by just the difference of the two button sizes, 32 - 16 = 16; whatever else
    // is part of its width stays the same.
    EXPECT_EQ(small + 16, line->width);
    ASSERT_NE(nullptr, Bar(0)->panel);
    EXPECT_GE(Bar(0)->panel->height(), 31 + 2 * ToolButtonGeometryGet().borderHeight);
}

// The menu's pictures: the image buttons and the flyout show their strips' cells, the colour control's
// placeholder cell between them is skipped, and the layer list stands in at its width.
TEST_F(TwoStarts, TheBarsImageAreasShowTheirStripsPixels) {
    // The support directory is process-wide state that the fixture does not save, so this test
    // saves and restores it itself.
    StartupState& startup = ProgramStartupState();
    char savedSupport[sizeof startup.supportDirectory];
    std::memcpy(savedSupport, startup.supportDirectory, sizeof savedSupport);
    std::snprintf(startup.supportDirectory, sizeof startup.supportDirectory, "%s/", dir_.c_str());
    // The pictures lie in a subfolder named after the menu's group, PICS.
    const std::string folder = dir_ + "/" + kItemModuleFolder + "PICS/";
    std::filesystem::create_directories(folder);
    // Writes a bitmap of a single colour. With one colour per picture, a single pixel is enough to
    // tell which picture an item shows.
    const auto picture = [&](const char* name, std::uint32_t rgb) {
        const std::vector<unsigned char> bytes = BitmapStreamBytes(DeviceBitmapMake(8, 8, rgb));
        std::ofstream(folder + name + kPictureResourceExtension, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    picture("red", 0xFF0000);
    picture("blue", 0x0000FF);
    picture("green", 0x00FF00);
    // Line names two pictures, red and then blue, and the small buttons are expected to show blue.
    // The two builtin lines name none, and the first of them stands between Line and Arcs to test
    // that the strip's cells are counted correctly.
    std::ofstream(dir_ + "/pics.dfm") << "group = PICS\n:: toolbars\n"
                                         "bar [Draw] 1 1 0\n"
                                         "button ^T1^ [Line] [red] [blue] LINE\n"
                                         "builtin ^T2^ 2\n"
                                         "control ^T3^ [Arcs] [green] [green] [Draw] 1\n"
                                         "builtin ^T4^ 1\n";
    Start("pics");
    // Restored as soon as the menu is loaded; the items hold their pixels by then, as the checks
    // below show.
    std::memcpy(startup.supportDirectory, savedSupport, sizeof savedSupport);
    ToolPanelHolder* draw = Bar(0);
    ASSERT_NE(nullptr, draw);
    ASSERT_EQ(4, WindowItemCount(draw->record.get()));
    const ToolItem* line = PanelItemAt(draw->record.get(), 0);
    const ToolItem* colour = PanelItemAt(draw->record.get(), 1);
    const ToolItem* arcs = PanelItemAt(draw->record.get(), 2);
    const ToolItem* layers = PanelItemAt(draw->record.get(), 3);
    ASSERT_FALSE(line->image.empty());
    ASSERT_FALSE(arcs->image.empty());
    // The middle element of the pixel array is compared without its top byte, so only red, green
    // and blue count.
    EXPECT_EQ(0x0000FFu, line->image[line->image.size() / 2] & 0xFFFFFF) << "the small picture";
    EXPECT_EQ(0x00FF00u, arcs->image[arcs->image.size() / 2] & 0xFFFFFF) << "cell 2, after the colour's";
    EXPECT_EQ(0u, ToolPanelHolderCommandId(draw, 1)) << "the colour placeholder has no command";
    EXPECT_EQ(246, layers->width);
    ASSERT_FALSE(colour->image.empty()) << "the colour control shows the placeholder cell";
    // The placeholder must show neither neighbour's colour. With the cells off by one, the blue of
    // Line or the green of Arcs would appear here.
    EXPECT_NE(0x0000FFu, colour->image[colour->image.size() / 2] & 0xFFFFFF);
    EXPECT_NE(0x00FF00u, colour->image[colour->image.size() / 2] & 0xFFFFFF);
    // On the screen: the middle of Line's image area is the blue picture.
    ASSERT_NE(nullptr, draw->panel);
    QCoreApplication::processEvents();
    // The widget is drawn into an image, so what follows tests the painting and not just the
    // items' data.
    const QImage shot = draw->panel->grab().toImage();
    // Catches where the layout puts items 0 and 2. Returning 1 lets the layout go on to the next
    // item, without which item 2 would not be reached.
    struct Where : ToolLayoutVisitor {
        using ToolLayoutVisitor::ToolLayoutVisitor;
        int ItemPlaced(const ToolPlacement& p) override {
            if (p.index == 0) at = p;
            if (p.index == 2) flyout = p;
            return 1;
        }
        ToolPlacement at, flyout;
    } where(draw->panel->Host().DisplayMode());
    // The layout is run again with the panel's own core, display mode and length, so the places
    // found are those of the picture just grabbed.
    ToolPanelLayout(draw->panel->Core(), where, draw->panel->Host().LayoutLength(draw->panel->Core()));
    const QPoint middle((where.at.left + where.at.right) / 2, (where.at.top + where.at.bottom) / 2);
    EXPECT_EQ(QColor(0, 0, 255), shot.pixelColor(middle)) << middle.x() << "," << middle.y();
    // The flyout (Arcs) carries the black corner mark, the plain button (Line) does not.
    EXPECT_EQ(1, arcs->flyout);
    EXPECT_EQ(0, line->flyout);
    // A point one pixel in from the right edge and two up from the bottom, which falls within the
    // mark: for an area ending at right 40 and bottom 30 it is (39, 28).
    const auto corner = [](const ToolPlacement& p) { return QPoint(p.right - 1, p.bottom - 2); };
    EXPECT_EQ(QColor(0, 0, 0), shot.pixelColor(corner(where.flyout)));
    EXPECT_NE(QColor(0, 0, 0), shot.pixelColor(corner(where.at)));
}

// Sends a left-button mouse event at a point of the window (the global point from the window's position).
void Mouse(QWidget* window, QEvent::Type type, QPoint local) {
    const QPoint global = window->pos() + local;
    // The buttons argument is the state after the event: none held once the button is released,
    // the left one held for a press and for the moves of a drag.
    QMouseEvent event(type, QPointF(local), QPointF(global), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the window has handled the event when this returns and the
    // tests can check its state on the next line.
    QApplication::sendEvent(window, &event);
}

// A floating Draw bar of eight buttons: its frame snaps to the rows its size table offers.
class FloatingDraw : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new MainFrame;
        AppMainFrameSet(frame_);
        frame_->resize(800, 600);
        frame_->show();
        (void)ToolPanelHolderCreateRecord(&holder_, "Draw", 100, 100, 1, kToolPanelFloating, 1);
        // Items 700 to 707 go into the record before the first show, so the panel's size table is
        // worked out for all eight.
        for (std::uint32_t id = 700; id < 708; ++id)
            ToolPanelRecordItemAdd(holder_.record.get(), ToolButtonItemMake(id, "Draw", 0));
        ASSERT_EQ(1, ToolPanelHolderShow(&holder_, 1, 1, nullptr));
        // The cast is checked because the tests need the snapping kind of floating window, not
        // just any small-caption window.
        window_ = dynamic_cast<SnapSizeWindow*>(ToolPanelHolderFloating(&holder_));
        ASSERT_NE(nullptr, window_);
        QCoreApplication::processEvents();
    }
    // The bar's windows go before the frame. Some tests have destroyed them already, so the call
    // has to bear being made twice.
    void TearDown() override {
        ToolPanelHolderDestroyWindows(&holder_);
        AppMainFrameSet(nullptr);
        delete frame_;
    }
    // A reference into the panel, good only while the holder's windows exist.
    const ItemTable& Sizes() const { return holder_.panel->Core().sizes; }
    MainFrame* frame_ = nullptr;
    ToolPanelHolder holder_;
    SnapSizeWindow* window_ = nullptr;
};

TEST_F(FloatingDraw, BottomEdgeDraggedDownSnapsToATwoRowSize) {
    ASSERT_GE(Sizes().entries.size(), 3u) << "one, two and more rows";
    EXPECT_EQ(1, ItemTableAt(Sizes(), Sizes().current).rows);
    const int top = window_->y();
    const int bottom = window_->height() - 1;
    const int middle = window_->width() / 2;
    // The last pixel row still belongs to the window, and a press there takes hold of the bottom
    // edge.
    Mouse(window_, QEvent::MouseButtonPress, QPoint(middle, bottom));
    ASSERT_EQ(1, window_->Sizing());
    // Past the bottom of the one-row window, not past the two-row one.
    int twoRows = -1;
    // Looks the size up instead of assuming its index. The check below wants at least 1, because
    // the entry before it is used as the one-row size.
    for (std::size_t i = 0; i < Sizes().entries.size(); ++i)
        if (Sizes().entries[i].rows == 2) twoRows = static_cast<int>(i);
    ASSERT_GE(twoRows, 1);
    const SmallCaptionGeometry g = window_->Geometry();
    const ItemTableEntry one = Sizes().entries[static_cast<std::size_t>(twoRows - 1)];
    // The table holds client sizes while the mouse moves the window's edge, so the one-row size is
    // turned into a window rectangle with the caption and frame added.
    const RectI oneRect = WindowRectForClientSize(g, RectI{0, 0, one.width, one.height});
    // One pixel past the one-row bottom is already enough to propose two rows; the pointer need
    // not reach the two-row bottom. The release then makes the proposal the current size.
    Mouse(window_, QEvent::MouseMove, QPoint(middle, oneRect.bottom + 1));
    EXPECT_EQ(twoRows, window_->State().proposedIndex);
    Mouse(window_, QEvent::MouseButtonRelease, QPoint(middle, oneRect.bottom + 1));
    EXPECT_EQ(0, window_->Sizing());
    EXPECT_EQ(2, ItemTableAt(Sizes(), Sizes().current).rows);
    EXPECT_EQ(top, window_->y()) << "the top edge stays";
    const ItemTableEntry two = Sizes().entries[static_cast<std::size_t>(twoRows)];
    // The window's client area must match the table entry exactly, not the point where the mouse
    // was let go.
    EXPECT_EQ(two.height, window_->ClientRect().bottom - window_->ClientRect().top);
}

TEST_F(FloatingDraw, EscapeKeepsTheSizeAndTheBoxHidesOnlyWhenReleasedOnIt) {
    const QSize before = window_->size();
    Mouse(window_, QEvent::MouseButtonPress, QPoint(window_->width() / 2, window_->height() - 1));
    ASSERT_EQ(1, window_->Sizing());
    // Far enough below the window to ask for another size, so that the unchanged size after Escape
    // means something.
    Mouse(window_, QEvent::MouseMove, QPoint(window_->width() / 2, window_->height() + 200));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window_, &escape);
    EXPECT_EQ(0, window_->Sizing());
    EXPECT_EQ(1, window_->SnapSizeIsCancelled());
    EXPECT_EQ(before, window_->size());

    RectI box;
    ASSERT_EQ(1, SysMenuBoxRectGet(window_->Geometry(), &box));
    const QPoint onBox((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    // -1 is a value the controller is not called with here, so "not called" can be told from
    // "called with 0".
    int shown = -1;
    window_->controllerShow = [&](int flag) { shown = flag; };
    // Pressed, moved off (drawn released), released outside: nothing hidden.
    Mouse(window_, QEvent::MouseButtonPress, onBox);
    EXPECT_EQ(1, window_->BoxPressed());
    // The middle of the window is off the box. The box is drawn released there, but the press is
    // still being tracked until the button goes up.
    Mouse(window_, QEvent::MouseMove, QPoint(window_->width() / 2, window_->height() / 2));
    EXPECT_EQ(0, window_->BoxPressed());
    Mouse(window_, QEvent::MouseButtonRelease, QPoint(window_->width() / 2, window_->height() / 2));
    EXPECT_EQ(-1, shown);
    // Released on it: the controller's show with 0.
    Mouse(window_, QEvent::MouseButtonPress, onBox);
    Mouse(window_, QEvent::MouseButtonRelease, onBox);
    EXPECT_EQ(0, shown);
    EXPECT_EQ(0, window_->BoxTracking());
}

// A key with or without Alt sent to the window.
void Key(QWidget* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(type, key, modifiers);
    QApplication::sendEvent(window, &event);
}

TEST_F(FloatingDraw, TheSystemKeysRunWithoutTheSystemMenuAndAltSpaceHides) {
    const std::uint32_t style = window_->Style();
    ASSERT_TRUE(style & kStyleSysMenu);
    // Compared as a difference, since the count need not be zero at this point.
    const int menus = window_->SystemMenuOpenCount();
    // Both halves of the keystroke are sent, as each has to leave the style and the menu count
    // alone. The style must have its system-menu bit beforehand, or finding it there afterwards
    // would prove nothing.
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        Key(window_, type, Qt::Key_F, Qt::AltModifier);
        EXPECT_EQ(style, window_->Style()) << "the system-menu bit is back";
        EXPECT_EQ(menus, window_->SystemMenuOpenCount());
        EXPECT_TRUE(window_->isVisible());
    }
    Key(window_, QEvent::KeyPress, Qt::Key_Space, Qt::AltModifier);
    EXPECT_FALSE(window_->isVisible()) << "the space character hides a small-caption window";
    EXPECT_EQ(menus, window_->SystemMenuOpenCount());
}

TEST_F(FloatingDraw, SystemCommandsArePostedOnceAndOthersRouted) {
    // An id that is not taken as a system command is answered with 0, one that is posted with 1.
    EXPECT_EQ(0, window_->OnCommand(0xEFFF));
    EXPECT_EQ(1, window_->OnCommand(kSysCommandMinimize));
    EXPECT_FALSE(window_->isMinimized()) << "posted, not run at once";
    QCoreApplication::processEvents();
    EXPECT_TRUE(window_->isMinimized());
    // Once the window is restored, a second copy of the command left in the queue would minimize
    // it again while events are processed.
    window_->showNormal();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window_->isMinimized()) << "run once only";
}

TEST_F(FloatingDraw, BoxTrackingInterruptedByAnotherButtonHidesTheWindow) {
    RectI box;
    ASSERT_EQ(1, SysMenuBoxRectGet(window_->Geometry(), &box));
    const QPoint onBox((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    int shown = -1;
    window_->controllerShow = [&](int flag) { shown = flag; };
    Mouse(window_, QEvent::MouseButtonPress, onBox);
    ASSERT_EQ(1, window_->BoxTracking());
    // The right button goes down while the left is still held, so both are in the button state.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(onBox), QPointF(window_->pos() + onBox), Qt::RightButton,
                      Qt::RightButton | Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_, &right);
    EXPECT_EQ(0, window_->BoxTracking());
    EXPECT_EQ(0, window_->BoxPressed());
    // The interrupted press hides the window directly. This differs from a release on the box,
    // which leaves the hiding to the controller's show.
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(-1, shown) << "the palette's controller is not asked";
    // A release afterwards does nothing more.
    Mouse(window_, QEvent::MouseButtonRelease, onBox);
    EXPECT_EQ(-1, shown);
}

TEST_F(FloatingDraw, AnotherButtonDuringSizingEndsItWithTheOldSize) {
    const QSize before = window_->size();
    Mouse(window_, QEvent::MouseButtonPress, QPoint(window_->width() / 2, window_->height() - 1));
    ASSERT_EQ(1, window_->Sizing());
    Mouse(window_, QEvent::MouseMove, QPoint(window_->width() / 2, window_->height() + 200));
    const QPoint at(window_->width() / 2, window_->height() + 200);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(at), QPointF(window_->pos() + at), Qt::RightButton,
                      Qt::RightButton | Qt::LeftButton, Qt::NoModifier);
    // The other button works like Escape: the proposal made by the move is dropped and the window
    // stays visible at its old size.
    QApplication::sendEvent(window_, &right);
    EXPECT_EQ(0, window_->Sizing());
    EXPECT_EQ(before, window_->size());
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(FloatingDraw, DropTargetNameAndAClonedItemWindow) {
    // Made on the first call and handed out again afterwards. The window is its Qt parent and so
    // deletes it.
    QObject* target = window_->DropTargetCreate();
    ASSERT_NE(nullptr, target);
    EXPECT_TRUE(window_->acceptDrops());
    EXPECT_EQ(target, window_->DropTargetCreate()) << "one per window";
    EXPECT_EQ(window_, target->parent());

    auto* frame = dynamic_cast<ToolPanelFrame*>(window_->Content());
    ASSERT_NE(nullptr, frame);
    // A value left over from before shows that the name is overwritten on success and also cleared
    // on failure, as with the empty frame below.
    std::string name = "stale";
    EXPECT_EQ(1, ToolWindowName(frame, &name));
    EXPECT_EQ("Draw", name);
    ToolPanelFrame empty;
    EXPECT_EQ(0, ToolWindowName(&empty, &name));
    EXPECT_EQ("", name);

    // The clone becomes a child of this local widget and is deleted with it at the end of the
    // test, before TearDown takes down the original.
    QWidget other;
    ToolPanel* clone = ItemWindowClone(&other, holder_.panel);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(&other, clone->parentWidget());
    // The clone points to the same record as the original instead of having one of its own, while
    // the size table is compared by its contents.
    EXPECT_EQ(holder_.panel->Core().record, clone->Core().record);
    EXPECT_EQ(holder_.panel->geometry(), clone->geometry());
    EXPECT_EQ(holder_.panel->Core().sizes.entries.size(), clone->Core().sizes.entries.size());
    EXPECT_EQ(holder_.panel->Core().sizes.current, clone->Core().sizes.current);
    EXPECT_EQ(nullptr, ItemWindowClone(&other, nullptr));
}

// A tool window going releases its bar's strips unless one is kept.
TEST_F(FloatingDraw, TheToolWindowReleasesItsStripsAsItGoes) {
    // The record belongs to the holder and outlives the windows, so it can still be examined after
    // they are destroyed.
    ToolPanelRecord* record = holder_.record.get();
    record->images.small = std::make_shared<DecodedBitmap>();
    record->images.large = std::make_shared<DecodedBitmap>();
    // Index 1 guards the large strip. Index 0 is left unset, so the small strip is the one to be
    // released.
    record->images.kept[1] = 1;
    ToolPanelHolderDestroyWindows(&holder_);
    EXPECT_EQ(nullptr, record->images.small);
    EXPECT_NE(nullptr, record->images.large);
}

// A tool window going hides the tip, stops the tip mode and lets go of its bar in the tip state.
TEST_F(FloatingDraw, TheToolWindowHidesItsTipAsItGoes) {
    ToolPanel* panel = holder_.panel;
    QPoint onItem(-1, -1);
    // Searches pixel by pixel for a point on an item instead of relying on the layout. Both loops
    // stop at the first find, since the x of onItem is then no longer negative.
    for (int y = 0; y < panel->height() && onItem.x() < 0; ++y)
        for (int x = 0; x < panel->width() && onItem.x() < 0; ++x) {
            int index = -1;
            if (panel->ToolPanelHitTest(QPoint(x, y), &index) && index >= 0) onItem = QPoint(x, y);
        }
    ASSERT_GE(onItem.x(), 0);
    QEvent polish(QEvent::Polish);
    (void)ToolPanelTipEvent(panel, &polish);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(onItem), QPointF(panel->mapToGlobal(onItem)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    (void)ToolPanelTipEvent(panel, &press);
    // The tip state is shared by the whole process, so a bar left in it would be a pointer to a
    // destroyed window.
    ToolTipState& state = ToolTipStateOf();
    ASSERT_NE(nullptr, state.lastHitBar) << "the press made the panel the last-hit bar";
    // Set by hand so that its return to 0 can be seen.
    state.tipMode = 1;
    ToolPanelHolderDestroyWindows(&holder_);
    EXPECT_EQ(nullptr, state.lastHitBar);
    EXPECT_EQ(-1, state.lastHit);
    EXPECT_EQ(0, state.tipMode);
    // The tip window need not exist at this point; its visibility is checked only if it does.
    if (ToolTipWindow()) {
        EXPECT_FALSE(ToolTipWindow()->isVisible());
    }
}

// The twin's options: its client area by its own frame rules, its caption height remembered process-wide.
TEST(SmallCaptionTwinWindow, ClientAreaByTheTwinsRulesAndTheHeightRemembered) {
    // The height is remembered process-wide, so it is kept here and put back at the end for the
    // other tests.
    const int remembered = SmallCaptionHeightRemembered();
    SmallCaptionWindow window(nullptr, kCaptionVertical | kStyleSysMenu);  // no thick frame
    window.resize(120, 60);
    const CaptionSystemMetrics m = SmallCaptionWindow::Metrics();
    const RectI plain = window.ClientRect();
    window.TwinOptionsApply(1);
    // Turning the option on stores the caption height plus one, whereas setting a height below
    // stores just the number given.
    EXPECT_EQ(window.CaptionHeight() + 1, SmallCaptionHeightRemembered());
    const RectI twin = window.ClientRect();
    EXPECT_EQ((RectI{window.CaptionHeight(), 0, 120, 60}), twin) << "a vertical caption off the left only";
    EXPECT_EQ(plain, twin) << "without a frame style both rules agree here";
    window.StyleSet(kCaptionHorizontal | kStyleSysMenu);
    // With a frame of 4 pixels each way and a caption of 10, the 120 by 60 window would give the
    // client area (4, 14, 116, 56).
    EXPECT_EQ((RectI{m.frameX, m.frameY + window.CaptionHeight(), 120 - m.frameX, 60 - m.frameY}),
              window.ClientRect())
        << "a horizontal caption: the system frame on every side whatever the style";
    // The way back, from client to window. With the same numbers, (0, 0, 50, 20) grows to (-4,
    // -14, 54, 24).
    const RectI grown = window.CaptionWindowRectFromClientRect(RectI{0, 0, 50, 20});
    EXPECT_EQ((RectI{-m.frameX, -m.frameY - window.CaptionHeight(), 50 + m.frameX, 20 + m.frameY}), grown);
    EXPECT_EQ(1, window.SmallCaptionHeightSet(9));
    EXPECT_EQ(9, SmallCaptionHeightRemembered());
    window.TwinOptionsApply(0);
    // With the option off the new height is still accepted, but the remembered 9 must not become
    // 12.
    EXPECT_EQ(1, window.SmallCaptionHeightSet(12));
    EXPECT_EQ(9, SmallCaptionHeightRemembered()) << "only the twin remembers";
    // The function returns a reference, so the value can be assigned through it.
    SmallCaptionHeightRemembered() = remembered;
}

// The flyout mark drawn into a white image: ten black pixels in a triangle, the grey bracket round it, the
// pen given back; the shared pen made on first use and released.
TEST(FlyoutMarkPaint, BlackTriangleGreyBracketAndThePenRestored) {
    // The pen is shared, and a test run earlier may have left one; releasing it first gives a
    // known start.
    FlyoutMarkPenRelease();
    EXPECT_EQ(0, FlyoutMarkPenMade());
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read. The pen is red and 3 wide so that
        // a pen not given back would be noticed.
        QPainter painter(&image);
        const QPen pen(Qt::red, 3);
        painter.setPen(pen);
        EXPECT_EQ(1, FlyoutMarkDraw(&painter, 0, 0, QSize(24, 24)));
        EXPECT_EQ(pen, painter.pen());
    }
    EXPECT_EQ(1, FlyoutMarkPenMade());
    int black = 0, grey = 0, other = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == Qt::white) continue;
            // The mark keeps to the last 7 by 7 pixels, 17 to 23 in both directions. Of those 49,
            // 10 are black, 16 grey and the other 23 stay white.
            EXPECT_TRUE(x >= 17 && y >= 17) << "in the corner: " << x << "," << y;
            if (c == QColor(0, 0, 0))
                ++black;
            else if (c == QColor(0xC8, 0xC8, 0xC8))
                ++grey;
            else
                ++other;
        }
    EXPECT_EQ(10, black);
    EXPECT_EQ(16, grey);
    // No third colour means that no edge was smoothed and nothing was drawn with the caller's red
    // pen.
    EXPECT_EQ(0, other);
    // Without a painter nothing is drawn and the result is 0.
    EXPECT_EQ(0, FlyoutMarkDraw(nullptr, 0, 0, QSize(24, 24)));
    FlyoutMarkPenRelease();
    EXPECT_EQ(0, FlyoutMarkPenMade());
}

}  // namespace tool_bar_windows_test
}  // namespace drafter
