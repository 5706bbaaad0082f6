// The colour selection and menu choice dialogs (colour_dialogs.h).
#include "commands/dialogs/colour_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace drafter {

namespace {

// Runs two modal dialogs, one that picks a colour number and one that picks a menu. Each run
// registers its definition if needed, starts a dialog, attaches callbacks, and after DialogRun
// takes the result the callbacks left in file-level state. A colour chosen by tile, grid or typed
// number passes one range check before it reaches g_values.chosen, while the menu's OK callback
// leaves a list index in g_menuChosen. That state is shared, so a run started inside another of
// the same kind would overwrite it. The drawing and menu hooks are tested for null before use.
ColourDialogValues g_values;
DialogImageServices g_images;
MenuChoiceServices g_menus;

// Gives keys such as "c7"; ColourTileAction reads the number back from behind the c, so the format
// and that callback must change together.
std::string ColourKey(int colour) {
    char key[16];
    std::snprintf(key, sizeof key, kColourTileKeyFormat, colour);
    return key;
}

// Ours: the names of the colours with tiles of their own (besides their numbers).
const char* OwnTileLabel(int colour) {
    // Indexed by colour number, so the order matters. Ten names match kColourOwnTilesLow being 9;
    // a larger constant would index past the array.
    static const char* const kNames[10] = {"By block", "Red",     "Yellow", "Green", "Cyan",
                                           "Blue",     "Magenta", "White",  "Grey",  "Light grey"};
    if (colour >= 0 && colour <= kColourOwnTilesLow) return kNames[colour];
    if (colour == kColourByLayer) return "By layer";
    return "Grey shade";
}

void ColourDefinition() {
    if (DialogDefinitionFind(kColourDialogName)) return;
    DialogDefinition d;
    d.name = kColourDialogName;
    DialogTileAdd(&d, kColourShownTile, kDialogTileText, "Colour");
    DialogTileAdd(&d, kColourNumberTile, kDialogTileEdit, "Colour number");
    for (int c = 0; c <= kColourByLayer; ++c) {
        // Leaves out 10 to 249, which the two grids cover, so 17 tiles are made here.
        if (c > kColourOwnTilesLow && c < kColourOwnTilesHigh) continue;
        DialogTileAdd(&d, ColourKey(c), kDialogTileButton, OwnTileLabel(c));
    }
    DialogTileAdd(&d, kColourGridTiles[0], kDialogTileButton, "Colours 10 to 240 (column,row)");
    DialogTileAdd(&d, kColourGridTiles[1], kDialogTileButton, "Colours 11 to 249 (column,row)");
    DialogTileAdd(&d, kDialogAcceptKey, kDialogTileButton, "OK");
    DialogTileAdd(&d, kDialogCancelKey, kDialogTileButton, "Cancel");
    DialogDefinitionAdd(d);
}

// Accepts 0 to 256, but the two ends only when the run was started with a non-zero special. After
// ColourDialog(7, 0, 0) the number 0 is refused and 1 is accepted.
bool Allowed(int colour) {
    if (colour < kColourByBlock || colour > kColourByLayer) return false;
    return g_values.special || (colour != kColourByBlock && colour != kColourByLayer);
}

void ShowColour(Dialog* dialog) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", g_values.chosen);
    TileSetValue(dialog, kColourNumberTile, text);
    TileSetValue(dialog, kColourShownTile, text);
}

// Common end of the tile, number and grid callbacks. A refused colour shows a message and keeps
// the earlier choice.
void Choose(Dialog* dialog, int colour) {
    if (!Allowed(colour)) {
        DialogShowError(dialog, "That colour cannot be chosen here.");
        return;
    }
    DialogShowError(dialog, nullptr);
    g_values.chosen = colour;
    ShowColour(dialog);
}

void ColourTileAction(Dialog* dialog, const char* key) {
    if (key && key[0] == 'c') Choose(dialog, std::atoi(key + 1));
}

void NumberAction(Dialog* dialog, const char* key) {
    char text[kDialogValueSize];
    TileGetValue(dialog, key, text, sizeof text);
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // Refuses text without leading digits or with anything after them, so "12a" is an error and
    // not 12.
    if (end == text || *end != '\0') {
        DialogShowError(dialog, "Type a colour number from 0 to 256.");
        return;
    }
    Choose(dialog, static_cast<int>(n));
}

// A grid tile: its value says the cell ("column,row"); the window side sets it from the pointer.
void GridAction(Dialog* dialog, const char* key) {
    // Only the two grid tiles use this callback, so a key that is not the second grid's means the
    // first.
    const int grid = std::strcmp(key, kColourGridTiles[1]) == 0 ? 1 : 0;
    char text[kDialogValueSize];
    TileGetValue(dialog, key, text, sizeof text);
    int column = -1, row = -1;
    if (std::sscanf(text, "%d,%d", &column, &row) != 2 || column < 0 || column >= kColourGridColumns ||
        row < 0 || row >= kColourGridRows) {
        DialogShowError(dialog, "Give the cell as column,row (0-23, 0-4).");
        return;
    }
    Choose(dialog, ColourGridColour(grid, column, row));
}

