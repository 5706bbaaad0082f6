// The image file of a menu's tool bars (image_cache.h).
#include "app/menus/image_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/application.h"
#include "app/menus/frame_menus.h"
#include "app/menus/menu_compiler.h"
#include "app/menus/menu_files.h"
#include "app/menus/menu_swaps.h"
#include "database/core/def_load.h"
#include "database/core/fixed_names.h"
#include "foundation/console.h"

namespace drafter {

// Writes and reads one picture file per menu document: a first word holding the index's offset,
// then a large and a small strip for tool bars, then the index naming each bar's two offsets.
// ImageCacheUpdate and ImageCacheWriteTo write a zero word into a temporary file, run the shared
// bar loop over it and hand the result to MenuFileFinish. During an update, a bar's strips are
// copied from the old file when they still fit, and otherwise built from its button records'
// pictures. Positions come from the descriptor itself, so writes must stay in sequence. The
// document's imageIndex fills up as strips are written and is saved last.
const char* MenuResourceDefault(int id);

namespace {

// A picture file larger than this is not a tool button's picture: it is not read.
constexpr off_t kToolPictureMaxBytes = 16 << 20;

// Shared by the three status functions below: ImageCacheStatusBegin must set it before progress is
// shown, or the bar would carry the previous file's text.
std::string g_imageStatus;  // the status text of the image file being written

// Redraws the progress display with the kept status text, so the writing loop only has to pass a
// percentage.
void ImageCacheProgress(int percent) {
    ConsoleProgressShow(g_imageStatus.c_str(), percent);
}

void ImageCacheStatusBegin(const std::string& path) {
    char text[128];
    ResStringLoad(kMenuResWriting, MenuResourceDefault(kMenuResWriting), text, sizeof text);
    g_imageStatus = std::string(text) + path;
    ImageCacheProgress(0);
}

// Pairs with ImageCacheStatusBegin; callers reach it on failure as well, so the progress display
// does not stay up after a write that went wrong.
void ImageCacheStatusEnd() {
    ConsoleProgressEnd();
    StatusBarIdleText();
}

// Swaps the document's extension for the image file's. A dot counts only after the last slash:
// "/a.b/menu" has no extension and is kept whole, while "/a.b/menu.x" is cut to "/a.b/menu" first.
std::string ImageCachePathOf(const MenuDocument* document) {
    const std::string& path = document->path;
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of('/');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + kMenuImagesExtension;
}

bool ImageFileWriteAll(int fd, const unsigned char* bytes, std::size_t size) {
    std::size_t done = 0;
    // A write may take fewer bytes than asked, so the loop goes on from what was done: of 10000
    // bytes, a first write of 4096 leaves 5904 from offset 4096.
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too; otherwise a descriptor that accepts nothing would keep the
        // loop running forever.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ImageFilePosition(int fd, std::uint32_t* position) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    // Offsets are stored in 32 bits, so a position past 0xFFFFFFFF is refused rather than cut
    // short.
    if (at < 0 || at > static_cast<off_t>(0xFFFFFFFFu)) return false;
    *position = static_cast<std::uint32_t>(at);
    return true;
}

// Writes both strips at fd's position and adds the index entry. 1, or 0 when a write failed.
int ImageStripsWrite(const DeviceBitmap& large, const DeviceBitmap& small, const std::string& name, int fd,
                     MenuDocument* document, std::uint32_t* largeAt, std::uint32_t* smallAt) {
    // The position must be taken before the strip is saved, since it is the strip's start that
    // goes into the index.
    if (!ImageFilePosition(fd, largeAt) || !BitmapStreamSave(fd, large)) return 0;
    if (!ImageFilePosition(fd, smallAt) || !BitmapStreamSave(fd, small)) return 0;
    // Reached only after both strips are written, so a failed save adds no index entry for the
    // bar.
    return ImageIndexAdd(document, name.c_str(), *largeAt, *smallAt);
}

// The index after the strips, and its offset patched into the first word. 1 or 0.
int ImageIndexWrite(MenuDocument* document, int fd) {
    std::uint32_t indexAt = 0;
    if (!ImageFilePosition(fd, &indexAt)) return 0;
    MenuArchive index;
    index.Header(kMenuImageIndexMagic);
    std::uint32_t count = static_cast<std::uint32_t>(document->imageIndex.size());
    index.Count(count);
    for (auto& [name, entry] : document->imageIndex) {
        // A map key is const, while the archive call that serves both reading and writing takes a
        // changeable string, hence the copy.
        std::string key = name;
        index.Text(key);
        index.WriteObject(entry.get());
    }
    if (!ImageFileWriteAll(fd, index.Bytes().data(), index.Bytes().size())) return 0;
    unsigned char word[4];
    // Lowest byte first, matching how ImageIndexRead puts it together: 0x1234 is written as 34 12
    // 00 00.
    for (int i = 0; i < 4; ++i) word[i] = static_cast<unsigned char>(indexAt >> (8 * i));
    // pwrite goes to offset 0 without moving the descriptor's position. Coming last, it makes the
    // word nonzero only once the index is complete.
    return ::pwrite(fd, word, 4, 0) == 4 ? 1 : 0;
}

using OldIndex = std::map<std::string, std::pair<std::uint32_t, std::uint32_t>>;

// Every bar in order (stopping at an entry without a bar), then the index. With old, a bar's strips come
// from the old file where they can.
int ImageCacheWriteBars(MenuDocument* document, const std::vector<unsigned char>* old,
                        const OldIndex* oldIndex, int fd) {
    if (!document) return 0;
    // The index is rebuilt by the strip writes below, so entries left from an earlier write, with
    // offsets into another file, must go first.
    MenuImageIndexClear(document);
    int result = 1;
    if (!document->ToolBars.empty()) {
        (void)ItemModuleLoad(document);
        const std::size_t n = document->ToolBars.size();
        std::size_t done = 0;
        for (const auto& entry : document->ToolBars) {
            auto* bar = static_cast<ToolBarSection*>(entry->section.get());
            if (!bar || entry->names.empty()) break;
            // The presence of oldIndex, not of old, picks the rewriting path; an update without an
            // old file arrives with an empty index and each bar is then built afresh.
            const int built =
                oldIndex ? ToolBarImagesRewrite(bar, entry->names.front(), old, *oldIndex, fd, document)
                         : ToolBarImagesBuild(bar, entry->names.front(), fd, document);
            if (!built) result = 0;
            // Shown before done is raised, so four bars give 0, 25, 50 and 75; 100 appears only
            // once the index is written.
            ImageCacheProgress(static_cast<int>(done * 100 / n));
            ++done;
            if (!result) break;  // the file is lost already: no more pictures to convert
        }
    }
    // A document without tool bars still gets here, and its file then holds the first word and an
    // index of zero entries.
    if (result && !ImageIndexWrite(document, fd)) result = 0;
    if (result) ImageCacheProgress(100);
    return result;
}

// Reads block by block until the end instead of relying on the reported size. On false the buffer
// may hold part of the file, so the caller must not use it.
bool ImageFileReadWhole(const std::string& path, std::vector<unsigned char>* bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool good = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (good) {
        bytes->clear();
        unsigned char block[8192];
        for (;;) {
            const ssize_t n = ::read(fd, block, sizeof block);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) good = false;
            if (n <= 0) break;
            bytes->insert(bytes->end(), block, block + n);
        }
    }
    ::close(fd);
    return good;
}

// Reads the strip at offset when it has the given cell size and cells.
bool OldStripRead(const std::vector<unsigned char>& old, std::uint32_t offset, int cell, int cells,
                  DeviceBitmap* strip) {
    // The first four bytes are the index offset word, so no strip can start below 4.
    if (offset < 4 || offset >= old.size()) return false;
    if (!BitmapStreamLoad(old.data() + offset, old.size() - offset, strip, nullptr)) return false;
    // The width stands for the number of cells: a bar that grew from 5 to 6 image buttons no
    // longer matches its old strip. On false the strip may already be overwritten.
    return strip->height == cell && strip->width == cell * cells;
}

}  // namespace

