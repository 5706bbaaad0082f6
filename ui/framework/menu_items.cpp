// Menu item pictures and the tool-button image list (menu_items.h).
#include "ui/framework/menu_items.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "database/core/fixed_names.h"

namespace drafter {

namespace {

// Loads menu item bitmaps from a picture folder and lists the tool buttons' images across the
// loaded menu groups. The program's folder is one shared string, read by ItemBitmapLoad when no
// module is given and replaced by ItemPictureFolderSet. ToolButtonImageListFill reads no files
// itself: it walks bars and their records in step and gets each bar's strips from the caller's
// fetch function.
std::string& PictureFolder() {
    static std::string folder = DRAFTER_IMAGE_DIR;
    return folder;
}

constexpr int kButtonModeButton = 1;
constexpr int kButtonModeFlyout = 2;
constexpr int kButtonModeControl = 3;
constexpr int kControlStateWithImage = 2;  // the colour button

}  // namespace

std::string ItemPictureFolder() {
    return PictureFolder();
}

std::string ItemPictureFolderSet(const char* folder) {
    std::string previous = PictureFolder();
    // The text must end in '/', because ItemBitmapLoad joins folder and name without adding a
    // separator.
    PictureFolder() = folder ? folder : DRAFTER_IMAGE_DIR;
    return previous;
}

std::unique_ptr<DecodedBitmap> ItemBitmapLoad(const PullDownItem* item, const PictureModule* module) {
    if (!item || !(item->flags & kMenuFlagBitmap) || item->firstText.empty()) return nullptr;
    // The name is a file name in the folder, never a path.
    if (item->firstText.find('/') != std::string::npos) return nullptr;
    const std::string folder = module ? module->folder : PictureFolder();
    const std::string path = folder + item->firstText + kPictureResourceExtension;
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return nullptr;
    struct stat info {};
    std::unique_ptr<DecodedBitmap> bitmap;
    // Checking the open descriptor ties the test to the very file that is read; a directory can be
    // opened read-only but stops here.
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode))
        bitmap = BmpLoadFromFile(nullptr, file, info.st_size);
    ::close(file);
    return bitmap;
}

int ToolButtonImageListFill(const MenuGroupTable* table, std::vector<ToolButtonImage>* list,
                            const void* button, ToolBarStripsFetch fetch) {
    if (!table || !list || !fetch) return -1;
    int selected = -1;
    for (const auto& [name, document] : table->documents) {
        for (const auto& entry : document->ToolBars) {
            auto* bar = static_cast<ToolBarSection*>(entry->section.get());
            if (!bar || !bar->window) continue;
            ImageStripPair strips;
            bool fetched = false;
            int imageIndex = 0;
            for (std::size_t i = 0; i < bar->items.size(); ++i) {
                // Record 0 is the bar's own; record i + 1 describes item i.
                const MenuRecordArray* records = bar->records.get();
                // Three items need four records; with only three, the walk of this bar ends at
                // item 2.
                if (!records || i + 1 >= records->records.size()) break;
                const MenuObject* record = records->records[i + 1].get();
                if (record->ClassCode() != kMenuClassToolButtonRecord) continue;
                const auto* buttonRecord = static_cast<const ToolButtonRecord*>(record);
                const int mode = buttonRecord->mode;
                // The colour control's placeholder cell sits in the strips between the buttons' pictures.
                if (mode == kButtonModeControl && buttonRecord->state == kControlStateWithImage) {
                    // A button, the colour control and another button get cells 0, 1 and 2, so the
                    // second button's index is 2 although the control adds no entry.
                    ++imageIndex;
                    continue;
                }
                // Other modes have no cell in the strips, so they leave imageIndex alone.
                if (mode != kButtonModeButton && mode != kButtonModeFlyout) continue;
                if (!fetched) {
                    fetched = true;
                    // Leaves only this bar's loop; nothing of the bar has been appended yet.
                    if (!fetch(bar, &strips)) break;  // no strips: the bar adds nothing
                }
                ToolButtonImage image;
                image.strips = strips;
                image.imageIndex = imageIndex++;
                image.button = static_cast<const ToolButtonItem*>(bar->items[i].get());
                // Taken before push_back, so the size is the new entry's index, counting entries
                // the list held on arrival.
                if (image.button == button) selected = static_cast<int>(list->size());
                list->push_back(std::move(image));
            }
        }
    }
    return selected;
}

}  // namespace drafter