// OK stays in the dialog only when the edit tile holds a whole number that Allowed refuses. Text
// that is no number is passed over and the last choice stands: "abc" typed with 7 chosen still
// gives 7.
void AcceptAction(Dialog* dialog, const char*) {
    // A number typed and not yet taken counts.
    char text[kDialogValueSize];
    TileGetValue(dialog, kColourNumberTile, text, sizeof text);
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // A number equal to the current choice skips the check, so an initial 0 can be confirmed
    // unchanged even when special is 0.
    if (end != text && *end == '\0' && n != g_values.chosen) {
        if (!Allowed(static_cast<int>(n))) {
            DialogShowError(dialog, "That colour cannot be chosen here.");
            return;
        }
        g_values.chosen = static_cast<int>(n);
    }
    DialogEnd(dialog, kDialogStatusAccept);
}
// Serves both dialogs. The status alone makes the caller drop the choice, so no state is reset
// here.
void CancelAction(Dialog* dialog, const char*) {
    DialogEnd(dialog, kDialogStatusCancel);
}

void DrawGrid(Dialog* dialog, int grid) {
    const char* key = kColourGridTiles[grid];
    int width = 0, height = 0;
    // All four hooks are needed to draw; without them the grid can still be used through its
    // tile's value.
    if (!g_images.size || !g_images.start || !g_images.fill || !g_images.end) return;
    if (!g_images.size(dialog, key, &width, &height) || !g_images.start(dialog, key)) return;
    // The background goes first because each cell stops one pixel short of the next, and the gaps
    // show it as grid lines.
    g_images.fill(0, 0, width, height, kColourGridBackground);
    for (int i = 0; i < kColourGridColumns; ++i)
        for (int r = 0; r < kColourGridRows; ++r) {
            const ColourCellRect cell = ColourGridCell(i, r, width, height);
            g_images.fill(cell.x, cell.y, cell.width, cell.height, ColourGridColour(grid, i, r));
        }
    g_images.end();
}

// ---- Menu choice ----------------------------------------------------------------------------------------

int g_menuChosen = -1;

void MenuDefinition() {
    if (DialogDefinitionFind(kMenuChoiceDialogName)) return;
    DialogDefinition d;
    d.name = kMenuChoiceDialogName;
    DialogTileAdd(&d, kMenuChoiceListTile, kDialogTileList, "Menu");
    for (int i = 1; i <= kMenuChoiceImageTiles; ++i)
        DialogTileAdd(&d, MenuChoiceImageKey(i), kDialogTileButton, "Menu image");
    DialogTileAdd(&d, kDialogAcceptKey, kDialogTileButton, "OK");
    DialogTileAdd(&d, kDialogCancelKey, kDialogTileButton, "Cancel");
    DialogDefinitionAdd(d);
}

// An image tile chooses the menu of its place (image n is list index n - 1).
void MenuImageAction(Dialog* dialog, const char* key) {
    // The prefix must match the one MenuChoiceImageKey builds. "menu_image_3" gives n = 3 and
    // selects list index 2.
    const int n = std::atoi(key + std::strlen("menu_image_"));
    const int count = g_menus.count ? g_menus.count() : 0;
    // The number of tiles is fixed, so those beyond the last menu do nothing.
    if (n >= 1 && n <= count) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", n - 1);
        TileSetValue(dialog, kMenuChoiceListTile, text);
    }
}
// Only a whole number in the list tile counts as a selection; other text leaves -1, which
// MenuChoiceDialog turns into null.
void MenuAccept(Dialog* dialog, const char*) {
    char text[kDialogValueSize];
    TileGetValue(dialog, kMenuChoiceListTile, text, sizeof text);
    char* end = nullptr;
    const long index = std::strtol(text, &end, 10);
    g_menuChosen = end != text && *end == '\0' ? static_cast<int>(index) : -1;
    DialogEnd(dialog, kDialogStatusAccept);
}

}  // namespace

// The first grid holds the even numbers, falling from 18 to 10 down its first column; the second
// holds the odd ones, rising from 11 to 19. Each column adds 10, so cell (3,1) is 46 in the first
// and 43 in the second, and the last cells are 240 and 249.
int ColourGridColour(int grid, int column, int row) {
    return grid == 0 ? 18 - 2 * row + 10 * column : 11 + 2 * row + 10 * column;
}

// Both edges are divided from the full size, so rounding does not build up across the image. At
// width 100, cell 0 starts at 0 and is 3 wide, cell 1 starts at 4, and cell 23 starts at 95 and is
// 4 wide.
ColourCellRect ColourGridCell(int i, int r, int width, int height) {
    ColourCellRect c;
    c.x = i * width / kColourGridColumns;
    c.y = r * height / kColourGridRows;
    c.width = ((i + 1) * width / kColourGridColumns) - (i * width / kColourGridColumns) - 1;
    c.height = ((r + 1) * height / kColourGridRows) - 1 - (r * height / kColourGridRows);
    return c;
}