// ---- The strips -----------------------------------------------------------------------------------------

ImagePair ImagePairMake(int capacity) {
    ImagePair pair;
    // At least one cell, so a capacity of 0 or less still gives strips with a real width.
    pair.capacity = std::max(1, capacity);
    pair.large = DeviceBitmapMake(kToolImageLarge * pair.capacity, kToolImageLarge, kToolImageBlank);
    pair.small = DeviceBitmapMake(kToolImageSmall * pair.capacity, kToolImageSmall, kToolImageBlank);
    return pair;
}

// Puts one picture in the next cell of both strips, so a cell number means the same button in
// each. An empty picture returns 0 before anything changes, count included.
int ImagePairAppend(ImagePair* pair, const DeviceBitmap& large, const DeviceBitmap& small) {
    if (!pair || large.pixels.empty() || small.pixels.empty()) return 0;
    if (pair->count >= pair->capacity) {
        // Full strips are doubled: with capacity 4 and count 4, a pair of 8 cells is made, the old
        // pixels are copied to its left part and the new picture lands in cell 4. The move brings
        // the new capacity along.
        ImagePair wider = ImagePairMake(pair->capacity * 2);
        for (int y = 0; y < kToolImageLarge; ++y)
            for (int x = 0; x < pair->large.width; ++x) wider.large.At(x, y) = pair->large.At(x, y);
        for (int y = 0; y < kToolImageSmall; ++y)
            for (int x = 0; x < pair->small.width; ++x) wider.small.At(x, y) = pair->small.At(x, y);
        wider.count = pair->count;
        *pair = std::move(wider);
    }
    const struct {
        const DeviceBitmap* picture;
        DeviceBitmap* strip;
        int cell;
    } parts[2] = {{&large, &pair->large, kToolImageLarge}, {&small, &pair->small, kToolImageSmall}};
    for (const auto& part : parts) {
        const DeviceBitmap scaled = part.picture->width == part.cell && part.picture->height == part.cell
                                        ? *part.picture
                                        : DeviceBitmapScaled(*part.picture, part.cell, part.cell);
        // Cells lie side by side, so with count 2 the picture starts at x = 2 * cell, right after
        // the first two.
        const int left = pair->count * part.cell;
        for (int y = 0; y < part.cell; ++y)
            for (int x = 0; x < part.cell; ++x) part.strip->At(left + x, y) = scaled.At(x, y);
    }
    ++pair->count;
    return 1;
}

