// The image file of a menu's tool bars (".dfy" beside the compiled menu): every bar's large and small
// picture strips, and an index that finds them by the bar's first name.
//
// Layout, little-endian (written in every image file: never change):
//   offset 0       32 bits: the index's offset (written 0 first, patched when the index is written)
//   offset 4       for each tool bar in order whose strips were made: its large strip, then its small strip,
//                  each a device-independent bitmap image (devices/bitmap_stream.h)
//   index offset   the index through the menu archive: tool-bar name -> {large strip's offset, small's}
//
// A strip holds one cell per record of the bar that shows a picture (a button, a flyout, the second
// built-in control), at least one, side by side: kToolImageLarge or kToolImageSmall pixels square. A
// button's two pictures are the files its first and second text name (with the picture extension) in the
// group's picture folder (ItemModuleLoad), scaled to the cell; the built-in control takes a placeholder. A
// bar has strips only when its last record was added; an earlier button whose pictures are missing leaves its
// cells blank. Files are made beside their place under a name of their own and renamed into it; a failed
// write deletes what it wrote and answers 0.
//
//     ImageCacheWriteTo(doc, "/menus/drafter.dfy");  // after compiling: strips from the pictures
//     ImageCacheUpdate(doc);                         // later: strips kept from the old file, the rest made
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/menus/menu_document.h"
#include "app/menus/menu_set.h"
#include "devices/bitmap_stream.h"

namespace drafter {

// ---- Constants ------------------------------------------------------------------------------------------

// The cells of the large and the small strip (pixels, square).
inline constexpr int kToolImageLarge = 32;
inline constexpr int kToolImageSmall = 16;
// The colour of a cell without a picture.
inline constexpr std::uint32_t kToolImageBlank = 0xC0C0C0;
// The built-in control that shows a picture (record type 3, control 2) and the records' types.
inline constexpr int kToolRecordButton = 1;
inline constexpr int kToolRecordFlyout = 2;
inline constexpr int kToolRecordControl = 3;
inline constexpr int kToolRecordSpace = 4;
inline constexpr int kToolControlWithImage = 2;

// ---- The strips -----------------------------------------------------------------------------------------

// A bar's two strips: the large and the small one, each `capacity` cells wide, and the cells filled so far.
struct ImagePair {
    DeviceBitmap large;
    DeviceBitmap small;
    int capacity = 0;
    int count = 0;
};
// Empty strips of that many cells (at least one), blank.
ImagePair ImagePairMake(int capacity);
// Puts the two pictures (scaled to the cells when their size differs) into the next cell; the strips grow
// when full. 1, or 0 for an empty picture (nothing added).
int ImagePairAppend(ImagePair* pair, const DeviceBitmap& large, const DeviceBitmap& small);
// The fixed placeholder of the built-in control, size pixels square.
DeviceBitmap ToolImagePlaceholder(int size);
// How many cells the bar's strips take: its records from index 1 of types 1, 2 and 3 with control 2, at
// least 1.
int ToolBarImageCapacity(const ToolBarSection* bar);

// The picture file name (the picture extension added) in the document's picture folder, scaled to size
// pixels square: 1, or 0 when there is no folder, the name is empty or holds a '/', or the file is not a
// picture the reader takes.
int ToolPictureLoad(MenuDocument* document, const std::string& name, int size, DeviceBitmap* picture);

// One record's cells: a button's or flyout's two pictures (blank cells when either is missing: 0), the
// placeholder for the built-in control with a picture; other records add nothing (1). 1 or 0.
int ToolBarRecordImagesAdd(const MenuObject* record, ImagePair* pair, MenuDocument* document);

// ---- Writing --------------------------------------------------------------------------------------------

// Builds the bar's strips from its pictures and, when its last record was added, writes the large and then
// the small strip at fd's position and adds the index entry under name. 1; 0 only when a write failed.
int ToolBarImagesBuild(ToolBarSection* bar, const std::string& name, int fd, MenuDocument* document);
// Empties the document's index, then every bar's strips (ToolBarImagesBuild, in order, stopping at an entry
// without a bar) and the index at fd's position, and patches offset 0. 1, or 0 when a write failed.
int ImageCacheWriteNew(MenuDocument* document, int fd);
// As ImageCacheWriteNew, but a bar whose strips the old file holds (old: its bytes, or null) and whose cells
// still fit the bar takes them from there (ToolBarImagesRewrite); the others are made afresh.
int ImageCacheWriteFromOld(MenuDocument* document, const std::vector<unsigned char>* old, int fd);
// One bar of ImageCacheWriteFromOld: the old strips written at fd's position, the index entry added and the
// bar's built model told its new offsets; without usable old strips, ToolBarImagesBuild. 1, or 0 when a
// write failed.
int ToolBarImagesRewrite(ToolBarSection* bar, const std::string& name, const std::vector<unsigned char>* old,
                         const std::map<std::string, std::pair<std::uint32_t, std::uint32_t>>& oldIndex,
                         int fd, MenuDocument* document);

// The index of an image file's bytes: name -> {large offset, small offset}. 1, or 0 (index emptied) when the
// bytes do not hold a readable index.
int ImageIndexRead(const std::vector<unsigned char>& bytes,
                   std::map<std::string, std::pair<std::uint32_t, std::uint32_t>>* index);

// The image file at path, made afresh from the pictures. 1 or 0.
int ImageCacheWriteTo(MenuDocument* document, const std::string& path);
// Rewrites the image file of the document's compiled file, keeping the strips of its old file (when it can
// be read). 1 or 0.
int ImageCacheUpdate(MenuDocument* document);
// The image files of every document of the set: 1 only when all succeed (all are attempted).
int ImageCacheUpdateAll(MenuSet* set);

}  // namespace drafter