// Uses the same rectangles as the drawing, so a pixel gives the colour shown there. Gaps belong to
// no cell: at width 100, x = 3 gives -1.
int ColourGridHit(int grid, int x, int y, int width, int height) {
    for (int i = 0; i < kColourGridColumns; ++i)
        for (int r = 0; r < kColourGridRows; ++r) {
            const ColourCellRect c = ColourGridCell(i, r, width, height);
            if (x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height)
                return ColourGridColour(grid, i, r);
        }
    return -1;
}

const ColourDialogValues& ColourDialogState() {
    return g_values;
}

DialogImageServices DialogImageServicesSet(const DialogImageServices& services) {
    const DialogImageServices old = g_images;
    g_images = services;
    return old;
}

int ColourDialog(int initial, int special, int value) {
    // Set before the dialog starts because the callbacks read it; chosen begins as initial so that
    // OK without a choice returns the initial colour.
    g_values.initial = initial;
    g_values.chosen = initial;
    g_values.special = special;
    g_values.value = value < 0 ? -value : value;
    ColourDefinition();
    Dialog* dialog = DialogStart(kColourDialogName, nullptr, nullptr, 0);
    if (!dialog) return initial;
    TileSetAction(dialog, kColourNumberTile, &NumberAction);
    for (int c = 0; c <= kColourByLayer; ++c) {
        // Must skip the same numbers as ColourDefinition, which made no tiles for them.
        if (c > kColourOwnTilesLow && c < kColourOwnTilesHigh) continue;
        TileSetAction(dialog, ColourKey(c).c_str(), &ColourTileAction);
    }
    TileSetAction(dialog, kColourGridTiles[0], &GridAction);
    TileSetAction(dialog, kColourGridTiles[1], &GridAction);
    DrawGrid(dialog, 0);
    DrawGrid(dialog, 1);
    TileSetAction(dialog, kDialogAcceptKey, &AcceptAction);
    TileSetAction(dialog, kDialogCancelKey, &CancelAction);
    // Puts the initial number in the edit tile, which AcceptAction later compares with the choice.
    ShowColour(dialog);
    // Disabling covers the two tiles only; typed numbers are held back by Allowed.
    if (special == 0) {
        TileSetMode(dialog, ColourKey(kColourByBlock).c_str(), kDialogTileDisabled);
        TileSetMode(dialog, ColourKey(kColourByLayer).c_str(), kDialogTileDisabled);
    }
    TileSetMode(dialog, kColourNumberTile, kDialogTileFocus);
    TileSetMode(dialog, kDialogAcceptKey, kDialogTileDefault);
    const int status = DialogRun(dialog);
    DialogRelease(dialog);
    // After a cancel, chosen may still hold a colour tried in the dialog, so initial is returned
    // instead.
    return status == kDialogStatusAccept ? g_values.chosen : g_values.initial;
}

MenuChoiceServices MenuChoiceServicesSet(const MenuChoiceServices& services) {
    const MenuChoiceServices old = g_menus;
    g_menus = services;
    return old;
}

std::string MenuChoiceImageKey(int index) {
    return "menu_image_" + std::to_string(index);
}

void* MenuChoiceDialog() {
    MenuDefinition();
    Dialog* dialog = DialogStart(kMenuChoiceDialogName, nullptr, nullptr, 0);
    if (!dialog) return nullptr;
    for (int i = 1; i <= kMenuChoiceImageTiles; ++i)
        if (!TileSetAction(dialog, MenuChoiceImageKey(i).c_str(), &MenuImageAction)) break;
    TileSetAction(dialog, kDialogAcceptKey, &MenuAccept);
    TileSetAction(dialog, kDialogCancelKey, &CancelAction);
    const int count = g_menus.count ? g_menus.count() : 0;
    std::vector<std::string> names;
    int selected = -1;
    const std::string current =
        g_menus.current ? g_menus.current().substr(0, kMenuChoiceNameMax) : std::string();
    for (int i = 1; i <= count; ++i) {
        names.push_back(g_menus.name ? g_menus.name(i) : std::string());
        // Both names are cut to kMenuChoiceNameMax characters before comparing. The loop does not
        // stop at a match, so the last of several equal names is selected.
        if (!current.empty() && names.back().substr(0, kMenuChoiceNameMax) == current) selected = i - 1;
    }
    g_menuChosen = -1;
    TileSetList(dialog, kMenuChoiceListTile, names);
    if (selected >= 0) TileSetValue(dialog, kMenuChoiceListTile, std::to_string(selected).c_str());
    const int status = DialogRun(dialog);
    // Done before DialogRelease because the hook takes the dialog.
    if (g_images.release)
        for (int i = 1; i <= kMenuChoiceImageTiles; ++i)
            g_images.release(dialog, MenuChoiceImageKey(i).c_str());
    DialogRelease(dialog);
    if (status != kDialogStatusAccept || g_menuChosen < 0 || !g_menus.menuAt) return nullptr;
    // List indexes start at 0 and menus at 1, so index 2 asks for menu 3.
    return g_menus.menuAt(g_menuChosen + 1);
}

}  // namespace drafter
