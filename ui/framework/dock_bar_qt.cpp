// Dock bars and tool panel holders on Qt (dock_bar_qt.h).
#include "ui/framework/dock_bar_qt.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "app/menus/frame_menus.h"
#include "app/menus/menu_document.h"
#include "app/menus/menu_set.h"
#include "ui/frame/main_frame.h"
#include "ui/framework/small_caption_qt.h"
#include "ui/framework/snap_size_qt.h"
#include "ui/framework/tool_drag_qt.h"
#include "ui/framework/tool_panel_qt.h"
#include "ui/framework/tool_settings.h"
#include "ui/framework/tool_bar_items.h"
#include "ui/framework/panel_create.h"
#include "ui/framework/panel_create_qt.h"
#include "ui/util/window_side_utils.h"
#include "app/application.h"

namespace drafter {

namespace {

// The record's kind from where its window is now (a drag may have docked or floated it): floating 1, else the
// kind of its dock bar's side; unchanged without a window.
void HolderKindFollowWindow(ToolPanelHolder* holder);

// The side of a docked record's kind.
std::uint32_t DockSideOfKind(int kind) {
    // Any other kind, floating included, gives the top side.
    switch (kind) {
    case kToolPanelBottom:
        return kDockSideBottom;
    case kToolPanelLeft:
        return kDockSideLeft;
    case kToolPanelRight:
        return kDockSideRight;
    default:
        return kDockSideTop;
    }
}

// Does nothing while there is no main frame, so windows can be destroyed after it has gone.
void FrameLayoutAgain() {
    if (MainFrame* frame = AppMainFrame()) frame->MainFrameRecalcLayout();
}

// This list owns the tool bars' holders. Erasing one destroys its windows, which is how
// ToolBarHolderShow replaces a bar and ToolBarHoldersRelease ends them all.
std::vector<std::unique_ptr<ToolPanelHolder>>& PanelHolders() {
    static std::vector<std::unique_ptr<ToolPanelHolder>> holders;
    return holders;
}

}  // namespace

// ---- Dockable windows --------------------------------------------------------------------------------------------

DockableToolWindow::DockableToolWindow(QWidget* parent) : QWidget(parent) {}

// When the bar itself is being destroyed, its children go in the QWidget destructor; the cast then
// no longer finds a DockBar, and the bar's model, already destroyed, is left alone.
DockableToolWindow::~DockableToolWindow() {
    // A docked window leaves its dock bar as it goes.
    if (auto* bar = dynamic_cast<DockBar*>(parentWidget())) {
        (void)DockBarRemoveBar(&bar->Model(), this, -1);
        FrameLayoutAgain();
    }
}

ToolPanelFrame::~ToolPanelFrame() {
    // The panel is a child widget and still exists here, as Qt deletes children later, in the base
    // destructor. The record must be alive too, so a holder has to drop its windows before its
    // record.
    if (panel && panel->Core().record) ToolPanelImagesRelease(&panel->Core().record->images, 0);
    ToolPanelTipRelease(panel);
}

void DockableToolWindow::mousePressEvent(QMouseEvent* event) {
    if (docked && event->button() == Qt::LeftButton) {
        const QPoint at = event->globalPosition().toPoint();
        // Zero ends the handling here. Any other result, another button or an undocked window goes
        // on to the normal QWidget handling.
        if (ToolWindowDragBegin(this, at.x(), at.y()) == 0) return;
    }
    QWidget::mousePressEvent(event);
}

void DockableToolWindow::FixedSizeFor(std::uint32_t, int* width, int* height) const {
    // A widget without a layout or a hint of its own reports an invalid size hint; its present
    // size is used then.
    const QSize size = sizeHint().isValid() ? sizeHint() : QWidget::size();
    *width = size.width();
    *height = size.height();
}

void DockableToolWindow::DockStateChange(int dockedFlag, std::uint32_t style) {
    docked = dockedFlag;
    // The side word means something only while docked, so undocking clears it whatever style was
    // passed.
    dockWord = dockedFlag ? style : 0;
}

// DockBarInsert calls this before it touches any list or parent; a plain dockable window has
// nothing to prepare.
void DockableToolWindow::DockStatePrepare(int, std::uint32_t) {}

int DockableToolWindow::DockVisible() const {
    // isVisible() would be false for each window while the bar or the main frame is hidden, and
    // the layout would then skip them. isHidden() asks about the window itself.
    return isHidden() ? 0 : 1;
}

RectI DockableToolWindow::DockRect() const {
    const QRect r = geometry();
    // Right and bottom are one past the last pixel, as DockPlace expects. A rectangle read back
    // therefore equals the one placed, and the layout does not move windows needlessly.
    return RectI{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void DockableToolWindow::DockFixedSize(std::uint32_t style, int* width, int* height) const {
    FixedSizeFor(style, width, height);
}

void DockableToolWindow::DockPlace(const RectI& rect) {
    setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// The panel alone decides the size of its frame, whatever the bar's style; the base rule serves
// only a frame that has no panel yet.
void ToolPanelFrame::FixedSizeFor(std::uint32_t style, int* width, int* height) const {
    if (!panel) {
        DockableToolWindow::FixedSizeFor(style, width, height);
        return;
    }
    const QSize size = panel->sizeHint();
    *width = size.width();
    *height = size.height();
}

// ---- Dock bars ------------------------------------------------------------------------------------------------------

DockBar::DockBar(QWidget* parent, std::uint32_t style) : QWidget(parent) {
    model_.style = style;
    setAutoFillBackground(true);
}

void DockBar::DockBarLayout(int availableWidth, int availableHeight) {
    // The qualified name reaches the free function; without it the member, which has the same
    // name, would be looked up instead.
    drafter::DockBarLayout(&model_, availableWidth, availableHeight);
}

void DockBar::DockBarOnSizeParent(int, const RectI& parent) {
    DockBarLayout(parent.right - parent.left, parent.bottom - parent.top);
}

// Counts the way DockBarInsertAt does, so the result can be handed back to it later. In a top bar
// with null, A, null, B, C, null, window C is at row 1, column 1. Both stay -1 when the window is
// not in the bar.
void DockBar::RowColumnOf(const DockBarWindow* window, int* row, int* column) const {
    *row = *column = -1;
    const bool horizontal = DockStyleHorizontal(model_.style) != 0;
    int r = 0, c = 0;
    for (std::size_t i = 1; i < model_.entries.size(); ++i) {
        const DockBarWindow* e = model_.entries[i];
        if (!e) {
            if (horizontal) {
                ++r;
                c = 0;
            } else {
                ++c;
                r = 0;
            }
            continue;
        }
        // Compared before the visibility test, so a hidden window's place is found as well; hidden
        // windows ahead of it are not counted.
        if (e == window) {
            *row = r;
            *column = c;
            return;
        }
        if (!e->DockVisible()) continue;
        if (horizontal) {
            ++c;
        } else {
            ++r;
        }
    }
}

// The bar begins with no size and is shown at once; it takes room only when a layout run gives it
// some.
DockBar* DockBarCreate(QWidget* parent, std::uint32_t style) {
    auto* bar = new DockBar(parent, style);
    if (DockStyleHorizontal(style))
        bar->Model().height = 0;
    else
        bar->Model().width = 0;
    bar->setGeometry(0, 0, 0, 0);
    bar->show();
    return bar;
}

// Docks the window by a dropped rectangle when there is one, else by row and column. The new entry
// is made before the old one is removed, so a failed insertion leaves the window where it was.
// Returns 1 when docked, 0 otherwise.
int DockBarInsert(DockBar* bar, DockableToolWindow* window, const RectI* rect, int row, int column) {
    if (!bar || !window) return 0;
    QWidget* previous = window->parentWidget();
    // Without a rectangle there is nothing to move within the same bar.
    if (previous == bar && !rect) return 0;
    // Read now because DockStateChange overwrites it, while the clean-up below depends on where
    // the window came from.
    const int wasDocked = window->docked;
    window->DockStatePrepare(1, bar->Style());
    int taken = -1;
    if (rect) {
        taken = DockRowInsert(&bar->Model(), window, *rect);
        if (taken < 0) {
            window->DockStateChange(wasDocked, bar->Style());
            return 0;
        }
    } else {
        if (!DockBarInsertAt(&bar->Model(), window, row, column)) {
            window->DockStateChange(wasDocked, bar->Style());
            return 0;
        }
        taken = DockBarIndexOf(bar->Model(), window);
    }
    // Changing the parent hides a widget in Qt, which is why show() follows further down.
    if (previous != bar) window->setParent(bar);
    if (rect)
        window->move(rect->left, rect->top);
    else
        window->move(-1, -1);
    window->DockStateChange(1, bar->Style());
    // The window is now listed twice in this bar. Skipping the index just taken removes the old
    // entry and keeps the new one.
    if (previous == bar) {
        (void)DockBarRemoveBar(&bar->Model(), window, taken);
    } else if (wasDocked) {
        if (auto* old = dynamic_cast<DockBar*>(previous)) (void)DockBarRemoveBar(&old->Model(), window, -1);
    }
    window->show();
    bar->update();
    // A window that floated leaves its floating frame, which goes.
    if (!wasDocked && previous) {
        MainFrame* frame = AppMainFrame();
        if (!frame || !frame->MainFrameToolWindowRemove(previous, 1)) delete previous;
    }
    FrameLayoutAgain();
    return 1;
}

// ---- Holders ------------------------------------------------------------------------------------------------------------

ToolPanelHolder::~ToolPanelHolder() {
    // Has to happen in the destructor's body: the record is a member and goes afterwards, while
    // the frame's destructor still releases the images in it.
    ToolPanelHolderDestroyWindows(this);
}

int ToolPanelHolderCreateRecord(ToolPanelHolder* holder, const char* name, int first, int second, int third, int kind,
                                int shown) {
    // Replaces any earlier record. A panel keeps a plain pointer to the record, so this belongs
    // before the panel is made.
    holder->record = std::make_unique<ToolPanelRecord>(name ? name : "", first, second, third, kind, shown);
    return 1;
}

int ToolPanelHolderCreateLinked(ToolPanelHolder* holder, const char* name, int first, int second, int third, int kind,
                                int shown, MenuDocument* document, ToolBarSection* toolBar) {
    (void)ToolPanelHolderCreateRecord(holder, name, first, second, third, kind, shown);
    // Both are only stored here. ToolBarPanelsSave and ToolBarHolderShow later use the section's
    // address to recognise the bar.
    holder->document = document;
    holder->toolBar = toolBar;
    return 1;
}

int ToolPanelHolderFrameCreate(ToolPanelHolder* holder) {
    MainFrame* main = AppMainFrame();
    // The main frame is the parent for now; docking or the floating window takes the frame over.
    // It has no size until then.
    auto* frame = new ToolPanelFrame(main);
    frame->setGeometry(0, 0, 0, 0);
    holder->frame = frame;
    return 1;
}

namespace {

// The frame and, in it, a panel of the host kind: 1 when the panel exists.
int HolderPanelMake(ToolPanelHolder* holder, int hostKind) {
    if (!ToolPanelHolderFrameCreate(holder)) return 0;
    ToolPanel* panel = ToolPanelCreate(holder->frame, holder->record.get(), hostKind);
    if (!panel) {
        // The frame was made just for this panel and must not stay behind as an empty child of the
        // main frame.
        delete holder->frame.data();
        return 0;
    }
    // Ties the parts together: the panel finds its holder, and the frame finds the panel for its
    // size and for releasing the images when it goes.
    panel->holder = holder;
    panel->Core().created = 1;
    holder->frame->panel = panel;
    holder->panel = panel;
    return 1;
}

}  // namespace

int ToolPanelHolderCreateTopBottom(ToolPanelHolder* holder) {
    // Any kind other than bottom makes a top panel; the left and right version below falls back to
    // left in the same way.
    return HolderPanelMake(holder, holder->record->kind == kToolPanelBottom ? kToolPanelBottom : kToolPanelTop);
}

int ToolPanelHolderCreateLeftRight(ToolPanelHolder* holder) {
    return HolderPanelMake(holder, holder->record->kind == kToolPanelRight ? kToolPanelRight : kToolPanelLeft);
}

int ToolPanelHolderLayout(ToolPanelHolder* holder) {
    if (!holder->panel) return 0;
    // The layout is marked done only after an update that succeeded; a failed one returns 0 like a
    // missing panel.
    if (!holder->panel->ToolPanelUpdate(kToolPanelKeepIndex)) return 0;
    ToolPanelLayoutDone(holder->panel);
    return 1;
}

// Builds the windows from the record: a floating panel gets a snapping frame at its stored
// position, any other goes into the dock bar of its side. It returns 1 even when nothing could be
// made, so callers have to check holder->panel.
int ToolPanelHolderShowNow(ToolPanelHolder* holder) {
    if (holder->panel || !holder->record) return 1;
    ToolPanelRecord& record = *holder->record;
    MainFrame* main = AppMainFrame();
    if (record.kind == kToolPanelFloating) {
        if (!HolderPanelMake(holder, kToolPanelFloating)) return 1;
        // Its frame snaps to the panel's sizes, its box hides it, its caption drags it to dock.
        auto* floating = new SnapSizeWindow(
            main, kCaptionHorizontal | kStyleSysMenu | kStyleThickFrame | kStyleCaption);
        floating->setWindowTitle(QString::fromUtf8(record.name.c_str()));
        // Must come before the layout and any later query, since ToolPanelHolderFloating knows a
        // floating panel only by this frame.
        holder->panel->FloatingFrameSet(floating);
        holder->frame->docked = 0;
        (void)ToolPanelHolderLayout(holder);
        floating->ContentSet(holder->frame);
        floating->move(record.placement[0], record.placement[1]);
        if (main) (void)main->MainFrameToolWindowAdd(floating, 0);
        floating->show();
    } else {
        // Relies on the order of the kind constants: with floating handled above, top and bottom
        // must be numbered below left and right.
        const int made = record.kind <= kToolPanelBottom ? ToolPanelHolderCreateTopBottom(holder)
                                                        : ToolPanelHolderCreateLeftRight(holder);
        if (!made) return 1;
        (void)ToolPanelHolderLayout(holder);
        // Docked now: in the side's dock bar at the record's places (none given: the first row's end).
        DockBar* bar = main ? main->MainFrameDockBar(DockSideOfKind(record.kind)) : nullptr;
        if (bar) {
            // The frame is still a child of the main frame here. DockBarInsert takes the parent of
            // an undocked window for its floating frame and removes it, so without clearing the
            // parent the main frame itself would be removed.
            holder->frame->docked = 0;
            holder->frame->setParent(nullptr);
            // The first place is the column and the second the row: places 2 and 1 mean row 1,
            // column 2. With no place given, the full-length value serves as a column no row
            // reaches, so DockBarInsertAt puts the window at the end of row 0.
            const bool placed = record.placement[0] != 0 || record.placement[1] != 0;
            (void)DockBarInsert(bar, holder->frame, nullptr, placed ? record.placement[1] : 0,
                                placed ? record.placement[0] : kDockFullLength);
        }
    }
    holder->panel->update();
    return 1;
}

namespace {

void HolderKindFollowWindow(ToolPanelHolder* holder) {
    if (!holder || !holder->record || !holder->panel) return;
    // Asked first because a floating panel has no dock bar to look at. When neither is found the
    // kind stays as it was.
    if (ToolPanelHolderFloating(holder)) {
        holder->record->kind = kToolPanelFloating;
        return;
    }
    auto* bar = holder->frame ? dynamic_cast<DockBar*>(holder->frame->parentWidget()) : nullptr;
    if (!bar) return;
    switch (bar->Style()) {
    case kDockSideBottom: holder->record->kind = kToolPanelBottom; break;
    case kDockSideLeft: holder->record->kind = kToolPanelLeft; break;
    case kDockSideRight: holder->record->kind = kToolPanelRight; break;
    default: holder->record->kind = kToolPanelTop; break;
    }
}

}  // namespace

// A nonzero flag makes the windows if there are none; zero stores the place in the record and
// destroys them. Hiding thus keeps only the record, and the next show rebuilds from it. Either
// request is a no-op when already met.
int ToolPanelHolderShow(ToolPanelHolder* holder, int flag, int alsoShow, void* /*command*/) {
    if (!holder || !holder->record) return 1;
    ToolPanelRecord& record = *holder->record;
    if (flag) {
        if (!holder->panel) {
            if (!record.prepared[0]) record.prepared[0] = 1;
            (void)ToolPanelHolderShowNow(holder);
            if (alsoShow && holder->panel) holder->panel->ToolPanelShow(5);
        }
        return 1;
    }
    if (!holder->panel) return 1;
    // The kind and place are read from the live windows, so this has to come before they are
    // destroyed.
    HolderKindFollowWindow(holder);
    // The place is kept: floating, the frame's x and y and the rows of the current size; docked, the row
    // and column in the bar.
    if (SmallCaptionWindow* floating = ToolPanelHolderFloating(holder)) {
        record.placement[0] = static_cast<std::int16_t>(floating->x());
        record.placement[1] = static_cast<std::int16_t>(floating->y());
        const ItemTable& sizes = holder->panel->Core().sizes;
        // A floating panel's size is remembered as the row count of its current size entry, or 0
        // when the table is empty.
        record.placement[2] = static_cast<std::int16_t>(
            sizes.entries.empty() ? 0 : ItemTableAt(sizes, sizes.current).rows);
    } else if (auto* bar = holder->frame ? dynamic_cast<DockBar*>(holder->frame->parentWidget()) : nullptr) {
        int row = -1, column = -1;
        bar->RowColumnOf(holder->frame, &row, &column);
        // Column first, then row, the order in which ToolPanelHolderShowNow reads them back.
        record.placement[0] = static_cast<std::int16_t>(column);
        record.placement[1] = static_cast<std::int16_t>(row);
        record.placement[2] = 0;
    }
    ToolPanelHolderDestroyWindows(holder);
    holder->panel = nullptr;
    return 1;
}

SmallCaptionWindow* ToolPanelHolderFloating(const ToolPanelHolder* holder) {
    if (!holder || !holder->panel) return nullptr;
    // Null also when the panel has a floating frame of some other class.
    return dynamic_cast<SmallCaptionWindow*>(holder->panel->FloatingFrame());
}

void ToolPanelHolderDestroyWindows(ToolPanelHolder* holder) {
    // Lets the holder's destructor call this again after a hide has already destroyed the windows.
    if (!holder->panel && !holder->frame) return;
    // Just one window is destroyed: the floating frame, which was given the panel's frame as its
    // content, or else the panel's frame itself. A docked frame then takes itself out of its bar
    // in its destructor.
    if (QWidget* floating = holder->panel ? holder->panel->FloatingFrame() : nullptr) {
        MainFrame* main = AppMainFrame();
        if (!main || !main->MainFrameToolWindowRemove(floating, 1)) delete floating;
    } else {
        delete holder->frame.data();
    }
    holder->frame = nullptr;
    holder->panel = nullptr;
}

void ToolPanelHolderRepaint(ToolPanelHolder* holder, int /*erase*/) {
    // Only asks for a repaint; the drawing happens when the event loop gets to it.
    if (holder && holder->panel) holder->panel->update();
}

int ToolPanelHolderRestore(ToolBarSection* toolBar, void* command) {
    if (toolBar && toolBar->window) {
        // The section stores the holder untyped, so nothing but a ToolPanelHolder may be put in
        // that member. Its recorded shown state decides between showing and hiding.
        auto* holder = static_cast<ToolPanelHolder*>(toolBar->window);
        (void)ToolPanelHolderShow(holder, holder->record ? holder->record->shown : 0, 1, command);
    }
    return 1;
}

// ---- The window host's tool bars ---------------------------------------------------------------------------------------

std::uint32_t ToolPanelHolderCommandId(const ToolPanelHolder* holder, int index) {
    // No item at that index means no command, 0.
    const ToolItem* own = holder && holder->record ? PanelItemAt(holder->record.get(), index) : nullptr;
    if (!own) return 0;
    // The loaded menus' tool bar of the record's name: its button at the same place (the menus renumber
    // their items when the bar of pull-downs is built).
    for (const auto& [key, document] : MenuSetOfSession().documents) {
        for (const auto& entry : document->toolBarSections) {
            const auto* section = static_cast<const ToolBarSection*>(entry->section.get());
            const ToolBarModel* model = section ? ToolBarModelOf(section) : nullptr;
            if (!model || section->name != holder->record->name) continue;
            int n = 0;
            for (const ToolBarButtonModel& button : model->buttons) {
                // Buttons that make no item are not counted, because the record has none for them.
                // With a button, a skipped entry and a flyout, index 1 is the flyout.
                if (ToolBarItemFactory(button.mode, button.state).kind == ToolBarItemKind::kNone) continue;
                // Only modes 1 and 2 carry a command; other items at the index give 0. The panel's
                // own id, returned below, serves when no loaded bar of that name has the place.
                if (n++ == index) return button.mode == 1 || button.mode == 2 ? button.id : 0;
            }
        }
    }
    return own->commandId;
}

namespace {

// The items the factory makes of the bar's buttons; image buttons, flyouts and the colour control take the
// strips' cells in order.
void ToolBarItemsMake(ToolPanelRecord* record, ToolBarSection* section, const ToolBarModel& model) {
    // Advances only for items that have a picture: for a button, a separator, a flyout, a layer
    // list and a colour control, the cells are 0, none, 1, none and 2. The strip's order must
    // match.
    int cell = 0;
    for (const ToolBarButtonModel& button : model.buttons) {
        const ToolBarItemSpec spec = ToolBarItemFactory(button.mode, button.state);
        // The button's name is its item's first text (its tip texts are the record's).
        std::string name = button.texts[0];
        // An item of the section with the same id and a first text overrides the button's own
        // text; if several match, the last one wins.
        for (const auto& item : section->items)
            if (item->commandId == button.id && !item->firstText.empty()) name = item->firstText;
        switch (spec.kind) {
        case ToolBarItemKind::kButton:
        case ToolBarItemKind::kFlyout:
            // A flyout's third text names its bar; until the pointer handling opens it, it runs its own macro.
            {
                auto item = ToolButtonItemMake(button.id, name, cell++);
                item->flyout = spec.kind == ToolBarItemKind::kFlyout ? 1 : 0;
                ToolPanelRecordItemAdd(record, std::move(item));
            }
            break;
        case ToolBarItemKind::kLayerList:
        case ToolBarItemKind::kLinetypeList:
        case ToolBarItemKind::kColourButton: {
            // The property controls: the panel makes each control's window in the item's place through the
            // creation function registered for its id; without one the item stays a placeholder (no command).
            char text[64];
            const char* fallback = spec.kind == ToolBarItemKind::kLayerList      ? "Layer"
                                   : spec.kind == ToolBarItemKind::kLinetypeList ? "Linetype"
                                                                                 : "Colour";
            ResStringLoad(spec.textId, fallback, text, sizeof text);
            // Command 0, since the control acts for itself. The lists take cell -1, which the
            // image step at the end skips.
            auto item = ToolButtonItemMake(0, text, spec.kind == ToolBarItemKind::kColourButton ? cell++ : -1);
            if (spec.width > 0) item->width = item->fixedWidth = static_cast<std::int16_t>(spec.width);
            item->controlId = spec.controlId;
            ToolPanelRecordItemAdd(record, std::move(item));
            break;
        }
        case ToolBarItemKind::kSeparator:
            // The button's own width counts when it is positive, otherwise the factory's.
            ToolPanelRecordItemAdd(record, ToolSeparatorItemMake(button.width > 0 ? button.width : spec.width));
            break;
        case ToolBarItemKind::kNone:
            break;
        }
    }
    // The strip of the current size: from the menu's image file at the bar's offsets, else the bar's own file.
    const int selector = ToolButtonSize() == 32 ? 1 : 0;
    record->images.largeOffset = static_cast<std::int32_t>(model.largeOffset);
    record->images.smallOffset = static_cast<std::int32_t>(model.smallOffset);
    if ((model.largeOffset || model.smallOffset) && !model.imageFile.empty()) {
        const int fd = ::open(model.imageFile.c_str(), O_RDONLY | O_CLOEXEC);
        (void)ToolPanelRecordStripEnsure(record, fd, selector);
        if (fd >= 0) ::close(fd);
    }
    // Reached with a strip only if the menu's image file supplied one; the bar's own file is tried
    // just when it did not.
    if (!ImagePairStrip(record->images, selector)) {
        const std::string own = section->name + kToolBarImageFileExtension;
        const int fd = ::open(own.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ImagePairStripSet(&record->images, BitmapFileLoadAt(fd), selector);
            ::close(fd);
        }
    }
    // The shared pointer keeps the bitmap alive while the items take their cells. Without a strip
    // the items remain, only without pictures.
    const std::shared_ptr<DecodedBitmap> strip = ImagePairStrip(record->images, selector);
    if (!strip) return;
    for (auto& item : record->items)
        if (item->imageIndex >= 0)
            (void)ToolItemImageFromStrip(item.get(), strip.get(), item->imageIndex, ToolButtonSize());
}

}  // namespace

// Replaces any holder of the same bar, builds a new record from the section's model, lets the
// saved state override the defaults and then shows or hides the panel. The items go in before the
// windows are made, because the panel is built from the record.
void ToolBarHolderShow(ToolBarSection* section) {
    if (!section) return;
    const ToolBarModel* model = ToolBarModelOf(section);
    auto& holders = PanelHolders();
    // A bar shown again (its menu loaded again) replaces the holder of the bar of that name; the old
    // section may be gone, so it is only compared.
    holders.erase(std::remove_if(holders.begin(), holders.end(),
                                 [&](const std::unique_ptr<ToolPanelHolder>& h) {
                                     return h->toolBar == section || (h->record && h->record->name == section->name);
                                 }),
                  holders.end());
    std::uint32_t flags = 0;
    // The class code is checked first because the cast to ToolBarRecord is unchecked. A bar with
    // no such record has no flags and starts docked at the top.
    if (section->records && !section->records->records.empty() &&
        section->records->records[0]->ClassCode() == kMenuClassToolBarRecord)
        flags = static_cast<const ToolBarRecord&>(*section->records->records[0]).flags;
    const int kind = (flags & kToolBarFloatingFlag) ? kToolPanelFloating : kToolPanelTop;
    auto holder = std::make_unique<ToolPanelHolder>();
    const std::int32_t* values = model ? model->values : nullptr;
    (void)ToolPanelHolderCreateLinked(holder.get(), section->name.c_str(), values ? values[0] : 0,
                                      values ? values[1] : 0, values ? values[2] : 0, kind, 1, nullptr, section);
    if (model) ToolBarItemsMake(holder->record.get(), section, *model);
    // The bar's state of the last run: shown or hidden, its side and place.
    if (model) (void)ToolPanelStateRead(holder->record.get(), model->documentName.c_str(), section->name.c_str(),
                                        AppGet().profilePath);
    // The address stays valid when the holder moves into the list below, as only the owning
    // pointer moves.
    section->window = holder.get();
    (void)ToolPanelHolderShow(holder.get(), holder->record->shown & 1, 1, nullptr);
    holders.push_back(std::move(holder));
}

// Works out where the bar would appear without making any window: a temporary record gets the same
// defaults as in ToolBarHolderShow and then the saved state. Without a model the three outputs are
// left unchanged.
void ToolBarPlacementRead(ToolBarSection* section, int* code, int* second, int* first) {
    const ToolBarModel* model = section ? ToolBarModelOf(section) : nullptr;
    if (!model) return;
    std::uint32_t flags = 0;
    if (section->records && !section->records->records.empty() &&
        section->records->records[0]->ClassCode() == kMenuClassToolBarRecord)
        flags = static_cast<const ToolBarRecord&>(*section->records->records[0]).flags;
    ToolPanelRecord record(section->name, model->values[0], model->values[1], model->values[2],
                           (flags & kToolBarFloatingFlag) ? kToolPanelFloating : kToolPanelTop, 1);
    (void)ToolPanelStateRead(&record, model->documentName.c_str(), section->name.c_str(), AppGet().profilePath);
    *code = record.kind;
    *second = record.placement[1];
    *first = record.placement[0];
}

ToolPanelStateSource ToolPanelHolderStateSource(ToolPanelHolder* holder, const std::string& group) {
    // Brings the record's kind up to date first, so that the saved side is where the window is now
    // and not where it was opened.
    HolderKindFollowWindow(holder);
    ToolPanelStateSource source;
    source.record = holder ? holder->record.get() : nullptr;
    source.group = group;
    MainFrame* main = AppMainFrame();
    source.frameMinimised = main && main->isMinimized() ? 1 : 0;
    // With no windows the source still carries the record, the group and the main frame's state;
    // windowExists tells that there is no live position to use.
    if (!holder || !holder->panel) return source;
    source.windowExists = 1;
    if (SmallCaptionWindow* floating = ToolPanelHolderFloating(holder)) {
        source.windowVisible = floating->isVisible() ? 1 : 0;
        source.floatingQuery = 1;
        source.frameLeft = floating->x();
        source.frameTop = floating->y();
        const ItemTable& sizes = holder->panel->Core().sizes;
        source.currentValue = sizes.entries.empty() ? 0 : ItemTableAt(sizes, sizes.current).rows;
    } else {
        source.windowVisible = holder->frame && holder->frame->isVisible() ? 1 : 0;
        if (auto* bar = holder->frame ? dynamic_cast<DockBar*>(holder->frame->parentWidget()) : nullptr) {
            int row = -1, column = -1;
            bar->RowColumnOf(holder->frame, &row, &column);
            // A window not found in the bar reports -1, saved as 0. The row comes first here,
            // unlike in the record's placement.
            source.placeA = row < 0 ? 0 : row;
            source.placeB = column < 0 ? 0 : column;
        }
    }
    return source;
}

// Writes the state of those bars whose section belongs to this document, with the document's name
// as the group. Only a null document gives 0; the result of a single write is not reported.
int ToolBarPanelsSave(MenuDocument* document) {
    if (!document) return 0;
    for (const auto& holder : PanelHolders()) {
        if (!holder->record || !holder->toolBar) continue;
        // Only the document's own bars: their sections are compared, never read, until found in the document.
        bool own = false;
        // The section behind a holder may have been destroyed, so its address is looked up among
        // the document's live sections before anything is written.
        for (const auto& entry : document->toolBarSections)
            if (entry->section.get() == holder->toolBar) own = true;
        if (!own) continue;
        (void)ToolPanelStateWrite(ToolPanelHolderStateSource(holder.get(), document->name), AppGet().profilePath);
    }
    return 1;
}

void ToolBarHoldersRelease() {
    // The sections may be gone already: their window members are not read.
    PanelHolders().clear();
}

namespace {
QPen* g_flyoutPen = nullptr;
}  // namespace

// Made on first use and then shared. The reference is good only until FlyoutMarkPenRelease, after
// which the next call makes a new pen.
const QPen& FlyoutMarkPen() {
    if (!g_flyoutPen) {
        // The colour word has red in its low byte: 0x804020 gives red 0x20, green 0x40 and blue
        // 0x80.
        const QColor grey(kFlyoutMarkColour & 0xFF, (kFlyoutMarkColour >> 8) & 0xFF, (kFlyoutMarkColour >> 16) & 0xFF);
        g_flyoutPen = new QPen(grey, 1, Qt::SolidLine);
    }
    return *g_flyoutPen;
}

// Only looks; unlike FlyoutMarkPen it does not make the pen.
int FlyoutMarkPenMade() { return g_flyoutPen ? 1 : 0; }

void FlyoutMarkPenRelease() {
    delete g_flyoutPen;
    // Cleared so that a second release does nothing and a later use builds the pen again.
    g_flyoutPen = nullptr;
}

int FlyoutMarkDraw(QPainter* painter, int x, int y, const QSize& size) {
    if (!painter) return 0;
    FlyoutMarkLine lines[kFlyoutMarkLines];
    // The mark is worked out from the item's lower right corner, so x and y are the item's upper
    // left.
    FlyoutMarkLines(x + size.width(), y + size.height(), lines);
    // Kept and put back at the end, so the caller's later drawing is not affected by the mark's
    // pens.
    const QPen previous = painter->pen();
    const QPen black(Qt::black, 1, Qt::SolidLine);
    for (const FlyoutMarkLine& line : lines) {
        painter->setPen(line.grey ? FlyoutMarkPen() : black);
        painter->drawLine(line.x0, line.y0, line.x1, line.y1);
    }
    painter->setPen(previous);
    return 1;
}

int ToolWindowName(const ToolPanelFrame* window, std::string* name) {
    const ToolPanelRecord* record = window && window->panel ? window->panel->Core().record : nullptr;
    // The name is emptied when there is no record, so the caller never keeps an old one; a null
    // name just asks whether a record exists.
    if (name) *name = record ? record->name : std::string();
    return record ? 1 : 0;
}

// Makes a second panel on the same record, with the item's geometry and its own copy of the size
// table. The record is shared and not owned, so it must outlive the clone. The tool window becomes
// the parent, and no holder is set here.
ToolPanel* ItemWindowClone(QWidget* toolWindow, ToolPanel* item) {
    if (!item || !item->Core().record) return nullptr;
    auto* clone = new ToolPanel(toolWindow, item->Core().record, item->Host().kind);
    clone->setGeometry(item->geometry());
    clone->Core().sizes = item->Core().sizes;
    return clone;
}

}  // namespace drafter