DeviceBitmap ToolImagePlaceholder(int size) {
    // A grey cell in a dark frame.
    DeviceBitmap cell = DeviceBitmapMake(size, size, 0xE0E0E0);
    // One loop draws all four edges, which works because the cell is square.
    for (int i = 0; i < cell.width; ++i) {
        cell.At(i, 0) = cell.At(i, size - 1) = 0x404040;
        cell.At(0, i) = cell.At(size - 1, i) = 0x404040;
    }
    return cell;
}

namespace {

// The record at index k of the bar, as a button record, or null.
const ToolButtonRecord* ToolRecordAt(const ToolBarSection* bar, std::size_t k) {
    const MenuObject* record = bar->records->records[k].get();
    if (!record || record->ClassCode() != kMenuClassToolButtonRecord) return nullptr;
    return static_cast<const ToolButtonRecord*>(record);
}

// The one rule for which records own a cell. Both the capacity count and the adding of pictures
// use it, so the strip's width and the cells filled agree.
bool ToolRecordHasImage(const ToolButtonRecord* record) {
    return record && (record->mode == kToolRecordButton || record->mode == kToolRecordFlyout ||
                      (record->mode == kToolRecordControl && record->state == kToolControlWithImage));
}

}  // namespace

// Counts from record 1, as ToolBarImagesBuild does; record 0 never gets a cell. OldStripRead's
// width check also depends on this number, so a change here makes old strips be rebuilt.
int ToolBarImageCapacity(const ToolBarSection* bar) {
    int count = 0;
    if (bar && bar->records)
        for (std::size_t k = 1; k < bar->records->records.size(); ++k)
            if (ToolRecordHasImage(ToolRecordAt(bar, k))) ++count;
    return std::max(1, count);
}

