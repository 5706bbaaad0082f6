// The colour selection dialog and the menu choice dialog: two programmable dialogs other dialogs and
// commands call.
//
//     const int colour = ColourDialog(7, 1, 0);   // 7 when cancelled; 0 and 256 allowed (flag 1)
//     void* menu = MenuChoiceDialog();            // a menu of the session's menu set, or null
//
// The colour dialog shows the colour numbers 0 to 9 and 250 to 256 as tiles of their own and 10 to 249 in
// two image tiles of 24 x 5 cells. Images are drawn through DialogImageServices (the window side's tile
// engine; without it nothing is drawn and the console form lists the tiles). In the console form a grid is
// chosen by setting its tile's value to "column,row" and then entering its key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/dialogs/dialog_model.h"
#include "database/core/logical_colour.h"

namespace drafter {

// ---- Colour dialog ---------------------------------------------------------------------------------------

inline constexpr const char* kColourDialogName = "colour_select";
inline constexpr const char* kColourTileKeyFormat = "c%d";  // the tile of a colour number
inline constexpr const char* kColourNumberTile = "colour_number";
inline constexpr const char* kColourShownTile = "colour_shown";
inline constexpr const char* kColourGridTiles[2] = {"grid_1", "grid_2"};
constexpr int kColourOwnTilesLow = 9;     // 0 to 9 have tiles of their own
constexpr int kColourOwnTilesHigh = 250;  // 250 to 256 too
constexpr int kColourGridColumns = 24;
constexpr int kColourGridRows = 5;
// The image fill of the dialog background, before the cells.
constexpr int kColourGridBackground = -15;
// The tile modes the dialog sets beside enabled and disabled: focus and default.
constexpr int kDialogTileFocus = 2;
constexpr int kDialogTileDefault = 3;

// The colour of cell (column i, row r, 0 at the top) of grid 0 (18 - 2r + 10i) or grid 1 (11 + 2r + 10i).
int ColourGridColour(int grid, int column, int row);
// The cell rectangle of (i, r) in an image of width x height pixels.
struct ColourCellRect {
    int x, y, width, height;
};
ColourCellRect ColourGridCell(int column, int row, int width, int height);
// The colour under pixel (x, y) of a grid image, -1 outside the cells.
int ColourGridHit(int grid, int x, int y, int width, int height);

// → the chosen colour when accepted, else the initial colour. special 0: by block (0) and by layer (256)
// cannot be chosen. value is kept as its absolute value (ColourDialogValue).
int ColourDialog(int initial, int special, int value);
// The module's values of the last run (tests).
struct ColourDialogValues {
    int initial = 0;
    int chosen = 0;
    int special = 0;
    int value = 0;
};
const ColourDialogValues& ColourDialogState();

// Image tiles: the window side's tile engine draws them.
struct DialogImageServices {
    int (*size)(Dialog* dialog, const char* key, int* width, int* height) = nullptr;  // → 1
    int (*start)(Dialog* dialog, const char* key) = nullptr;                          // → 1
    void (*fill)(int x, int y, int width, int height, int colour) = nullptr;
    void (*end)() = nullptr;
    void (*release)(Dialog* dialog, const char* key) = nullptr;  // the images of a tile freed
};
DialogImageServices DialogImageServicesSet(const DialogImageServices& services);

// ---- Menu choice -----------------------------------------------------------------------------------------

inline constexpr const char* kMenuChoiceDialogName = "menu_choice";
inline constexpr const char* kMenuChoiceListTile = "menu_list";
constexpr int kMenuChoiceImageTiles = 24;
constexpr int kMenuChoiceNameMax = 40;

// The menu set the dialog chooses from: menus 1 to count, the current one's name.
struct MenuChoiceServices {
    int (*count)() = nullptr;
    std::string (*name)(int index) = nullptr;  // 1 to count
    std::string (*current)() = nullptr;        // "" without a loaded set
    void* (*menuAt)(int index) = nullptr;      // 1 to count, null outside
};
MenuChoiceServices MenuChoiceServicesSet(const MenuChoiceServices& services);
// The image tile keys ("menu_image_1" to "menu_image_24").
std::string MenuChoiceImageKey(int index);
// → the menu at the chosen list index + 1, or null (cancelled, nothing chosen, or the dialog cannot start).
void* MenuChoiceDialog();

}  // namespace drafter
