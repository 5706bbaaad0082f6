/*
 * Builds compiled shape, big and glyph fonts in memory, puts them on disk in one step and reads
 * them back through a PagedFile stream. On the way out, ShapeRecords become one byte buffer whose
 * positions double as file offsets, and FontFileReplace stores it. On the way in, the kind is told
 * from the leading bytes, the text part is skipped, and then either an index is read or a glyph
 * body is loaded into a GlyphTable. Each of these steps continues from the stream position the
 * previous one left, so their order matters. The front functions of the loader forward to one
 * shared record of function pointers.
 */
#include "display/fonts/shape_font_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "display/fonts/shape_codes.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"

namespace drafter {

namespace {

// Starts with null pointers. Each front function tests the pointer it needs, so it can be called
// before a record is installed.
FontLoaderServices g_loader;
GlyphContextMaker g_maker;
// Lives as long as the program, so FontCurrentHeader can hand out its address.
const ShapeFontHeader kDefaultHeader{};

constexpr int kGlyphMessageGroup = 570;
constexpr int kGlyphDuplicateItem = 1;

// ---- Little-endian fields ----

void PutU16(std::vector<std::uint8_t>* out, unsigned value) {
    // The masks silently drop everything above 16 bits, so callers must have checked the range
    // first. 0x1234 is stored as 34 12.
    out->push_back(static_cast<std::uint8_t>(value & 0xFF));
    out->push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}
void SetU16(std::vector<std::uint8_t>* out, std::size_t at, unsigned value) {
    (*out)[at] = static_cast<std::uint8_t>(value & 0xFF);
    (*out)[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}
void SetU32(std::vector<std::uint8_t>* out, std::size_t at, std::uint32_t value) {
    // Overwrites bytes in place: the vector must already reach at + 3.
    for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}
int ReadU16(PagedFile* stream, unsigned* value) {
    std::uint8_t b[2];
    // On a short read *value keeps what it held.
    if (StreamRead(b, 1, 2, stream) != 2) return 0;
    *value = static_cast<unsigned>(b[0] | (b[1] << 8));
    return 1;
}
int ReadU32(PagedFile* stream, std::uint32_t* value) {
    std::uint8_t b[4];
    if (StreamRead(b, 1, 4, stream) != 4) return 0;
    *value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
             (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return 1;
}

void PutSignature(std::vector<std::uint8_t>* out, const char* signature, int length) {
    // The length leaves out the literal's closing NUL. With the end-of-text byte, the text part
    // takes 18 bytes in an ordinary font and 19 in the other two kinds.
    out->insert(out->end(), signature, signature + length);
    out->push_back(kShapeFontEndOfText);
}

// A record: non-empty, its name ends with a NUL, short enough for a 16-bit length.
bool RecordValid(const ShapeRecord& record) {
    // Requiring a NUL guarantees that NameLength + 1 never passes the end of an accepted record.
    return !record.bytes.empty() && record.bytes.size() <= 0xFFFF &&
           std::find(record.bytes.begin(), record.bytes.end(), 0) != record.bytes.end();
}

// The code bytes of a record (after its name's NUL).
std::size_t NameLength(const std::vector<std::uint8_t>& bytes) {
    // Index of the first NUL, so also the length of the name; the codes start one byte further.
    // Without a NUL it answers the full size, which code handling loaded records has to test for.
    return static_cast<std::size_t>(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin());
}

int OrdinaryImage(const std::vector<ShapeRecord>& records, std::vector<std::uint8_t>* out) {
    // Two passes: the first checks the records and finds the number range, the second appends them
    // and fills the offset table. For shapes 0 and 65 the table starts at byte 24 (18 + 3 x 2) and
    // holds 66 offsets, so the first record lands at 24 + 264 = 288, and numbers 1..64 keep offset
    // 0, meaning not defined.
    int first = kShapeMaxNumberOrdinary + 1, last = -1;
    int headerCount = 0;
    for (const ShapeRecord& r : records) {
        if (r.number < 0 || r.number > kShapeMaxNumberOrdinary || !RecordValid(r)) return 0;
        first = std::min(first, r.number);
        last = std::max(last, r.number);
        // A name of 2 characters, its NUL and 4 codes make 7 bytes, and 7 - 2 - 1 gives 4.
        if (r.number == 0) headerCount = static_cast<int>(r.bytes.size() - NameLength(r.bytes) - 1);
    }
    // With no records, first 1 and last 0 make last - first + 1 zero, so the table is empty.
    if (last < 0) first = 1, last = 0;
    PutSignature(out, kShapeFontSignature, kShapeFontSignatureLength);
    PutU16(out, static_cast<unsigned>(headerCount));
    PutU16(out, static_cast<unsigned>(first));
    PutU16(out, static_cast<unsigned>(last));
    const std::size_t table = out->size();
    out->resize(table + 4u * static_cast<std::size_t>(last - first + 1), 0);
    for (const ShapeRecord& r : records) {
        const std::size_t slot = table + 4u * static_cast<std::size_t>(r.number - first);
        // A filled slot is never 0, because every record lies behind the signature and the table.
        // A nonzero slot therefore means this number was already placed.
        if ((*out)[slot] | (*out)[slot + 1] | (*out)[slot + 2] | (*out)[slot + 3]) return 0;  // defined twice
        // The offset must be taken before the insert, while the buffer's size is still the
        // record's start.
        SetU32(out, slot, static_cast<std::uint32_t>(out->size()));
        out->insert(out->end(), r.bytes.begin(), r.bytes.end());
    }
    return 1;
}

int BigImage(const std::vector<ShapeRecord>& records, const BigFontRange* ranges, int rangeCount,
             std::vector<std::uint8_t>* out) {
    const std::size_t count = records.size();
    if (count > 0xFFFF || rangeCount < 0 || rangeCount > 0xFFFF) return 0;
    // About a third of the slots stay empty, which keeps probe chains short: 10 records get 10 + 5
    // + 1 = 16 slots. The cap keeps n within its 16-bit field. Since count is at most 0xFFFF too,
    // n is never below count and the search for a free slot below always ends.
    const int n = static_cast<int>(std::min<std::size_t>(0xFFFF, count + count / 2 + 1));
    PutSignature(out, kBigFontSignature, kBigFontSignatureLength);
    PutU16(out, static_cast<unsigned>(n));
    PutU16(out, static_cast<unsigned>(rangeCount));
    for (int i = 0; i < rangeCount; ++i) {
        PutU16(out, ranges[i].low);
        PutU16(out, ranges[i].high);
    }
    const std::size_t table = out->size();
    out->resize(table + static_cast<std::size_t>(kBigFontEntryBytes) * static_cast<std::size_t>(n), 0);
    std::vector<bool> used(static_cast<std::size_t>(n), false);
    std::vector<bool> seen(0x10000, false);
    for (const ShapeRecord& r : records) {
        // The range test has to come before seen[r.number], which it keeps inside the 65536 flags.
        if (r.number < 0 || r.number > kShapeMaxNumberWide || !RecordValid(r) || seen[r.number]) return 0;
        seen[r.number] = true;
        // Placement must follow the same path as BigFontIndexFind: the hash slot, then the next
        // ones, wrapping from n - 1 to 0. A record placed differently could not be found again.
        int slot = BigFontHash(r.number, n);
        while (used[slot]) slot = (slot + 1) % n;
        used[slot] = true;
        const std::size_t at = table + static_cast<std::size_t>(kBigFontEntryBytes) * static_cast<std::size_t>(slot);
        SetU16(out, at, static_cast<unsigned>(r.number));
        SetU16(out, at + 2, static_cast<unsigned>(r.bytes.size()));
        // A nonzero offset is what marks the slot as taken for readers, so code 0 can be stored
        // like any other code.
        SetU32(out, at + 4, static_cast<std::uint32_t>(out->size()));
        out->insert(out->end(), r.bytes.begin(), r.bytes.end());
    }
    return 1;
}

// count, then {code, length, bytes} in the records' order.
int GlyphEntries(const std::vector<ShapeRecord>& records, std::vector<std::uint8_t>* out) {
    if (records.size() > 0xFFFF) return 0;
    PutU16(out, static_cast<unsigned>(records.size()));
    for (const ShapeRecord& r : records) {
        if (r.number < 0 || r.number > kShapeMaxNumberWide || !RecordValid(r)) return 0;
        PutU16(out, static_cast<unsigned>(r.number));
        PutU16(out, static_cast<unsigned>(r.bytes.size()));
        out->insert(out->end(), r.bytes.begin(), r.bytes.end());
    }
    return 1;
}

// Reads count entries into the table; a code met again is reported and skipped.
int GlyphEntriesLoad(GlyphTable* table, PagedFile* stream) {
    // Emptying first means a failure at any later point leaves no glyphs of an earlier font
    // behind.
    GlyphTableClear(table);
    unsigned count = 0;
    if (!ReadU16(stream, &count)) return 0;
    std::vector<std::uint8_t> bytes;
    for (unsigned i = 0; i < count; ++i) {
        unsigned code = 0, length = 0;
        if (!ReadU16(stream, &code) || !ReadU16(stream, &length)) {
            GlyphTableClear(table);
            return 0;
        }
        // The bytes are read before the duplicate and empty tests, so the stream stands at the
        // next entry even when this one is skipped.
        bytes.resize(length);
        if (length && StreamRead(bytes.data(), 1, length, stream) != length) {
            GlyphTableClear(table);
            return 0;
        }
        // Pages are made on first use. Code 0x4142 goes to page 0x41, index 0x42.
        auto& page = table->pages[code >> 8];
        if (!page) page.reset(new GlyphRecord[256]);
        GlyphRecord& record = page[code & 0xFF];
        if (!record.bytes.empty()) {
            ConsolePrint(MsgTextOr(kGlyphMessageGroup, kGlyphDuplicateItem,
                                   "\nCharacter %d is defined twice; the first definition is kept.\n"),
                         static_cast<int>(code));
            continue;
        }
        if (length == 0) continue;  // an empty record defines nothing
        record.bytes = bytes;
        ++table->count;
    }
    // Set only after every entry was read. GlyphTableClear resets it on the failure paths.
    table->loaded = 1;
    // GlyphTableByte answers -1 when entry 0 is missing or too short; that becomes type 0.
    table->type = std::max(0, GlyphTableByte(table, 4));
    if (const GlyphRecord* header = GlyphRecordGet(table, 0)) {
        const std::size_t name = NameLength(header->bytes);
        // Loaded records are not checked for a NUL. Without one, name equals the size and the
        // subtraction below would wrap around.
        if (name < header->bytes.size())
            ShapeFontHeaderParse(header->bytes.data() + name + 1, header->bytes.size() - name - 1, &table->header);
    }
    if (table->type == 2) table->header.flags |= kShapeFlagNoSubstitute;
    return 1;
}

}  // namespace

// ---- In-memory forms ----

int ShapeFontHeaderParse(const std::uint8_t* codes, std::size_t count, ShapeFontHeader* out) {
    if (!codes || !out || count < 3) return 0;
    *out = ShapeFontHeader{};
    // A stored 0 is read as 1, so aboveBaseline is never 0 after a successful parse.
    out->aboveBaseline = codes[kShapeHeaderAbove] ? codes[kShapeHeaderAbove] : 1.0;
    out->belowBaseline = codes[kShapeHeaderBelow];
    out->modes = codes[kShapeHeaderModes];
    // The last byte of a header is its end 0: a field counts only when it stands before it.
    if (count >= 5) out->flags = codes[kShapeHeaderFlags];
    if (count >= 6) out->cellHeight = codes[kShapeHeaderCellHeight];
    // Codes 21, 7, 2, 0, 30, 0 give a cell of height 30 and the same width; with 15 put in before
    // the end 0 there are 7 bytes and the width is 15. Below 6 bytes both stay 0.
    out->cellWidth = count >= 7 ? codes[kShapeHeaderCellWidth] : out->cellHeight;
    return 1;
}

// ---- Writers ----

int ShapeFontImage(int kind, const std::vector<ShapeRecord>& records, const BigFontRange* ranges, int rangeCount,
                   std::vector<std::uint8_t>* out) {
    if (!out) return 0;
    // The writers use out->size() as a file offset, so the buffer must start empty. After a 0 it
    // may hold a partial image that must not be used.
    out->clear();
    switch (kind) {
        case kFontFileShape:
            return OrdinaryImage(records, out);
        case kFontFileBig:
            return BigImage(records, ranges, rangeCount, out);
        case kFontFileGlyph:
            PutSignature(out, kGlyphFontSignature, kGlyphFontSignatureLength);
            return GlyphEntries(records, out);
        default:
            return 0;
    }
}

// Works in the order write, set mode, flush, close, rename. Until the rename, path itself is not
// touched.
int FontFileReplace(const char* path, const std::uint8_t* bytes, std::size_t size) {
    if (!path || !*path || (!bytes && size)) return 0;
    // ".name.XXXXXX" beside the target.
    const std::string target(path);
    const std::size_t slash = target.find_last_of('/');
    const std::size_t cut = slash == std::string::npos ? 0 : slash + 1;
    // "fonts/a.dff" becomes "fonts/.a.dff.XXXXXX"; a path without a slash gets its temporary in
    // the current folder.
    std::string temp = target.substr(0, cut);
    temp += '.';
    temp.append(target, cut, std::string::npos);
    temp += ".XXXXXX";
    // mkstemp creates the file with O_EXCL under a name nobody can predict, in the target's folder so that
    // the rename replaces the target in one step.
    const int fd = mkstemp(temp.data());
    if (fd < 0) return 0;
    bool ok = true;
    std::size_t done = 0;
    // write may take fewer bytes than asked for, so the loop goes on from done until all are
    // stored.
    while (ok && done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure too; otherwise the loop could spin without progress.
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    // mkstemp creates the file readable by its owner only. An existing target's permission bits
    // are carried over, and a new font gets 0644.
    struct stat old {};
    const mode_t mode = stat(path, &old) == 0 ? (old.st_mode & 07777) : 0644;
    // The data is flushed before the rename, so that a crash does not leave the font's name on a
    // file whose contents never reached the disk.
    ok = ok && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // close stands first so that it runs even when ok is already false, and its own error counts
    // as a failed write.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path) != 0) {
        unlink(temp.c_str());
        return 0;
    }
    return 1;
}

int ShapeFontWrite(const char* path, int kind, const std::vector<ShapeRecord>& records, const BigFontRange* ranges,
                   int rangeCount) {
    std::vector<std::uint8_t> image;
    // The image is complete before the disk is touched, so a bad record costs nothing but the
    // answer 0.
    if (!ShapeFontImage(kind, records, ranges, rangeCount, &image)) return 0;
    return FontFileReplace(path, image.data(), image.size());
}

int GlyphTableImage(const std::vector<ShapeRecord>& records, std::vector<std::uint8_t>* out) {
    if (!out) return 0;
    // This signature already ends in 0x1A, so PutSignature, which would add another, is not used.
    out->assign(kGlyphTableSignature, kGlyphTableSignature + kGlyphTableSignatureLength);
    return GlyphEntries(records, out);
}

// ---- Readers ----

int ShapeFontKindOf(const std::uint8_t* first, std::size_t n) {
    // Each test first checks that n covers the bytes it compares, so a very short file falls
    // through to kFontFileOther.
    if (!first) return kFontFileOther;
    if (n >= static_cast<std::size_t>(kShapeFontSignatureLength) &&
        std::memcmp(first, kShapeFontSignature, kShapeFontSignatureLength) == 0)
        return kFontFileShape;
    if (n >= static_cast<std::size_t>(kBigFontSignatureLength) &&
        std::memcmp(first, kBigFontSignature, kBigFontSignatureLength) == 0)
        return kFontFileBig;
    if (n >= static_cast<std::size_t>(kGlyphFontSignatureLength) &&
        std::memcmp(first, kGlyphFontSignature, kGlyphFontSignatureLength) == 0)
        return kFontFileGlyph;
    if (n >= 1 && first[0] == 0x80) return kFontFileOutline;
    if (n >= 2 && first[0] == '%' && first[1] == '!') return kFontFileOutline;
    if (n >= 4 && std::memcmp(first, "D1.0", 4) == 0) return kFontFileD10;
    return kFontFileOther;
}

int ShapeFontSkipText(PagedFile* stream) {
    if (!stream) return 0;
    std::uint8_t b = 0;
    // Reading byte by byte leaves the stream exactly behind the end-of-text byte, where the index
    // readers start. The limit stops the search in a long file that has no such byte.
    for (long i = 0; i < kShapeFontTextLimit; ++i) {
        if (StreamRead(&b, 1, 1, stream) != 1) return 0;
        if (b == kShapeFontEndOfText) return 1;
    }
    return 0;
}

int ShapeFontOffsetsRead(PagedFile* stream, std::uint32_t indexOffset, int first, int last,
                         std::vector<std::uint32_t>* out) {
    // Refusing last < first keeps the count below at 1 or more before it is used as a size.
    if (!stream || !out || last < first || first < 0) return 0;
    if (StreamSeek(stream, static_cast<long>(indexOffset), 0) != 0) return 0;
    const std::size_t n = static_cast<std::size_t>(last - first + 1);
    std::vector<std::uint8_t> raw(4 * n);
    // Everything is read into raw first, so *out changes only once the whole table has arrived.
    if (StreamRead(raw.data(), 1, raw.size(), stream) != raw.size()) return 0;
    out->resize(n);
    for (std::size_t i = 0; i < n; ++i)
        (*out)[i] = static_cast<std::uint32_t>(raw[4 * i]) | (static_cast<std::uint32_t>(raw[4 * i + 1]) << 8) |
                    (static_cast<std::uint32_t>(raw[4 * i + 2]) << 16) |
                    (static_cast<std::uint32_t>(raw[4 * i + 3]) << 24);
    return 1;
}

int ShapeFontIndexRead(PagedFile* stream, ShapeFontIndex* out) {
    if (!stream || !out) return 0;
    unsigned header = 0, first = 0, last = 0;
    if (!ReadU16(stream, &header) || !ReadU16(stream, &first) || !ReadU16(stream, &last)) return 0;
    // The bound limits the table to 259 offsets, 1036 bytes, whatever the file claims.
    if (last < first || last > static_cast<unsigned>(kShapeMaxNumberOrdinary)) return 0;
    // The offset table begins right after the three numbers; its place is kept so that
    // ShapeFontOffsetsRead can seek to it.
    const long at = StreamTell(stream);
    if (at < 0) return 0;
    out->headerValue = static_cast<int>(header);
    out->first = static_cast<int>(first);
    out->last = static_cast<int>(last);
    out->indexOffset = static_cast<std::uint32_t>(at);
    return ShapeFontOffsetsRead(stream, out->indexOffset, out->first, out->last, &out->offsets);
}

int BigFontIndexRead(PagedFile* stream, BigFontIndex* out) {
    if (!stream || !out) return 0;
    unsigned n = 0, r = 0;
    // A big font needs at least one slot: n is the divisor of the hash and of the wrap-around.
    if (!ReadU16(stream, &n) || !ReadU16(stream, &r) || n == 0) return 0;
    out->slotCount = static_cast<int>(n);
    out->ranges.clear();
    // The ranges grow as they are read, so a false count in a short file stops at the first failed
    // read.
    for (unsigned i = 0; i < r; ++i) {
        unsigned low = 0, high = 0;
        if (!ReadU16(stream, &low) || !ReadU16(stream, &high)) return 0;
        out->ranges.push_back(BigFontRange{static_cast<std::uint16_t>(low), static_cast<std::uint16_t>(high)});
    }
    // Behind the last range the stream stands at slot 0. The index itself is not loaded;
    // BigFontIndexFind reads single entries from here.
    const long at = StreamTell(stream);
    if (at < 0) return 0;
    out->indexOffset = static_cast<std::uint32_t>(at);
    return 1;
}

int BigFontHash(int code, int n) {
    if (n <= 0) return 0;
    // The product wraps at 32 bits and its upper half is reduced to n slots. For code 1 and n = 16
    // the product is 0x9E3779B1, the upper half 0x9E37 = 40503, and the slot 7.
    const std::uint32_t mixed = (static_cast<std::uint32_t>(code) & 0xFFFFu) * 2654435761u;
    return static_cast<int>((mixed >> 16) % static_cast<std::uint32_t>(n));
}

int BigFontIndexFind(int code, BigFontEntry* entry, PagedFile* stream, std::uint32_t offset, int n) {
    if (!stream || n <= 0) return 0;
    int slot = BigFontHash(code, n);
    // At most n probes visit each slot once, so the search ends even in a completely full index.
    for (int probe = 1; probe <= n; ++probe) {
        const long at = static_cast<long>(offset) + static_cast<long>(kBigFontEntryBytes) * slot;
        unsigned entryCode = 0, length = 0;
        std::uint32_t recordOffset = 0;
        // A font that cannot be read here fails the character, never the program.
        if (StreamSeek(stream, at, 0) != 0 || !ReadU16(stream, &entryCode) || !ReadU16(stream, &length) ||
            !ReadU32(stream, &recordOffset))
            return 0;
        // An empty slot proves the code absent, because the writer would have used it. A miss is
        // therefore negative or 0, and callers must test for a result above 0, not just for
        // nonzero.
        if (recordOffset == 0) return -probe;
        // The hash looks at the low 16 bits only, but the comparison uses the whole code, so a
        // code above 0xFFFF never matches.
        if (static_cast<int>(entryCode) == code) {
            if (entry) *entry = BigFontEntry{static_cast<std::uint16_t>(entryCode), static_cast<std::uint16_t>(length),
                                             recordOffset};
            return probe;
        }
        slot = (slot + 1) % n;
    }
    return 0;
}

int ShapeRecordReadN(PagedFile* stream, int length, std::vector<std::uint8_t>* name,
                     std::vector<std::uint8_t>* codes) {
    if (!stream) return 0;
    if (name) name->clear();
    if (codes) codes->clear();
    // Counts the bytes taken so far, including the NUL, so that the codes get only what is left of
    // length.
    int used = 0;
    std::uint8_t b = 0;
    for (;;) {
        // A name that fills the whole known length without a NUL fails here, before the next
        // record is touched.
        if ((length > 0 && used >= length) || used > kShapeMaxNameBytes) return 0;
        if (StreamRead(&b, 1, 1, stream) != 1) return 0;
        ++used;
        if (b == 0) break;
        if (name) name->push_back(b);
    }
    int limit = kShapeMaxCodeBytes;
    // With length 10 and a two-character name, 3 bytes are used and at most 7 codes follow.
    if (length > 0) limit = std::min(limit, length - used);
    for (int i = 0; i < limit; ++i) {
        // The end of the stream just ends the codes, even with a known length, so callers may
        // receive fewer than length allows and still get 1.
        if (StreamRead(&b, 1, 1, stream) != 1) break;
        if (codes) codes->push_back(b);
    }
    return 1;
}

int ShapeRecordRead(PagedFile* stream, std::vector<std::uint8_t>* name, std::vector<std::uint8_t>* codes) {
    return ShapeRecordReadN(stream, 0, name, codes);
}

// ---- Glyph tables ----

GlyphTable::GlyphTable() = default;
GlyphTable::~GlyphTable() = default;

void GlyphTableClear(GlyphTable* table) {
    if (!table) return;
    // Every GlyphRecord pointer handed out earlier dangles after this.
    for (auto& page : table->pages) page.reset();
    table->count = 0;
    table->loaded = 0;
    table->type = 0;
    table->header = ShapeFontHeader{};
}

const GlyphRecord* GlyphRecordGet(const GlyphTable* table, int code) {
    if (!table || code < 0 || code > 0xFFFF) return nullptr;
    const auto& page = table->pages[code >> 8];
    if (!page) return nullptr;
    const GlyphRecord* record = &page[code & 0xFF];
    // A page holds 256 records from the start, so empty bytes are what tells an undefined code.
    return record->bytes.empty() ? nullptr : record;
}

int GlyphPageExists(const GlyphTable* table, int high) {
    return table && high >= 0 && high < 256 && table->pages[high] ? 1 : 0;
}

int GlyphTableByte(const GlyphTable* table, int n) {
    const GlyphRecord* header = GlyphRecordGet(table, 0);
    if (!header || n < 1 || n > 4) return -1;
    // NameLength is the index of the NUL, so n = 1 is the first code byte and n = 4 the type.
    const std::size_t at = NameLength(header->bytes) + static_cast<std::size_t>(n);
    return at < header->bytes.size() ? header->bytes[at] : -1;
}

int GlyphTableLoad(GlyphTable* table, PagedFile* stream) {
    if (!table || !stream) return 0;
    // Done before the signature check, so a wrong file also leaves an empty table.
    GlyphTableClear(table);
    char signature[kGlyphTableSignatureLength];
    if (StreamRead(signature, 1, sizeof signature, stream) != sizeof signature ||
        std::memcmp(signature, kGlyphTableSignature, sizeof signature) != 0)
        return 0;
    return GlyphEntriesLoad(table, stream);
}

int GlyphFontBodyLoad(GlyphTable* table, PagedFile* stream) {
    if (!table || !stream) return 0;
    return GlyphEntriesLoad(table, stream);
}

// ---- The loader's services ----

FontLoaderServices FontLoaderServicesSet(const FontLoaderServices& services) {
    // Hands back the previous record, so a caller can put it back later.
    return std::exchange(g_loader, services);
}
PagedFile* GlyphLocate(int code) {
    return g_loader.glyphLocate ? g_loader.glyphLocate(code) : nullptr;
}
int FontHasCode(int code) {
    return g_loader.hasCode ? g_loader.hasCode(code) : 0;
}
int FontFlagWord() {
    return g_loader.flagWord ? g_loader.flagWord() : 0;
}
const ShapeFontHeader* FontCurrentHeader() {
    const ShapeFontHeader* header = g_loader.currentHeader ? g_loader.currentHeader() : nullptr;
    return header ? header : &kDefaultHeader;
}
FontContext* FontCurrentContext() {
    return g_loader.currentContext ? g_loader.currentContext() : nullptr;
}
const BigFontRange* FontBigRanges(int* count) {
    if (g_loader.bigFontRanges) return g_loader.bigFontRanges(count);
    if (count) *count = 0;
    return nullptr;
}
void FontRange(int* first, int* last) {
    if (g_loader.range) return g_loader.range(first, last);
    // First 1 and last 0 form an empty range: a loop from first to last does not run.
    if (first) *first = 1;
    if (last) *last = 0;
}

GlyphContextMaker GlyphContextMakerSet(const GlyphContextMaker& maker) {
    return std::exchange(g_maker, maker);
}
const GlyphContextMaker& GlyphContextMakerGet() {
    return g_maker;
}

}  // namespace drafter