int ToolPictureLoad(MenuDocument* document, const std::string& name, int size, DeviceBitmap* picture) {
    // A name with a slash is refused, since it is joined to the folder as it stands and could lead
    // to another directory.
    if (!picture || name.empty() || name.find('/') != std::string::npos) return 0;
    const std::string* folder = ItemModuleLoad(document);
    if (!folder) return 0;
    const std::string path = *folder + name + kPictureResourceExtension;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat info {};
    std::vector<unsigned char> bytes;
    // The size is checked before the buffer is made, so an oversized file costs no memory; exactly
    // 16 MiB still passes.
    bool good = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kToolPictureMaxBytes;
    if (good) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        // A short read counts as failure, so a file that shrank after fstat is not decoded from a
        // partly filled buffer.
        good = ::pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    }
    ::close(fd);
    DeviceBitmap read;
    if (!good || !BitmapStreamLoad(bytes.data(), bytes.size(), &read, nullptr)) return 0;
    *picture = DeviceBitmapScaled(read, size, size);
    return picture->pixels.empty() ? 0 : 1;
}

// ---- Writing --------------------------------------------------------------------------------------------

int ToolBarRecordImagesAdd(const MenuObject* record, ImagePair* pair, MenuDocument* document) {
    if (!pair) return 0;
    const ToolButtonRecord* button = record && record->ClassCode() == kMenuClassToolButtonRecord
                                         ? static_cast<const ToolButtonRecord*>(record)
                                         : nullptr;
    // Records without an image succeed and take no cell, so count moves only for those that
    // ToolRecordHasImage accepts.
    if (!ToolRecordHasImage(button)) return 1;
    // A control has no picture files of its own here; it gets a drawn placeholder in both sizes.
    if (button->mode == kToolRecordControl)
        return ImagePairAppend(pair, ToolImagePlaceholder(kToolImageLarge),
                               ToolImagePlaceholder(kToolImageSmall));
    DeviceBitmap large, small;
    // Both pictures are loaded before either is placed, so a missing small one cannot leave a lone
    // large one in the strip.
    if (ToolPictureLoad(document, button->texts[0], kToolImageLarge, &large) &&
        ToolPictureLoad(document, button->texts[1], kToolImageSmall, &small) &&
        ImagePairAppend(pair, large, small))
        return 1;
    // A button without its pictures keeps its cells, blank, so that the next button's stay in place.
    ++pair->count;
    // The failed attempt did not raise count, so the cell is skipped exactly once. Nothing grows
    // the strips on this path; the capacity counted beforehand already includes the cell.
    return 0;
}

int ToolBarImagesBuild(ToolBarSection* bar, const std::string& name, int fd, MenuDocument* document) {
    if (!bar || !document) return 1;
    // Sized for the bar's image records up front, so the strip's width equals what a later update
    // expects from ToolBarImageCapacity.
    ImagePair pair = ImagePairMake(ToolBarImageCapacity(bar));
    int result = 1;
    const std::size_t records = bar->records ? bar->records->records.size() : 0;
    for (std::size_t k = 1; k < records; ++k)
        result = ToolBarRecordImagesAdd(bar->records->records[k].get(), &pair, document);
    if (!result) return 1;  // the last record's pictures are missing: the bar has no strips
    std::uint32_t largeAt = 0, smallAt = 0;
    return ImageStripsWrite(pair.large, pair.small, name, fd, document, &largeAt, &smallAt);
}

int ImageCacheWriteNew(MenuDocument* document, int fd) {
    return ImageCacheWriteBars(document, nullptr, nullptr, fd);
}

int ImageCacheWriteFromOld(MenuDocument* document, const std::vector<unsigned char>* old, int fd) {
    OldIndex oldIndex;
    if (old && !ImageIndexRead(*old, &oldIndex)) oldIndex.clear();  // an unreadable old file gives nothing
    return ImageCacheWriteBars(document, old, &oldIndex, fd);
}

