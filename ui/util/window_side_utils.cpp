// Window-side utilities.
#include "ui/util/window_side_utils.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "devices/bitmap_stream.h"
#include "foundation/char_class.h"
#include "foundation/list_map.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/stream.h"

namespace drafter {

// ---- Texts and characters
// ----------------------------------------------------------------------------------

void TextTrimTrailing(CountedText* text, char character) {
    if (!text || !text->text) return;
    while (text->length > 0 && text->text[text->length - 1] == character) --text->length;
    // The terminator is written even when nothing was trimmed, so the buffer needs room for length
    // + 1 characters. Trimming spaces from "ab  " takes length from 4 to 2 and puts the terminator
    // at index 2.
    text->text[text->length] = '\0';
}

int CharClassBits(int character) {
    // Through unsigned char a negative character becomes an index from 128 to 255 instead of one
    // before the table.
    return CharClassTable()[static_cast<unsigned char>(character)].flags & 0x7;
}

// ---- File-name extensions
// ----------------------------------------------------------------------------------

void PathStripExtension(char* path) {
    if (!path) return;
    char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    // A dot before the last slash belongs to a directory name: "a.b/c" stays whole, while
    // "a/c.tar.gz" loses only ".gz".
    if (dot && (!slash || dot > slash)) *dot = '\0';
}

bool PathReplaceExtension(char* path, std::size_t size, const char* extension) {
    if (!path || !extension) return false;
    char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    // The number of characters kept: up to the extension's dot, or the whole path when it has no
    // extension.
    const std::size_t base =
        dot && (!slash || dot > slash) ? static_cast<std::size_t>(dot - path) : std::strlen(path);
    // Tested before the first write, which is what leaves path unchanged on failure. "a.dwg" with
    // "bak" needs 1 + 1 + 3 + 1 = 6 bytes, the last for the terminator.
    if (base + std::strlen(kExtensionSeparator) + std::strlen(extension) + 1 > size) return false;
    path[base] = '\0';
    std::strcat(path, kExtensionSeparator);
    std::strcat(path, extension);
    return true;
}

// ---- Lists
// -------------------------------------------------------------------------------------------------

void ListAnchorInit(ListLink* anchor) {
    anchor->next = anchor;
    anchor->previous = anchor;
}

// The anchor must have been through ListAnchorInit. The old first node is read from anchor->next
// before that link is overwritten; in an empty list it is the anchor itself, so the last
// assignment then sets anchor->previous to the new node.
void ListInsertHead(ListLink* anchor, ListLink* node) {
    node->previous = anchor;
    node->next = anchor->next;
    anchor->next = node;
    node->next->previous = node;
}

int ListIteratorNext(SingleListIterator* iterator, void** data) {
    if (!iterator || !iterator->current) return 0;
    if (data) *data = iterator->current->data;
    // The iterator has left the node by the time its data is handed out, so the caller may free
    // that node before the next call.
    iterator->current = iterator->current->next;
    return 1;
}

ObjectBase* DictionaryIteratorValue(const MapIter* iterator, const ListMap* map) {
    if (!iterator || !iterator->Valid()) return nullptr;
    if (ObjectBase* value = iterator->Value()) return value;
    return map ? map->Find(iterator->Key()) : nullptr;
}

std::uintptr_t WindowRefSet(WindowRef* reference, void* object, std::uintptr_t handle) {
    reference->object = object;
    reference->handle = handle;
    return handle;
}

// ---- Settings and files
// ------------------------------------------------------------------------------------

namespace {
// One buffer shared by all probes: the pointer from SearchPathLastProbe stays valid, but its text
// changes with the next probe.
char g_lastProbe[kPathMax];
}  // namespace

int SearchPathProbe(const char* name, const char* extensions, const char* directory, const char* mode) {
    if (!name || !extensions || !mode) return -1;
    // Cleared first so that an earlier probe's name does not linger; a call refused for a null
    // argument leaves the earlier name in place.
    g_lastProbe[0] = '\0';
    const char* support = SettingLookup("SupportPath");
    // At most two of the three slots are filled, so a null always follows the last directory;
    // PathSearch is passed no count.
    const char* lists[3] = {nullptr, nullptr, nullptr};
    int n = 0;
    if (directory && *directory) lists[n++] = directory;
    if (support && *support) lists[n++] = support;
    PagedFile* stream = nullptr;
    const int result = PathSearch(kSearchProbeMode, name, extensions, mode, &stream, g_lastProbe, lists);
    if (result == kPathDone && stream) {
        (void)StreamClose(stream);
        return 0;
    }
    // A stream handed back with any other result is closed too, so a failed probe leaves no file
    // open.
    if (stream) (void)StreamClose(stream);
    return -1;
}

const char* SearchPathLastProbe() {
    return g_lastProbe;
}

char* SettingDup(const char* name) {
    const char* value = SettingLookup(name);
    if (!value) return nullptr;
    return StrDupInto(value, nullptr);
}

void MemFreeForward(void* block) {
    MemFree(block);
}

// ---- Bitmaps
// -----------------------------------------------------------------------------------------------

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Shifting puts the low byte first whatever the host's byte order: 0x01020304 is written as 04
    // 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

std::unique_ptr<DecodedBitmap> BmpDecode(const std::uint8_t* bytes, std::size_t size) {
    // The devices' bitmap reader decodes and checks; the window side keeps its pixels opaque.
    DeviceBitmap device;
    if (BitmapStreamLoad(bytes, size, &device, nullptr) != 1) return nullptr;
    auto bitmap = std::unique_ptr<DecodedBitmap>(new (std::nothrow) DecodedBitmap);
    if (!bitmap) return nullptr;
    bitmap->width = device.width;
    bitmap->height = device.height;
    bitmap->pixels = std::move(device.pixels);
    for (std::uint32_t& pixel : bitmap->pixels) pixel |= 0xFF000000u;
    return bitmap;
}

std::unique_ptr<DecodedBitmap> BmpLoadFromFile(void* window, int file, std::int64_t size) {
    (void)window;
    // The limits are checked before the buffer is allocated, so a bad size costs no memory.
    if (file < 0 || size <= 0 || size > kBmpMaxFileSize) return nullptr;
    std::vector<std::uint8_t> block;
    try {
        block.resize(static_cast<std::size_t>(size) + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::size_t got = 0;
    while (got < static_cast<std::size_t>(size)) {
        // Reading starts at the file's current position, and one read may deliver less than was
        // asked for, hence the loop.
        const ssize_t n = ::read(file, block.data() + got, static_cast<std::size_t>(size) - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Passes the count that arrived, not size, so the decoder judges a file cut short by its real
    // bytes.
    return BmpDecode(block.data(), got);
}

std::vector<std::uint8_t> BmpEncode(int width, int height, int bits,
                                    const std::vector<std::uint32_t>& pixels) {
    std::vector<std::uint8_t> out;
    if (width <= 0 || height <= 0 || (bits != 8 && bits != 24 && bits != 32) ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return out;
    }
    const std::uint32_t colours = bits == 8 ? 256 : 0;
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, and (120 + 31)
    // / 32 * 4 gives 16.
    const std::uint32_t stride = ((static_cast<std::uint32_t>(width) * bits + 31) / 32) * 4;
    const std::uint32_t offset =
        static_cast<std::uint32_t>(kBmpFileHeaderSize + kBmpInfoHeaderMin) + colours * 4;
    const std::uint32_t total = offset + stride * static_cast<std::uint32_t>(height);
    out.push_back('B');
    out.push_back('M');
    Put32(out, total);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, static_cast<std::uint32_t>(kBmpInfoHeaderMin));
    Put32(out, static_cast<std::uint32_t>(width));
    // A positive height declares the rows bottom-up, which the descending row loop below must
    // match.
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint16_t>(bits));
    Put32(out, 0);
    Put32(out, stride * static_cast<std::uint32_t>(height));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, colours);
    Put32(out, 0);
    // Entry i is the grey of level i (128 gives 0x00808080), so an 8-bit pixel's index is also its
    // brightness.
    for (std::uint32_t i = 0; i < colours; ++i) Put32(out, i | (i << 8) | (i << 16));
    for (int y = height - 1; y >= 0; --y) {
        // Padding is counted from the row's own start, because the pixels may begin at an offset
        // that is no multiple of 4, such as 54 without a colour table.
        const std::size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            if (bits == 8) {
                out.push_back(static_cast<std::uint8_t>(p >> 16));
            } else {
                // Colour bytes go out blue, green, red, the order BMP stores them in.
                out.push_back(static_cast<std::uint8_t>(p));
                out.push_back(static_cast<std::uint8_t>(p >> 8));
                out.push_back(static_cast<std::uint8_t>(p >> 16));
                if (bits == 32) out.push_back(0);
            }
        }
        while (out.size() - start < stride) out.push_back(0);
    }
    return out;
}

}  // namespace drafter
