// The owner-drawn list of tool-button images (the tool-bar customisation's image choice): each row carries a
// ToolButtonImage (ui/framework/menu_items.h), owned by the list, drawn from its bar's large or small strip at
// the tool-button size, centred in the row; a selected row is drawn inverted.
//
//     ToolButtonImageList list;
//     list.ToolButtonImageListAdd(std::make_unique<ToolButtonImage>(entry));   // null is refused
#pragma once

#include <QListWidget>

#include <memory>
#include <vector>

#include "ui/framework/menu_items.h"

namespace drafter {

class ToolButtonImageList : public QListWidget {
public:
    explicit ToolButtonImageList(QWidget* parent = nullptr);
    ~ToolButtonImageList() override;
    // Appends the entry as a row: 1, or 0 for null.
    int ToolButtonImageListAdd(std::unique_ptr<ToolButtonImage> entry);
    const ToolButtonImage* Entry(int row) const;
    // The row height: the tool-button size + 1.
    int ItemHeight() const;
};

}  // namespace drafter
