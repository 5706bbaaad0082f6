// Dock bars and tool panel holders on Qt. A DockBar is a child of the main frame's centre along one side; it
// keeps a DockBarModel (dock_bar.h) of DockableToolWindow children and places them by setGeometry. A
// ToolPanelHolder belongs to one tool bar of a menu document: it owns the panel record and makes, shows,
// hides and destroys the panel inside a frame window of its own (a DockableToolWindow), which is docked in
// the dock bar of its side, or floats in a small-caption window.
//
//     auto* holder = new ToolPanelHolder;
//     ToolPanelHolderCreateRecord(holder, "Draw", 0, 0, 0, kToolPanelTop, 1);
//     ToolPanelRecordItemAdd(holder->record.get(), ToolButtonItemMake(id, "Line", 0));
//     ToolPanelHolderShow(holder, 1, 1, nullptr);    // made, laid out and docked at the top
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "ui/framework/dock_bar.h"
#include "ui/framework/tool_panel.h"
#include "ui/framework/tool_panel_qt.h"

class QPainter;
class QPen;
class QSize;

namespace drafter {

class MenuDocument;
class ToolBarSection;
class SmallCaptionWindow;

// The base of the dockable tool windows: docked (1) or floating, its dock word, and what a dock bar asks of
// it.
class DockableToolWindow : public QWidget, public DockBarWindow {
public:
    explicit DockableToolWindow(QWidget* parent = nullptr);
    ~DockableToolWindow() override;

    int docked = 1;
    std::uint32_t dockWord = 0;
    // The fixed size for a dock style (kDockFullLength: as long as the bar); by default the size hint.
    virtual void FixedSizeFor(std::uint32_t style, int* width, int* height) const;
    virtual void DockStateChange(int dockedFlag, std::uint32_t style);
    virtual void DockStatePrepare(int dockedFlag, std::uint32_t style);

    int DockVisible() const override;
    RectI DockRect() const override;
    void DockFixedSize(std::uint32_t style, int* width, int* height) const override;
    void DockPlace(const RectI& rect) override;

protected:
    // A left press on a docked window (its gripper: the area round its buttons) starts a drag.
    void mousePressEvent(QMouseEvent* event) override;
};

// The frame that holds a holder's panel.
class ToolPanelFrame : public DockableToolWindow {
public:
    explicit ToolPanelFrame(QWidget* parent = nullptr) : DockableToolWindow(parent) {}
    // The strips its bar does not use are released as it goes (unless kept or the panels are busy).
    ~ToolPanelFrame() override;
    ToolPanel* panel = nullptr;
    void FixedSizeFor(std::uint32_t style, int* width, int* height) const override;
};

class DockBar : public QWidget {
public:
    DockBar(QWidget* parent, std::uint32_t style);
    DockBarModel& Model() { return model_; }
    std::uint32_t Style() const { return model_.style; }
    // Places the windows within the available width and height; the bar's computed size in the model.
    void DockBarLayout(int availableWidth, int availableHeight);
    // DockBarLayout with the parent rectangle's width and height.
    void DockBarOnSizeParent(int argument, const RectI& parent);
    // The row and column of a window (-1, -1: not in the bar).
    void RowColumnOf(const DockBarWindow* window, int* row, int* column) const;

private:
    DockBarModel model_;
};

// Makes a dock bar window of the style in the parent (the computed height or width reset first).
// The flyout mark in the corner of a button's area at (x, y) of a size (tool_bar_items.h, FlyoutMarkLines):
// the black triangle and, with the flyout pen, its bracket; the painter's pen is restored. 1.
int FlyoutMarkDraw(QPainter* painter, int x, int y, const QSize& size);
// The flyout pen (light grey, one pixel, solid): made on first use, released with the tool-bar settings.
const QPen& FlyoutMarkPen();
int FlyoutMarkPenMade();
void FlyoutMarkPenRelease();
// The name of the tool bar a tool window shows (empty when it shows none): 1 when there is one.
int ToolWindowName(const ToolPanelFrame* window, std::string* name);
// An item window for another tool window: the same record, rectangle, size table and host kind; null
// without a record.
ToolPanel* ItemWindowClone(QWidget* toolWindow, ToolPanel* item);

DockBar* DockBarCreate(QWidget* parent, std::uint32_t style);
// Places a dockable window into the bar at the rectangle (bar coordinates; null: at the row and column):
// 1, or 0 when it could not be placed (and for a window already in the bar without a rectangle).
int DockBarInsert(DockBar* bar, DockableToolWindow* window, const RectI* rect, int row, int column);

// ---- Holders ---------------------------------------------------------------------------------------------------

class ToolPanelHolder {
public:
    ToolPanelHolder() = default;
    ~ToolPanelHolder();
    ToolPanelHolder(const ToolPanelHolder&) = delete;
    ToolPanelHolder& operator=(const ToolPanelHolder&) = delete;

