// The owner-drawn list of tool-button images.
#include "ui/frame/tool_button_image_list_qt.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include <cstdint>

#include "ui/frame/frame_menu_handlers.h"
#include "ui/framework/paint_utils.h"
#include "ui/framework/tool_panel.h"

namespace drafter {

namespace {

// Shows tool-button images as rows of a list widget and paints them itself. Each row item takes
// ownership of its entry and also publishes the entry's address as item data, which is where the
// delegate and Entry read it back. The row height and the picture size both come from
// ToolButtonSize. Deleting an item deletes its entry, so a pointer answered by Entry must not be
// kept longer than its row.
constexpr int kEntryRole = Qt::UserRole + 1;

// A row's value is the entry's address; two rows order as the list's rule orders those values read as
// colours.
class ToolButtonImageItem : public QListWidgetItem {
public:
    explicit ToolButtonImageItem(ToolButtonImage* entry) : entry_(entry) {
        // The address is stored as void*, so readers must take it out as void* and then cast to
        // ToolButtonImage.
        setData(kEntryRole, QVariant::fromValue(static_cast<void*>(entry)));
    }
    ~ToolButtonImageItem() override { delete entry_; }
    bool operator<(const QListWidgetItem& other) const override {
        const auto* that = dynamic_cast<const ToolButtonImageItem*>(&other);
        // An item of another class has no entry to compare, so Qt's own item comparison decides.
        if (!that) return QListWidgetItem::operator<(other);
        const auto mine = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(entry_));
        const auto theirs = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(that->entry_));
        return ToolButtonImageCompare(mine, theirs) < 0;
    }

private:
    ToolButtonImage* entry_ = nullptr;
};

class ToolButtonImageDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* entry = static_cast<const ToolButtonImage*>(index.data(kEntryRole).value<void*>());
        const QRect r = option.rect;
        // The background is filled before the null test, so a row without an entry is still
        // painted blank.
        painter->fillRect(r, option.palette.base());
        if (!entry) return;
        const int b = ToolButtonSize();
        // Only size 32 asks for strip 1; every other size takes strip 0.
        const QPixmap strip = BitmapToPixmap(entry->Strip(b == 32 ? 1 : 0));
        if (!strip.isNull()) {
            const int x = ToolButtonImageDrawX(r.left(), r.width(), b);
            // Pictures lie side by side in the strip, each b wide: index 3 at size 16 copies the
            // columns 48 to 63.
            painter->drawPixmap(QPoint(x, r.top()), strip, QRect(b * entry->imageIndex, 0, b, b));
        }
        if (option.state & QStyle::State_Selected) {
            painter->save();
            // XOR with white inverts what is already there, so this must follow the drawing of the
            // picture. The restore puts the normal composition mode back for whatever is painted
            // next.
            painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter->fillRect(r, Qt::white);
            painter->restore();
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), ToolButtonImageItemHeight(ToolButtonSize()));
    }
};

}  // namespace

ToolButtonImageList::ToolButtonImageList(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new ToolButtonImageDelegate(this));
    // Lets Qt measure one row and reuse the result, which suits rows whose height depends only on
    // the tool-button size.
    setUniformItemSizes(true);
}

ToolButtonImageList::~ToolButtonImageList() = default;

int ToolButtonImageList::ToolButtonImageListAdd(std::unique_ptr<ToolButtonImage> entry) {
    if (!entry) return 0;
    // From here the item owns the entry and the list owns the item, so removing the row or
    // destroying the list frees both.
    addItem(new ToolButtonImageItem(entry.release()));
    return 1;
}

const ToolButtonImage* ToolButtonImageList::Entry(int row) const {
    // A row out of range has no item and answers null.
    const QListWidgetItem* it = item(row);
    return it ? static_cast<const ToolButtonImage*>(it->data(kEntryRole).value<void*>()) : nullptr;
}

int ToolButtonImageList::ItemHeight() const {
    return ToolButtonImageItemHeight(ToolButtonSize());
}

}  // namespace drafter
