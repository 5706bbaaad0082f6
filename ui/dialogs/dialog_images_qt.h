// The window side's image tiles of the programmable dialogs: the tile engine behind DialogImageServices
// (commands/dialogs/colour_dialogs.h). A dialog draws a tile's image by filling rectangles in colour numbers
// (negative numbers are the window's own colours: the dialog face); the images are kept as Qt images, by
// dialog and tile key, for the window that shows the dialog.
//
//     DialogImagesQtInstall();                       // the window host's start-up
//     QImage grid = DialogTileImage(dialog, "grid_1");
//
// Only the images of the dialog drawn last are kept: a dialog that starts drawing drops those of the others
// (a dialog's images are drawn while it is set up, and a released dialog never says so).
#pragma once

#include <QImage>

namespace drafter {

struct Dialog;

// An image tile's size when the tile has no image yet: 24 x 5 cells of 10 pixels.
constexpr int kDialogImageWidth = 240;
constexpr int kDialogImageHeight = 50;

// Installs the tile engine into the dialogs' image services; DialogImagesQtRelease takes it out and drops
// every image.
void DialogImagesQtInstall();
void DialogImagesQtRelease();

// The image of a tile (null when it has none).
QImage DialogTileImage(const Dialog* dialog, const char* key);

}  // namespace drafter