    std::unique_ptr<ToolPanelRecord> record;
    QPointer<ToolPanel> panel;
    QPointer<ToolPanelFrame> frame;
    int member = 1;
    MenuDocument* document = nullptr;
    ToolBarSection* toolBar = nullptr;
};

// The holder's record: always 1.
int ToolPanelHolderCreateRecord(ToolPanelHolder* holder, const char* name, int first, int second, int third, int kind,
                                int shown);
int ToolPanelHolderCreateLinked(ToolPanelHolder* holder, const char* name, int first, int second, int third, int kind,
                                int shown, MenuDocument* document, ToolBarSection* toolBar);
// Shows (flag 1; with alsoShow the panel is shown) or hides (0: its place kept in the record) the panel: 1.
int ToolPanelHolderShow(ToolPanelHolder* holder, int flag, int alsoShow, void* command);
// Makes the panel by the record's kind, lays it out, and docks it (or floats it): 1.
int ToolPanelHolderShowNow(ToolPanelHolder* holder);
int ToolPanelHolderLayout(ToolPanelHolder* holder);
void ToolPanelHolderDestroyWindows(ToolPanelHolder* holder);
int ToolPanelHolderCreateTopBottom(ToolPanelHolder* holder);
int ToolPanelHolderCreateLeftRight(ToolPanelHolder* holder);
int ToolPanelHolderFrameCreate(ToolPanelHolder* holder);
void ToolPanelHolderRepaint(ToolPanelHolder* holder, int erase);
// A tool bar's holder shown again as its record says: always 1.
int ToolPanelHolderRestore(ToolBarSection* toolBar, void* command);
// The floating window of a holder's panel (null while docked or without a panel).
SmallCaptionWindow* ToolPanelHolderFloating(const ToolPanelHolder* holder);

// The command of the holder's item at index now: the loaded menus' button at that place of the tool bar of
// the record's name (the menus renumber their items), else the item's own; 0 for none.
std::uint32_t ToolPanelHolderCommandId(const ToolPanelHolder* holder, int index);

// The menu files' toolBarShow on the window host: one holder per tool bar section, hung on its window
// member (kind 1 when the bar's floating flag is set, else docked at the top), shown at once.
void ToolBarHolderShow(ToolBarSection* section);
// The menu files' toolBarPlacement: the bar's kind, row and column as its profile entry gives them (as built
// when it has none), so that the bars are shown in their rows' order.
void ToolBarPlacementRead(ToolBarSection* section, int* code, int* second, int* first);
// The menu files' toolBarsSave: every holder of the document's bars writes its profile entry. 1.
int ToolBarPanelsSave(MenuDocument* document);
// What the profile entry of a holder is written from (group: its menu's group name); the record's kind first
// follows where the window is now.
struct ToolPanelStateSource;
ToolPanelStateSource ToolPanelHolderStateSource(ToolPanelHolder* holder, const std::string& group);
// Every holder made so far goes (the window host's release).
void ToolBarHoldersRelease();
// The bar line's flag that makes a tool bar float.
constexpr std::uint32_t kToolBarFloatingFlag = 0x02;

}  // namespace drafter