int ToolBarImagesRewrite(ToolBarSection* bar, const std::string& name, const std::vector<unsigned char>* old,
                         const OldIndex& oldIndex, int fd, MenuDocument* document) {
    if (!bar || !document) return 1;
    // Without an old file the search result is set to end(), so the test below stops before it
    // dereferences old.
    const auto found = old ? oldIndex.find(name) : oldIndex.end();
    const int cells = ToolBarImageCapacity(bar);
    DeviceBitmap large, small;
    // Old strips whose cells no longer fit the bar are made afresh, as are those the old file lacks.
    if (found == oldIndex.end() || !OldStripRead(*old, found->second.first, kToolImageLarge, cells, &large) ||
        !OldStripRead(*old, found->second.second, kToolImageSmall, cells, &small))
        return ToolBarImagesBuild(bar, name, fd, document);
    std::uint32_t largeAt = 0, smallAt = 0;
    if (!ImageStripsWrite(large, small, name, fd, document, &largeAt, &smallAt)) return 0;
    // The built bar learns where its strips are now.
    if (ToolBarModel* model = ToolBarModelOf(bar)) {
        model->largeOffset = largeAt;
        model->smallOffset = smallAt;
    }
    return 1;
}

int ImageIndexRead(const std::vector<unsigned char>& bytes, OldIndex* index) {
    if (!index) return 0;
    index->clear();
    if (bytes.size() < 4) return 0;
    std::uint32_t offset = 0;
    for (int i = 0; i < 4; ++i) offset |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    // A word still at zero, from a file whose index was never finished, is refused here, as is an
    // offset past the end.
    if (offset < 4 || offset > bytes.size()) return 0;
    MenuArchive ar(bytes.data() + offset, bytes.size() - offset);
    ar.Header(kMenuImageIndexMagic);
    std::uint32_t count = 0;
    ar.Count(count, 6);
    for (std::uint32_t i = 0; i < count && ar.Ok(); ++i) {
        std::string name;
        ar.Text(name);
        auto entry = ar.ReadAs<ImageIndexEntry>(MenuClassCodes(kMenuClassImageIndexEntry));
        if (!entry) ar.Fail();
        if (ar.Ok()) (*index)[name] = {entry->largeOffset, entry->smallOffset};
    }
    // All or nothing: one bad entry drops those read before it, so callers never see a partial
    // index.
    if (!ar.Ok()) index->clear();
    return ar.Ok() ? 1 : 0;
}

int ImageCacheWriteTo(MenuDocument* document, const std::string& path) {
    if (!document) return 0;
    ImageCacheStatusBegin(path);
    std::string temp;
    const int fd = MenuFileCreateBeside(path, &temp);
    int result = 0;
    if (fd >= 0) {
        // Reserves the first word so that strips start at offset 4; ImageIndexWrite fills it in at
        // the end.
        static const unsigned char kZero[4] = {0, 0, 0, 0};
        const bool good = ImageFileWriteAll(fd, kZero, 4) && ImageCacheWriteNew(document, fd);
        // Called after good and failed writes alike, with good telling which; this function does
        // not close the descriptor itself.
        result = MenuFileFinish(fd, temp, path, good);
    }
    ImageCacheStatusEnd();
    return result;
}

int ImageCacheUpdate(MenuDocument* document) {
    if (!document || document->path.empty()) return 0;
    const std::string path = ImageCachePathOf(document);
    std::string temp;
    const int fd = MenuFileCreateBeside(path, &temp);
    // Shows the temporary file being written, or the final path when it could not be created.
    ImageCacheStatusBegin(fd >= 0 ? temp : path);
    int result = 0;
    if (fd >= 0) {
        std::vector<unsigned char> old;
        // The old file must be read before MenuFileFinish puts the new one in its place under the
        // same path.
        const bool hasOld = ImageFileReadWhole(path, &old);
        static const unsigned char kZero[4] = {0, 0, 0, 0};
        const bool good =
            ImageFileWriteAll(fd, kZero, 4) && ImageCacheWriteFromOld(document, hasOld ? &old : nullptr, fd);
        // The new file takes the old one's place (the old one goes with the rename).
        result = MenuFileFinish(fd, temp, path, good);
    }
    ImageCacheStatusEnd();
    return result;
}

// Goes on after a failure so that one bad document does not hold back the others; 0 means at least
// one failed, for instance one with an empty path. An empty set gives 1.
int ImageCacheUpdateAll(MenuSet* set) {
    if (!set) return 0;
    int all = 1;
    for (auto& [name, document] : set->documents)
        if (!ImageCacheUpdate(document.get())) all = 0;
    return all;
}

}  // namespace drafter
