// The window side's image tiles of the programmable dialogs (dialog_images_qt.h).
#include "ui/dialogs/dialog_images_qt.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "commands/dialogs/colour_dialogs.h"
#include "devices/raster_driver.h"

namespace drafter {

namespace {

using TileKey = std::pair<const Dialog*, std::string>;
// Tiles stay here after drawing ends, so that DialogTileImage can hand them out. g_target points
// at a value inside the map, which holds because inserting into a std::map does not move its other
// elements.
std::map<TileKey, QImage> g_images;
// The tile being drawn (between start and end).
QImage* g_target = nullptr;
std::unique_ptr<QPainter> g_painter;

QColor ColourOf(int colour) {
    // Negative numbers are the window's own colours: the dialog's face.
    if (colour < 0) return QApplication::palette().color(QPalette::Window);
    // The colour is packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
    // 0xFF8000 becomes 255, 128, 0.
    const std::uint32_t rgb = RasterColour(colour);
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

int ImageSize(Dialog* dialog, const char* key, int* width, int* height) {
    if (!key || !width || !height) return 0;
    // A tile not drawn yet still gets an answer, the default size; only a null argument gives 0.
    const auto found = g_images.find(TileKey(dialog, key));
    *width = found != g_images.end() ? found->second.width() : kDialogImageWidth;
    *height = found != g_images.end() ? found->second.height() : kDialogImageHeight;
    return 1;
}

int ImageStart(Dialog* dialog, const char* key) {
    // One tile is drawn at a time: a start before the previous ImageEnd is refused.
    if (!key || g_target) return 0;
    // Tiles of other dialogs are dropped here. Their pointers are only compared, not followed, so
    // those dialogs may already be gone.
    for (auto it = g_images.begin(); it != g_images.end();)
        it = it->first.first != dialog ? g_images.erase(it) : std::next(it);
    QImage& image = g_images[TileKey(dialog, key)];
    // Only a new entry is null; a tile drawn before keeps its pixels, and the new fills go over
    // them.
    if (image.isNull()) image = QImage(kDialogImageWidth, kDialogImageHeight, QImage::Format_RGB32);
    g_target = &image;
    g_painter = std::make_unique<QPainter>(g_target);
    return 1;
}

void ImageFill(int x, int y, int width, int height, int colour) {
    if (g_painter) g_painter->fillRect(x, y, width, height, ColourOf(colour));
}

void ImageEnd() {
    // The painter must finish before its image can go away, so it is destroyed first. With no tile
    // open this does nothing.
    g_painter.reset();
    g_target = nullptr;
}

void ImageRelease(Dialog* dialog, const char* key) {
    if (key) g_images.erase(TileKey(dialog, key));
}

}  // namespace

void DialogImagesQtInstall() {
    DialogImageServices services;
    services.size = &ImageSize;
    services.start = &ImageStart;
    services.fill = &ImageFill;
    services.end = &ImageEnd;
    services.release = &ImageRelease;
    (void)DialogImageServicesSet(services);
}

void DialogImagesQtRelease() {
    (void)DialogImageServicesSet(DialogImageServices{});
    // The services are taken out first, then an open painter is ended, because clearing the map
    // destroys the image it paints on.
    ImageEnd();
    g_images.clear();
}

QImage DialogTileImage(const Dialog* dialog, const char* key) {
    if (!key) return QImage();
    const auto found = g_images.find(TileKey(dialog, key));
    // The QImage returned shares its pixels until one side changes, so later drawing does not
    // alter the caller's copy. An unknown tile gives a null image.
    return found != g_images.end() ? found->second : QImage();
}

}  // namespace drafter
