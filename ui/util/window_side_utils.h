// Small general operations kept with the window side: text trimming, character classes, file-name
// extensions, a circular list and a list iterator, a probe along the support path, a setting copy, and the
// reading of a bitmap file (BMP, uncompressed) into pixels the window side can show.
//
// The current date and time (DateTimeNow with DateTimeRecord, month first, milliseconds in the seventh
// field) live in app/fatal_exit.h, which every caller already uses; the command log's state test
// (LogFileIsOpen) in ui/console/command_log.h.
//
// The bitmap reader trusts nothing in the file: BmpDecode checks the header size, the bits offset, the
// rows (width x height x bit count) and the colour table against the bytes it was given and answers null
// for anything that does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "app/fatal_exit.h"

namespace drafter {

// ---- Texts and characters
// ----------------------------------------------------------------------------------

// A counted text: the characters and their number.
struct CountedText {
    char* text = nullptr;
    std::int32_t length = 0;
};
// Removes trailing occurrences of character (shortening length, terminating the text).
void TextTrimTrailing(CountedText* text, char character);
// The low three bits of the character's class flags (foundation/char_class.h).
int CharClassBits(int character);

// ---- File-name extensions
// ----------------------------------------------------------------------------------

// The separator PathReplaceExtension puts before the extension.
inline constexpr const char* kExtensionSeparator = ".";
// Cuts path at its last dot when that dot comes after the last '/'.
void PathStripExtension(char* path);
// PathStripExtension, then the separator and extension (path holds size bytes; false when it does not fit,
// the path then unchanged).
bool PathReplaceExtension(char* path, std::size_t size, const char* extension);

// ---- Lists
// -------------------------------------------------------------------------------------------------

// A node of a circular doubly linked list around an anchor node.
struct ListLink {
    ListLink* next = nullptr;
    ListLink* previous = nullptr;
};
// Makes anchor an empty circular list (its own next and previous).
void ListAnchorInit(ListLink* anchor);
void ListInsertHead(ListLink* anchor, ListLink* node);

// A singly linked list's node and an iterator over it.
struct SingleNode {
    SingleNode* next = nullptr;
    void* data = nullptr;
};
struct SingleListIterator {
    const void* list = nullptr;
    SingleNode* current = nullptr;
};
// 0 at the end; otherwise *data = the current node's data, the iterator moves on, 1.
int ListIteratorNext(SingleListIterator* iterator, void** data);

// A new copy of a list; null when allocating fails.
template <typename T>
std::unique_ptr<std::list<T>> ListClone(const std::list<T>& list) {
    return std::unique_ptr<std::list<T>>(new (std::nothrow) std::list<T>(list));
}

class MapIter;
class ListMap;
// Null when the iterator is null or not valid; otherwise its current value, or, when that is null, the
// map's value for its current key (null map: null).
class ObjectBase;
ObjectBase* DictionaryIteratorValue(const MapIter* iterator, const ListMap* map);

// A reference to a window object and its window handle.
struct WindowRef {
    void* object = nullptr;
    std::uintptr_t handle = 0;
};
// Stores both; answers the handle.
std::uintptr_t WindowRefSet(WindowRef* reference, void* object, std::uintptr_t handle);

// ---- Settings and files
// ------------------------------------------------------------------------------------

// The search flags of SearchPathProbe (PathSearch, foundation/path.h).
constexpr int kSearchProbeMode = 10;
// -1 when name, extensions or mode is null; otherwise searches name along the working directory and the
// support path (directory, when given, first) opening it with mode: 0 when a file was found (it is closed
// again), else -1. The last probe's full name is kept (SearchPathLastProbe).
int SearchPathProbe(const char* name, const char* extensions, const char* directory, const char* mode);
const char* SearchPathLastProbe();
// A new copy (StrDupInto) of the named setting's value; null when unset. Freed with MemFree.
char* SettingDup(const char* name);
// MemFree.
void MemFreeForward(void* block);

// ---- Bitmaps
// -----------------------------------------------------------------------------------------------

// File header 14 bytes ('B' 'M', size, reserved, bits offset at byte 10), then the information header.
constexpr std::size_t kBmpFileHeaderSize = 14;
constexpr std::size_t kBmpBitsOffsetAt = 10;
constexpr std::size_t kBmpInfoHeaderMin = 40;
// The largest bitmap taken: pixels (keeps a damaged size from asking for gigabytes).
constexpr std::int64_t kBmpMaxPixels = std::int64_t{1} << 26;
// The largest file read.
constexpr std::int64_t kBmpMaxFileSize = std::int64_t{1} << 28;

// Decoded pixels, top row first, 0xAARRGGBB (alpha 255).
struct DecodedBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};
// Decodes an uncompressed BMP of 1, 4, 8, 24 or 32 bits per pixel; null when anything does not fit.
std::unique_ptr<DecodedBitmap> BmpDecode(const std::uint8_t* bytes, std::size_t size);
// Reads size bytes from the open file (a negative handle: null, nothing allocated) and decodes them. The
// file stays open. window: the window whose display the bitmap is for (unused by the decoder).
std::unique_ptr<DecodedBitmap> BmpLoadFromFile(void* window, int file, std::int64_t size);
// Our writer of BMP files (tests and seeds): width x height pixels 0x00RRGGBB, top row first, written
// bottom-up at bits 24 or 32, or at 8 bits with a grey colour table of 256 entries (the red channel).
std::vector<std::uint8_t> BmpEncode(int width, int height, int bits,
                                    const std::vector<std::uint32_t>& pixels);

}  // namespace drafter
