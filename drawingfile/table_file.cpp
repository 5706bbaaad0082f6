// Table record files: reading and writing the fixed-stride records of older-format symbol tables.
#include "drawingfile/table_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"

namespace drafter {

namespace table_file_detail {

// These pointers are not owned here and are only compared or used for seeking. One stream and one
// position are remembered at a time, for the whole program, so each TableFileSeek must be paired
// with its TableFileRestore before the next seek on the main stream. A second seek in between
// would save a position inside the table instead of the caller's.
PagedFile* g_mainStream = nullptr;
PagedFile* g_imageStream = nullptr;
PagedFile* g_rememberedStream = nullptr;
// A negative value means that no position is saved. TableFileRestore then leaves the stream alone,
// which also covers a StreamTell that failed.
long g_savedPosition = -1;

// Built-in texts of group 310 (item 0 unused).
constexpr int kMessageCount = 9;
// The index is the item number itself, so the order must follow the items that the callers pass.
// Items 1 to 8 are used as formats with one string argument and therefore need exactly one %s.
const char* const kBuiltInTexts[kMessageCount + 1] = {
    "",
    "Record name %s is too long for the table file; it is cut.",
    "Text style font file %s is too long for the table file; it is cut.",
    "Linetype description %s is too long for the table file; it is cut.",
    "Dimension style text %s is too long for the table file; it is cut.",
    "Dimension style text %s is too long for the table file; it is cut.",
    "Dimension style text %s is too long for the table file; it is cut.",
    "Dimension style text %s is too long for the table file; it is cut.",
    "Dimension style text %s is too long for the table file; it is cut.",
    "The table file cannot be read or written (failure %d).",
};

// The image block is read into at least this many bytes, so that every fixed field lies inside it (a
// shorter stride reads the missing fields as zero).
constexpr std::size_t kImageFieldsEnd = 192;

// The printed line is the one inside this function, so it does not tell the callers apart. The
// failure code does: 1 comes from reading and 19 from writing.
[[noreturn]] void NegativeRecord(int code) {
    FatalReport("%s(%d): table record number below 0 (failure %d)", "table_file.cpp", __LINE__, code);
}

// The common way out of a failed access. It keeps the code, puts the main stream back and returns
// -1, so that a caller can write "return Fail(...)" in one step. A second call for the same access
// replaces the code and merely repeats the same seek.
int Fail(TableFileAccess* access, int code) {
    access->failure = static_cast<std::int16_t>(code);
    TableFileRestore();
    return -1;
}

// Field readers and writers of one record; the first short transfer makes every later one a no-op.
struct FieldReader {
    // The methods return nothing about failure. A caller reads a group of fields and tests ok once
    // after it, which is why the record reader tests wherever the failure code changes.
    PagedFile* stream;
    bool ok = true;
    void Bytes(void* out, std::size_t n) {
        // A count of 0 succeeds without touching the stream.
        if (ok && n > 0 && StreamRead(out, 1, n, stream) != n) ok = false;
    }
    std::uint8_t U8() {
        std::uint8_t b = 0;
        Bytes(&b, 1);
        return b;
    }
    std::int16_t I16() {
        // The bytes start at zero, so a value read after an earlier failure is 0 and not an
        // undefined number.
        std::uint8_t b[2] = {};
        Bytes(b, 2);
        // The low byte comes first. The bytes FE FF combine to 0xFFFE, and the cast to 16 bits
        // turns that into -2.
        return static_cast<std::int16_t>(b[0] | (b[1] << 8));
    }
    std::int32_t I32() {
        std::uint8_t b[4] = {};
        Bytes(b, 4);
        // Each byte is widened to unsigned before the shift. As a plain int, a top byte of 128 or
        // more shifted by 24 would run into the sign bit.
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
            (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
    }
    double Real() {
        std::uint8_t b[8] = {};
        Bytes(b, 8);
        std::uint64_t bits = 0;
        // Starting at the last byte puts the most significant one on top, whatever the byte order
        // of the machine. For 50.0 the stored bytes are six zeros, 49, 40; the loop takes 40, then
        // 49, and ends with 0x4049000000000000.
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
        double value = 0.0;
        // Copying the bits keeps the value exact and avoids reading an integer through a double
        // pointer.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    void Reals(double* out, int n) {
        for (int i = 0; i < n; ++i) out[i] = Real();
    }
    void Words(std::int16_t* out, int n) {
        for (int i = 0; i < n; ++i) out[i] = I16();
    }
    void Text(char* out, int room) {
        // The target needs room + 1 bytes, because a full fixed-width field still gets its closing
        // NUL.
        if (ok && TableFileReadText(stream, out, room) != 0) ok = false;
    }
};

// The counterpart of FieldReader, with the same rule for ok. Both sides must handle the fields in
// the same order, since nothing in the record marks where a field begins.
struct FieldWriter {
    PagedFile* stream;
    bool ok = true;
    void Bytes(const void* in, std::size_t n) {
        if (ok && n > 0 && StreamWrite(in, 1, n, stream) != n) ok = false;
    }
    void U8(std::uint8_t value) { Bytes(&value, 1); }
    void I16(std::int16_t value) {
        // Going through the unsigned type makes the right shift well defined for negative values:
        // -2 becomes 0xFFFE and is written as FE FF.
        const auto v = static_cast<std::uint16_t>(value);
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
        Bytes(b, 2);
    }
    void I32(std::int32_t value) {
        const auto v = static_cast<std::uint32_t>(value);
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        Bytes(b, 4);
    }
    void Real(double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        std::uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        Bytes(b, 8);
    }
    void Reals(const double* in, int n) {
        for (int i = 0; i < n; ++i) Real(in[i]);
    }
    void Words(const std::int16_t* in, int n) {
        for (int i = 0; i < n; ++i) I16(in[i]);
    }
    // A text with its diagnostic item of group 310 when it is cut.
    void Text(const char* text, int room, int item) {
        if (!ok) return;
        bool cut = false;
        if (TableFileWriteText(stream, text, room, &cut) != 0) {
            ok = false;
            return;
        }
        // The message carries the whole text, not the cut one. A null text is written as an empty
        // one and is never cut, so it does not get here as an argument.
        if (cut) ErrorLogf(TableFileMessageText(item), text);
    }
};

// Little-endian values at fixed places of an image block.
std::int16_t BlockI16(const std::uint8_t* b, std::size_t at) {
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}
std::int32_t BlockI32(const std::uint8_t* b, std::size_t at) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
        (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24));
}
double BlockReal(const std::uint8_t* b, std::size_t at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[at + static_cast<std::size_t>(i)];
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
// A zero-ended text at a fixed place, at most room bytes.
void BlockText(const std::uint8_t* b, std::size_t at, std::size_t room, char* out) {
    // The copy stops at the first NUL or after room bytes, so out must hold room + 1 bytes. The
    // block must reach at least to at + room, because a text without a NUL is scanned that far.
    std::size_t n = 0;
    while (n < room && b[at + n] != 0) ++n;
    std::memcpy(out, b + at, n);
    out[n] = '\0';
}

// The view values that older files do not hold.
void ViewSecondDefaults(LegacyTableEntry* entry) {
    std::fill(std::begin(entry->viewSecond), std::end(entry->viewSecond), 0.0);
    // The seven reals are three followed by four, and the lens length is the first of the four,
    // hence index 3.
    entry->viewSecond[3] = kTableFileDefaultLens;
    entry->viewSecondWord = 0;
}

bool BigFontPresent(const TableFileAccess* access) {
    // The full size is 1 + 249 + 2 + 24 + 1 + 8 + 1010 + 2 = 1297, so the limit is 1233. A record
    // with a single font file needs 1297 - 505 = 792 bytes and stays below it. Reader and writer
    // both ask here, so they agree on whether the second text exists.
    return access->stride > kTableFileTextStyleBaseSize - kTableFileBigFontSlack;
}

// Image mode: one stride-sized block, the fields at fixed places.
int ReadImageRecord(TableFileAccess* access, LegacyTableEntry* entry) {
    // A zero or negative stride becomes 0 and is refused below. Cast directly, a negative one
    // would turn into a huge block size.
    const std::size_t stride = access->stride > 0 ? static_cast<std::size_t>(access->stride) : 0;
    // With a stride of 100, for example, 100 bytes are read into a block of 192 and bytes 100 to
    // 191 stay zero.
    std::vector<std::uint8_t> block(std::max(stride, kImageFieldsEnd), 0);
    if (stride == 0 || StreamRead(block.data(), 1, stride, access->stream) != stride) {
        return Fail(access, kTableFileReadImage);
    }
    const std::uint8_t* b = block.data();
    entry->flags = b[0];
    BlockText(b, 1, 32, entry->name);
    // The image layout has no dependency index at the places read here, so the entry gets the same
    // -1 as a record older than version 15.
    entry->dependencyIndex = -1;
    switch (access->type) {
        case kLegacyTableBlock:
            entry->entityListA = BlockI32(b, 36);
            entry->entityListB = 0;
            break;
        case kLegacyTableLayer:
            entry->colorIndex = BlockI16(b, 34);
            entry->linetypeIndex = BlockI16(b, 36);
            break;
        case kLegacyTableTextStyle:
            // The reals sit at multiples of 8, which leaves gaps between some fields: the flags
            // byte is at 64, and the next real starts at 72.
            entry->fixedHeight = BlockReal(b, 40);
            entry->widthFactor = BlockReal(b, 48);
            entry->obliqueAngle = BlockReal(b, 56);
            entry->generationFlags = b[64];
            entry->lastHeight = BlockReal(b, 72);
            BlockText(b, 80, 64, entry->fontFile);
            // This text ends at 144 + 48 = 192, exactly kImageFieldsEnd. A field placed further on
            // needs that constant raised, or it would be read past a short block.
            BlockText(b, 144, 48, entry->bigFontFile);
            break;
        case kLegacyTableLinetype:
            BlockText(b, 33, 48, entry->description);
            entry->alignment = b[81];
            entry->dashCount = b[82];
            entry->patternLength = BlockReal(b, 88);
            for (int i = 0; i < kLegacyDashMax; ++i) {
                // Dash i starts at 96 + 8 x i, so twelve dashes end at 192 and a larger
                // kLegacyDashMax would need a larger kImageFieldsEnd.
                entry->dashLength[i] = BlockReal(b, 96 + 8 * static_cast<std::size_t>(i));
            }
            break;
        case kLegacyTableView:
            // Height, centre (two reals), width, direction (a point), then the mode word.
            entry->viewFirst[0] = BlockReal(b, 40);
            entry->viewFirst[1] = BlockReal(b, 48);
            entry->viewFirst[2] = BlockReal(b, 56);
            entry->viewFirst[3] = BlockReal(b, 64);
            for (int i = 0; i < 3; ++i)
                entry->viewFirst[4 + i] = BlockReal(b, 72 + 8 * static_cast<std::size_t>(i));
            entry->viewMode = BlockI16(b, 96);
            ViewSecondDefaults(entry);
            break;
        default:
            // Other types keep the zeros that TableFileReadRecord put into the entry; only the
            // flags, name and dependency index are filled.
            break;
    }
    TableFileRestore();
    return 1;
}

// Writes one record at its place (the count is the caller's).
int WriteOne(TableFileAccess* access, int n, const LegacyTableEntry* entry) {
    PagedFile* stream = access->stream;
    // With a start offset of 500 and a stride of 100, record 3 begins at 800. Only the fields are
    // written from there; bytes between the last field and the next record are not touched.
    const long offset = static_cast<long>(n) * access->stride + access->startOffset;
    if (TableFileSeek(stream, offset) != 0) return Fail(access, kTableFileWriteCommon);
    const int version = stream->formatVersion;
    FieldWriter w{stream};
    // A record of this type has no flags, name or trailer of its own: entrySize bytes go out as
    // they are, and the function ends here.
    if (access->type == kLegacyTableFourth) {
        // The size is tested before the cast, since a negative one would become an enormous
        // unsigned count.
        if (access->entrySize < 0 || access->entrySize > kLegacyRawEntryMax)
            return Fail(access, kTableFileWriteRaw);
        w.Bytes(entry->rawBytes, static_cast<std::size_t>(access->entrySize));
        if (!w.ok) return Fail(access, kTableFileWriteRaw);
        TableFileRestore();
        return 1;
    }
    w.U8(entry->flags);
    w.Text(entry->name, kTableFileNameRoom, 1);
    if (version >= kTableFileDependencyVersion) w.I16(entry->dependencyIndex);
    // Testing before the switch gives the shared fields their own code. It also lets a type
    // without fields leave code at 0, because ok is then still true after the switch.
    if (!w.ok) return Fail(access, kTableFileWriteCommon);
    int code = 0;
    switch (access->type) {
        case kLegacyTableBlock:
            w.I32(entry->entityListA);
            w.I32(entry->entityListB);
            code = kTableFileWriteBlock;
            break;
        case kLegacyTableLayer:
            w.I16(entry->colorIndex);
            w.I16(entry->linetypeIndex);
            code = kTableFileWriteLayer;
            break;
        case kLegacyTableTextStyle:
            w.Real(entry->fixedHeight);
            w.Real(entry->widthFactor);
            w.Real(entry->obliqueAngle);
            w.U8(entry->generationFlags);
            w.Real(entry->lastHeight);
            w.Text(entry->fontFile, kTableFileFontRoom, 2);
            // The big-font file only where the stride leaves room for it, as the reader takes it.
            if (BigFontPresent(access)) w.Text(entry->bigFontFile, kTableFileFontRoom, 2);
            code = kTableFileWriteTextStyle;
            break;
        case kLegacyTableLinetype:
            w.Text(entry->description, kTableFileDescriptionRoom, 3);
            w.U8(entry->alignment);
            w.U8(entry->dashCount);
            w.Real(entry->patternLength);
            // A failure up to here is reported as the linetype header and a later one as the
            // dashes, so the test has to stand between the two groups.
            if (!w.ok) return Fail(access, kTableFileWriteLinetypeHeader);
            w.Reals(entry->dashLength, kLegacyDashMax);
            code = kTableFileWriteLinetypeDashes;
            break;
        case kLegacyTableView:
            w.Reals(entry->viewFirst, 7);
            w.I16(entry->viewMode);
            if (version >= kTableFileViewSecondPartVersion) {
                w.Reals(entry->viewSecond, 7);
                w.I16(entry->viewSecondWord);
            }
            code = kTableFileWriteView;
            break;
        case kLegacyTableUcs:
            w.Reals(entry->ucsAxes, 9);
            code = kTableFileWriteUcs;
            break;
        case kLegacyTableViewport:
            w.Reals(entry->viewportFirst, 18);
            w.Words(entry->viewportWords, 8);
            w.Reals(entry->viewportLast, 7);
            code = kTableFileWriteViewport;
            break;
        case kLegacyTableAppId:
            break;
        case kLegacyTableDimStyle:
            w.Reals(entry->dimReals, 15);
            w.Bytes(entry->dimBytes, sizeof entry->dimBytes);
            // The two short texts use message items 4 and 5, the three long ones below items 6 to
            // 8.
            for (int i = 0; i < 2; ++i) w.Text(entry->dimShortTexts[i], kTableFileDimShortRoom, 4 + i);
            for (int i = 0; i < 3; ++i) w.Text(entry->dimLongTexts[i], kTableFileDimLongRoom, 6 + i);
            // The writing tail: three 16-bit values and two reals.
            w.Words(entry->dimColors, 3);
            w.Reals(entry->dimTailReals, 2);
            code = kTableFileWriteDimStyle;
            break;
        case kLegacyTableViewportEntity:
            w.I32(entry->viewportEntityValue);
            w.I16(entry->viewportEntityIndex);
            code = kTableFileWriteViewportEntity;
            break;
        default:
            break;
    }
    if (!w.ok) return Fail(access, code);
    // The trailer follows the fields of each type that reaches this point and has its own failure
    // code, so the type's code is tested first.
    w.I16(entry->trailer);
    if (!w.ok) return Fail(access, kTableFileWriteTrailer);
    TableFileRestore();
    return 1;
}

// Makes the stream at least length bytes long (zero bytes appended). 0, or -1.
int ExtendTo(PagedFile* stream, long length) {
    // Seeking to the end first makes the position the current length and also the place where the
    // zeros go. A stream that is already long enough gets no bytes, but it is left at its end.
    if (StreamSeek(stream, 0, SEEK_END) != 0) return -1;
    long end = StreamTell(stream);
    if (end < 0) return -1;
    static const std::uint8_t zeros[256] = {};
    while (end < length) {
        // The zeros go out in pieces of at most 256 bytes. Growing from 1000 to 1500 takes one
        // piece of 256 and one of 244.
        const std::size_t n = static_cast<std::size_t>(std::min<long>(length - end, sizeof zeros));
        if (StreamWrite(zeros, 1, n, stream) != n) return -1;
        end += static_cast<long>(n);
    }
    return 0;
}

}  // namespace table_file_detail

// ---- Messages ---------------------------------------------------------------------------------------

const char* TableFileMessageText(int item) {
    // The range test protects the array index at the end. An unknown item gives an empty text, not
    // null.
    if (item < 1 || item > table_file_detail::kMessageCount) return "";
    if (MsgTableLoaded()) {
        int length = 0;
        const char* text = MsgTableLookup(kTableFileMessageGroup, item, &length);
        // A missing, empty or fixed text from the message table falls through to the built-in one,
        // so a valid item has a text even without a message file.
        if (text && length > 0 && !MsgTableIsFixedText(text)) return text;
    }
    return table_file_detail::kBuiltInTexts[item];
}

// ---- Streams ----------------------------------------------------------------------------------------

void TableFileMainStreamSet(PagedFile* stream) {
    table_file_detail::g_mainStream = stream;
}

void TableFileImageStreamSet(PagedFile* stream) {
    table_file_detail::g_imageStream = stream;
}

int TableFileSeek(PagedFile* stream, long offset) {
    // The stream is remembered even when it is null. TableFileRestore then finds nothing to
    // restore and does not act on the stream of an earlier access.
    table_file_detail::g_rememberedStream = stream;
    // The position has to be taken before the seek below, which overwrites it. For another stream
    // the old saved position stays, but the test in TableFileRestore keeps it from being used.
    if (stream && stream == table_file_detail::g_mainStream)
        table_file_detail::g_savedPosition = StreamTell(stream);
    if (!stream) return -1;
    return StreamSeek(stream, offset, SEEK_SET);
}

void TableFileRestore() {
    if (table_file_detail::g_rememberedStream &&
        table_file_detail::g_rememberedStream == table_file_detail::g_mainStream &&
        table_file_detail::g_savedPosition >= 0) {
        // The saved position is not cleared, so calling this twice after one seek does no more
        // than repeat the move.
        StreamSeek(table_file_detail::g_mainStream, table_file_detail::g_savedPosition, SEEK_SET);
    }
}

// ---- Texts ------------------------------------------------------------------------------------------

int TableFileReadText(PagedFile* stream, char* out, int room) {
    // This comes before the test of room, so out must have at least one byte even for a room of 0.
    out[0] = '\0';
    if (room <= 0) return 0;
    if (stream->formatVersion <= kTableFileFixedTextVersion) {
        const auto n = static_cast<std::size_t>(room);
        if (StreamRead(out, 1, n, stream) != n) return -1;
        // The field may be filled to its last byte without a NUL, so the terminator goes behind
        // it, at out[room].
        out[n] = '\0';
        return 0;
    }
    std::uint8_t b[2];
    if (StreamRead(b, 1, 2, stream) != 2) return -1;
    // The length is signed: FF FF gives -1 and is refused below. For a name, with room 249, the
    // lengths 0 to 248 are accepted.
    const int length = static_cast<std::int16_t>(b[0] | (b[1] << 8));
    // A length the field cannot hold is a damaged record, not a text to cut.
    if (length < 0 || length > room - 1) return -1;
    const auto n = static_cast<std::size_t>(length);
    if (n > 0 && StreamRead(out, 1, n, stream) != n) return -1;
    out[n] = '\0';
    return 0;
}

int TableFileWriteText(PagedFile* stream, const char* text, int room, bool* cut) {
    if (!text) text = "";
    const std::size_t length = std::strlen(text);
    // The flag is cleared before the early return, so the caller never sees a value left over from
    // an earlier text.
    if (cut) *cut = false;
    if (room <= 0) return 0;
    if (stream->formatVersion <= kTableFileFixedTextVersion) {
        const auto field = static_cast<std::size_t>(room);
        // A text that fills the field exactly is stored without a NUL and does not count as cut:
        // 249 characters fit a name here, while the newer form below holds 248.
        const std::size_t n = std::min(length, field);
        if (cut && length > field) *cut = true;
        // The whole field is written however short the text is, which keeps the following fields
        // at a constant distance.
        std::vector<char> bytes(field, '\0');
        std::memcpy(bytes.data(), text, n);
        return StreamWrite(bytes.data(), 1, field, stream) == field ? 0 : -1;
    }
    // This is the largest length that TableFileReadText accepts for the same room; storing one
    // more byte would make the record unreadable.
    const auto most = static_cast<std::size_t>(room - 1);
    const std::size_t n = std::min(length, most);
    if (cut && length > most) *cut = true;
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
    if (StreamWrite(b, 1, 2, stream) != 2) return -1;
    if (n > 0 && StreamWrite(text, 1, n, stream) != n) return -1;
    return 0;
}

// ---- Records ----------------------------------------------------------------------------------------

int TableFileReadRecord(TableFileAccess* access, int n, LegacyTableEntry* entry) {
    if (n < 0) table_file_detail::NegativeRecord(kTableFileReadNegative);
    // The entry and the earlier failure code are left as they were, so on 0 the caller must not
    // look at either.
    if (n >= access->recordCount) return 0;
    access->failure = 0;
    // Fields that the record's type or version does not hold are zero unless they are set below.
    // Clearing by bytes requires LegacyTableEntry to stay a plain data structure.
    std::memset(entry, 0, sizeof *entry);
    PagedFile* stream = access->stream;
    const long offset = static_cast<long>(n) * access->stride + access->startOffset;
    // A refused seek has no code of its own and is reported like a failed read of the first field.
    if (TableFileSeek(stream, offset) != 0) return table_file_detail::Fail(access, kTableFileReadFlags);

    // This test comes before the one for the image stream, so records of this type are read raw in
    // image mode too.
    if (access->type == kLegacyTableFourth) {
        if (access->entrySize < 0 || access->entrySize > kLegacyRawEntryMax)
            return table_file_detail::Fail(access, kTableFileReadRaw);
        const auto size = static_cast<std::size_t>(access->entrySize);
        if (size > 0 && StreamRead(entry->rawBytes, 1, size, stream) != size)
            return table_file_detail::Fail(access, kTableFileReadRaw);
        TableFileRestore();
        return 1;
    }
    // Image records have fixed places for their fields, so the stream's format version plays no
    // part on this path.
    if (table_file_detail::g_imageStream && stream == table_file_detail::g_imageStream)
        return table_file_detail::ReadImageRecord(access, entry);

    const int version = stream->formatVersion;
    table_file_detail::FieldReader r{stream};
    entry->flags = r.U8();
    if (!r.ok) return table_file_detail::Fail(access, kTableFileReadFlags);
    r.Text(entry->name, kTableFileNameRoom);
    if (!r.ok) return table_file_detail::Fail(access, kTableFileReadName);
    entry->dependencyIndex = -1;
    if (version >= kTableFileDependencyVersion) {
        entry->dependencyIndex = r.I16();
        if (!r.ok) return table_file_detail::Fail(access, kTableFileReadDependency);
    }
    int code = 0;
    switch (access->type) {
        case kLegacyTableBlock:
            entry->entityListA = r.I32();
            entry->entityListB = r.I32();
            code = kTableFileReadBlock;
            break;
        case kLegacyTableLayer:
            entry->colorIndex = r.I16();
            entry->linetypeIndex = r.I16();
            code = kTableFileReadLayer;
            break;
        case kLegacyTableTextStyle:
            entry->fixedHeight = r.Real();
            entry->widthFactor = r.Real();
            entry->obliqueAngle = r.Real();
            entry->generationFlags = r.U8();
            entry->lastHeight = r.Real();
            r.Text(entry->fontFile, kTableFileFontRoom);
            // Testing before the second font file keeps the two failures apart: code 10 for the
            // style itself, 6 for the big-font file.
            if (!r.ok) return table_file_detail::Fail(access, kTableFileReadTextStyle);
            if (table_file_detail::BigFontPresent(access)) {
                r.Text(entry->bigFontFile, kTableFileFontRoom);
                if (!r.ok) return table_file_detail::Fail(access, kTableFileReadBigFont);
            }
            code = kTableFileReadTextStyle;
            break;
        case kLegacyTableLinetype:
            r.Text(entry->description, kTableFileDescriptionRoom);
            entry->alignment = r.U8();
            entry->dashCount = r.U8();
            entry->patternLength = r.Real();
            // The description, the two bytes and the pattern length share one code; a failure in
            // the dashes gets the next one.
            if (!r.ok) return table_file_detail::Fail(access, kTableFileReadLinetypeHeader);
            r.Reals(entry->dashLength, kLegacyDashMax);
            code = kTableFileReadLinetypeDashes;
            break;
        case kLegacyTableView:
            r.Reals(entry->viewFirst, 7);
            entry->viewMode = r.I16();
            // The first part has its own code. In versions before 12 nothing more is read after
            // this test, so the code set below cannot be reported for them.
            if (!r.ok) return table_file_detail::Fail(access, kTableFileReadView);
            if (version >= kTableFileViewSecondPartVersion) {
                r.Reals(entry->viewSecond, 7);
                entry->viewSecondWord = r.I16();
            } else {
                table_file_detail::ViewSecondDefaults(entry);
            }
            code = kTableFileReadViewSecond;
            break;
        case kLegacyTableUcs:
            r.Reals(entry->ucsAxes, 9);
            code = kTableFileReadUcs;
            break;
        case kLegacyTableViewport:
            r.Reals(entry->viewportFirst, 18);
            r.Words(entry->viewportWords, 8);
            r.Reals(entry->viewportLast, 7);
            code = kTableFileReadViewport;
            break;
        case kLegacyTableAppId:
            break;
        case kLegacyTableDimStyle:
            r.Reals(entry->dimReals, 15);
            r.Bytes(entry->dimBytes, sizeof entry->dimBytes);
            for (auto& text : entry->dimShortTexts) r.Text(text, kTableFileDimShortRoom);
            for (auto& text : entry->dimLongTexts) r.Text(text, kTableFileDimLongRoom);
            // The reading tail: two and two 16-bit values, two reals, nine bytes, six and one 16-bit values.
            r.Words(entry->dimColors, 4);
            r.Reals(entry->dimTailReals, 2);
            r.Bytes(entry->dimTailBytes, sizeof entry->dimTailBytes);
            r.Words(entry->dimTailWords, 6);
            entry->dimTextStyleIndex = r.I16();
            code = kTableFileReadDimStyle;
            break;
        case kLegacyTableViewportEntity:
            entry->viewportEntityValue = r.I32();
            entry->viewportEntityIndex = r.I16();
            code = kTableFileReadViewportEntity;
            break;
        default:
            break;
    }
    // Types without fields leave code at 0, but they cannot fail here, because the flags, name and
    // dependency index were tested before the switch.
    if (!r.ok) return table_file_detail::Fail(access, code);
    TableFileRestore();
    return 1;
}

int TableFileWriteRecord(TableFileAccess* access, int n, const LegacyTableEntry* entry) {
    if (n < 0) table_file_detail::NegativeRecord(kTableFileWriteNegative);
    access->failure = 0;
    // A number below the count is rewritten in place and leaves the count alone; only a number at
    // or past it enters this block.
    if (n >= access->recordCount) {
        // A table without reserved room grows its file over the records added first.
        if (access->startOffset == 0 && access->stride > 0) {
            // The length covers record n itself: with a stride of 800, adding record 5 asks for 6
            // x 800 = 4800 bytes. The seeks of WriteOne then land inside the file.
            const long length = static_cast<long>(n + 1) * access->stride;
            const int extended = table_file_detail::ExtendTo(access->stream, length);
            // The remembered stream is this one whatever happened: restore its position.
            table_file_detail::g_rememberedStream = access->stream;
            if (extended != 0) return table_file_detail::Fail(access, kTableFileWriteFiller);
        }
        // The count is 16-bit: a record number past its range cannot be added.
        if (n + 1 > INT16_MAX) return table_file_detail::Fail(access, kTableFileWriteFiller);
        auto* filler = static_cast<LegacyTableEntry*>(MemAllocZeroed(sizeof(LegacyTableEntry)));
        if (!filler) return table_file_detail::Fail(access, kTableFileWriteFiller);
        filler->flags = kTableFileFillerFlags;
        // Type 4 records are written from rawBytes alone, so their first byte has to carry the
        // flags as well.
        filler->rawBytes[0] = kTableFileFillerFlags;
        // With 3 records present and n = 6, the fillers are records 3, 4 and 5, and the count
        // becomes 7. The count does not change inside the loop, so a failed filler leaves it at 3.
        for (int i = access->recordCount; i < n; ++i) {
            if (table_file_detail::WriteOne(access, i, filler) != 1) {
                MemFree(filler);
                // WriteOne has already kept a code for the field that failed; this replaces it, so
                // the caller learns that a filler failed and not the requested record.
                return table_file_detail::Fail(access, kTableFileWriteFiller);
            }
        }
        MemFree(filler);
        access->recordCount = static_cast<std::int16_t>(n + 1);
    }
    return table_file_detail::WriteOne(access, n, entry);
}

}  // namespace drafter
