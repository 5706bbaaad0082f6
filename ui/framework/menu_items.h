// The window side's pictures of menu items and tool buttons: an item's bitmap read from a picture folder,
// and the list of every tool button's image across the loaded menu groups (for the button-image lists of the
// customisation dialogs).
//
//     std::unique_ptr<DecodedBitmap> bitmap = ItemBitmapLoad(item, nullptr);   // <images>/<label>.dfz
//     std::vector<ToolButtonImage> list;
//     int selected = ToolButtonImageListFill(&MenuSetOfSession(), &list, button, &StripsOfBar);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/menus/menu_set.h"
#include "ui/util/window_side_utils.h"

namespace drafter {

// A picture folder (a menu group's own pictures); a null module is the program's images folder.
struct PictureModule {
    std::string folder;  // ends in '/'
};
// The program's images folder; the setter (null: the built-in folder) copies the text and answers the
// previous folder.
std::string ItemPictureFolder();
std::string ItemPictureFolderSet(const char* folder);

// The bitmap of a bitmap item: the picture file named by the item's label (its bitmap name) with the
// picture extension, in the module's folder or the program's images folder, read by the checked BMP
// reader. Null when the item is not a bitmap item or the picture cannot be read.
std::unique_ptr<DecodedBitmap> ItemBitmapLoad(const PullDownItem* item, const PictureModule* module);

// The two image strips of a created tool bar (large and small buttons).
struct ImageStripPair {
    std::shared_ptr<const DecodedBitmap> large;
    std::shared_ptr<const DecodedBitmap> small;
};
// Fetches a bar's strips: 1, or 0 when the bar has none.
using ToolBarStripsFetch = int (*)(ToolBarSection* bar, ImageStripPair* strips);

// One tool button's image: its bar's two strips (shared by the bar's entries and freed with the last) and
// its index in them.
struct ToolButtonImage {
    ImageStripPair strips;
    int imageIndex = 0;
    const ToolButtonItem* button = nullptr;
    // The strip the image is painted from: the large one for the large form, else the small one.
    const DecodedBitmap* Strip(int largeForm) const {
        return largeForm ? strips.large.get() : strips.small.get();
    }
};

// Appends one entry per image button (mode 1 button or 2 flyout) of every created tool bar (one with a
// window) of every document, in the table's order, bar order and button order; a bar's strips are fetched
// once, at its first image button, and a bar without strips adds nothing. Answers the index of the entry of
// button, or -1.
int ToolButtonImageListFill(const MenuGroupTable* table, std::vector<ToolButtonImage>* list,
                            const void* button, ToolBarStripsFetch fetch);

}  // namespace drafter
