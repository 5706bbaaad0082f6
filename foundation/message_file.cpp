/*
 * Serves message texts by group and item number from a binary file whose text blocks are read on
 * demand and kept in memory. MsgTableOpen must succeed first: it locates the data from the file's
 * end, checks it, loads the index and installs the character classes and code page. MsgTableLookup
 * then maps an item to a block, loads the block if needed, finds the entry and decodes it in
 * place; the token, name and fallback functions build on it. All of them share g_reader, and
 * errors pass through Report to the callback given at open. MsgTableClose frees the blocks, index
 * and file.
 */
#include "foundation/message_file.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "foundation/char_class.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"

#ifndef DRAFTER_MESSAGE_FILE
// A relative path, so it is resolved against the current directory; a build can define the macro
// to point elsewhere.
#define DRAFTER_MESSAGE_FILE "drafter.msg"
#endif

namespace drafter {

// These four texts are recognised by address, not by content (see IsFixed), so callers must pass
// on the very pointer they received. A copy of one would be taken for an ordinary message.
const char* const kMsgTextItemMinus1 = "";
const char* const kMsgTextBadGroup = "*** no such message group ***";
const char* const kMsgTextBadItem = "*** no such message ***";
const char* const kMsgTextMissing = "*** message missing ***";
// The first token of a text ends at blanks only, while later tokens also end at commas. "A,B C,D"
// therefore splits into "A,B", "C" and "D".
const char* const kMsgTokenFirstSeparators = " \t\r\n";
const char* const kMsgTokenSeparators = " \t\r\n,";
// MsgNameIndex answers -1 for this name before it looks at the list, in whatever letter case it
// was given.
const char* const kMsgNameRefused = "STANDARD";

namespace {

// In-memory group and block records: 8 bytes each, as in one allocation of (groups + blocks) x 8 bytes.
struct GroupRecord {
    // Signed: a negative count from the file leaves the group without valid items, because item >
    // count then holds for every item from 1 up.
    std::int16_t count;  // highest item number
    std::uint16_t unused;
    std::uint32_t first;  // first block
};
struct BlockRecord {
    std::uint16_t flags;
    // Signed as well, so a block holds at most 32767 bytes; MsgTableLookup treats zero or a
    // negative length as a missing message.
    std::int16_t length;
    std::uint32_t offset;  // from the base; stays the file offset while the block is cached
};
// The one allocation depends on these sizes. With 3 groups and 10 blocks, the block records start
// at byte 24 and the copies' addresses at byte 104, a multiple of 8 that suits pointers.
static_assert(sizeof(GroupRecord) == 8 && sizeof(BlockRecord) == 8);

// Everything known about the open file. While open is true, index_memory owns the three arrays,
// and copies[i] is non-null exactly when block i has its cached bit set. The callback outlives a
// close, so a lookup made afterwards still reports to it.
struct Reader {
    bool open = false;
    const MsgFileIo* io = nullptr;
    std::FILE* file = nullptr;
    long base = 0;
    void* index_memory = nullptr;  // groups, then blocks, then the copies' addresses
    GroupRecord* groups = nullptr;
    BlockRecord* blocks = nullptr;
    // A cached block's address lives here, pointer-sized, rather than in the 32-bit offset field.
    unsigned char** copies = nullptr;
    std::uint32_t group_count = 0;
    std::uint32_t block_count = 0;
    // Divisor of every item-to-block calculation; MsgTableOpen refuses a file that has 0 here.
    std::uint32_t per_block = 1;
    std::uint32_t char_table = 0;
    std::uint32_t index_offset = 0;
    std::uint32_t kept[4] = {};
    // Bytes of blocks that may be read before a purge; all bits set means no limit and no
    // counting.
    std::uint32_t budget = 0xFFFFFFFFu;
    std::int64_t loaded = 0;
    bool last_cached = false;
    char name[21] = {};
    char sub_name[9] = {};
    int number = 0;
    MsgTableErrorCallback callback = nullptr;
    // Private copy of the code-page name list, split into tokens.
    char* name_text = nullptr;
    // Point into name_text or at a literal, so they must be cleared whenever name_text is freed.
    const char* names[kMsgNameCount] = {};
    bool names_loaded = false;
};

// The single instance, used without a lock: opening, closing and even lookups change it, so calls
// must not overlap between threads.
Reader g_reader;

// Keeps the first four values and drops the rest. With no callback installed, MsgTableDefaultError
// ends the program and this does not return; with one that returns, the caller goes on to its own
// failure result. Callers therefore release what they hold before reporting.
void Report(int code, const char* path, std::initializer_list<long long> values) {
    MsgTableError error{};
    error.code = code;
    error.path = path;
    for (long long v : values) {
        if (error.value_count < 4) error.values[error.value_count++] = v;
    }
    MsgTableErrorCallback callback = g_reader.callback ? g_reader.callback : MsgTableDefaultError;
    callback(error);
}

// Built from single bytes, so the result does not depend on the machine's byte order or on
// alignment: the bytes 12 34 (hex) give 0x1234.
std::uint16_t Be16(const unsigned char* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t Be32(const unsigned char* p) {
    // Each byte is widened to unsigned 32 bits before the shift; as an int, a top byte of 0x80 or
    // more would shift into the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool IsFixed(const char* text) {
    return text == kMsgTextItemMinus1 || text == kMsgTextBadGroup || text == kMsgTextBadItem ||
           text == kMsgTextMissing;
}

// Frees cached blocks: every one when full, else those without the stay-cached bit. Stops at the first record
// of a block that does not exist.
void Purge(bool full) {
    // Freeing a block invalidates every text or token pointer that was handed out from it. The bit
    // and the address are cleared together, so the next lookup reads the block from the file
    // again, undecoded and unsplit.
    Reader& r = g_reader;
    for (std::uint32_t i = 0; i < r.block_count; ++i) {
        BlockRecord& b = r.blocks[i];
        if (!(b.flags & kMsgBlockExists)) break;
        if (!(b.flags & kMsgBlockCached)) continue;
        if (!full && (b.flags & kMsgBlockResident)) continue;
        MemFree(r.copies[i]);
        r.copies[i] = nullptr;
        b.flags = static_cast<std::uint16_t>(b.flags & ~kMsgBlockCached);
    }
}

void FreeNames() {
    if (g_reader.name_text) MemFree(g_reader.name_text);
    g_reader.name_text = nullptr;
    g_reader.names_loaded = false;
    for (auto& n : g_reader.names) n = nullptr;
}

// Reads the group index and block records from the file into the in-memory records.
bool ReadIndex() {
    // Works through r.file, r.base and the array pointers, which the caller must set first. Group
    // entries take 6 bytes in the file (count, first block) and block entries 8, one straight
    // after the other, so one seek is enough. On false the arrays are partly filled and the caller
    // discards them.
    Reader& r = g_reader;
    if (std::fseek(r.file, r.base + static_cast<long>(r.index_offset), SEEK_SET) != 0) return false;
    unsigned char raw[8];
    for (std::uint32_t g = 0; g < r.group_count; ++g) {
        if (std::fread(raw, 1, 6, r.file) != 6) return false;
        r.groups[g].count = static_cast<std::int16_t>(Be16(raw));
        r.groups[g].unused = 0;
        r.groups[g].first = Be32(raw + 2);
    }
    for (std::uint32_t b = 0; b < r.block_count; ++b) {
        if (std::fread(raw, 1, 8, r.file) != 8) return false;
        // A cached bit in the file means nothing here: no block is in memory yet.
        r.blocks[b].flags = static_cast<std::uint16_t>(Be16(raw) & ~kMsgBlockCached);
        r.blocks[b].length = static_cast<std::int16_t>(Be16(raw + 2));
        r.blocks[b].offset = Be32(raw + 4);
        r.copies[b] = nullptr;
    }
    return true;
}

// Registered while the table is open, so that a fatal exit closes the file too.
void CloseOnFatal(void*) {
    MsgTableClose(0);
}

// The out-of-memory report asks for its text here. It must not allocate, so only blocks already in memory
// serve (the message source keeps the report's group cached).
const char* CachedTextForMemory(int group, int item) {
    Reader& r = g_reader;
    if (!r.open || group < 0 || static_cast<std::uint32_t>(group) >= r.group_count || item < 1 ||
        item > r.groups[group].count)
        return nullptr;
    // The cached bit is tested before the lookup because MsgTableLookup would otherwise allocate
    // and read the block.
    const std::uint64_t block = std::uint64_t{r.groups[group].first} + (item - 1) / r.per_block;
    if (block >= r.block_count || !(r.blocks[block].flags & kMsgBlockCached)) return nullptr;
    // The lookup sets last_cached; restoring it keeps this query invisible to
    // MsgTableLastWasCached.
    const bool saved = r.last_cached;
    int length = 0;
    const char* text = MsgTableLookup(group, item, &length);
    r.last_cached = saved;
    // Only a pointer is returned, without a length, so a text with no zero byte right after it is
    // refused.
    if (IsFixed(text) || text == nullptr || text[length] != '\0') return nullptr;
    return text;
}

// Finds the entry for item in a block copy of the given length. Returns its offset or -1.
long FindEntry(const unsigned char* data, long length, int item) {
    long pos = 0;
    for (std::uint32_t i = 0; i < g_reader.per_block; ++i) {
        if (pos + static_cast<long>(kMsgEntryHeader) > length) return -1;
        // The top bit is masked off because MsgTableLookup sets it to mark a decoded entry;
        // compared unmasked, an entry could not be found a second time.
        const int number = Be16(data + pos) & 0x7FFF;
        const long entry_length = Be16(data + pos + 3);
        // The walk steps by the length read from the file: a length below the header or past the block's end
        // ends it, rather than looping or reading beyond the copy.
        if (entry_length < static_cast<long>(kMsgEntryHeader) || pos + entry_length > length) return -1;
        if (number == item) return pos;
        pos += entry_length;
        // Entries start at even offsets: one of length 13 at offset 0 is followed by the next at
        // 14.
        if (pos & 1) ++pos;
    }
    return -1;
}

}  // namespace

// Truncates to fit. snprintf returns the length it wanted to write, so once n reaches size nothing
// more is appended; without that test, size - n would wrap to a huge value.
char* MsgTableErrorText(const MsgTableError& error, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return buffer;
    const char* what = "error";
    switch (error.code) {
        case kMsgErrOpen: what = "cannot open the message file"; break;
        case kMsgErrCharTableShort: what = "character table short in"; break;
        case kMsgErrKindMissing: what = "code-page kind missing in"; break;
        case kMsgErrBadTrailer: what = "not a message file:"; break;
        case kMsgErrBlockShort: what = "block text short, group/item"; break;
        case kMsgErrItemMissing: what = "message missing, group/item"; break;
        case kMsgErrNoToken: what = "no token in message, group/item"; break;
        case kMsgErrTooFewTokens: what = "too few tokens (found, wanted, group, item)"; break;
        case kMsgErrBlockHeader: what = "block header short, group/item"; break;
        case kMsgErrNoMemory: what = "out of memory, bytes"; break;
        case kMsgErrNotOpen: what = "message file not open, group/item"; break;
        case kMsgErrNoFileIo: what = "no file routines"; break;
        case kMsgErrBadGroup: what = "no such message group"; break;
        default: break;
    }
    int n = std::snprintf(buffer, size, "Message file error %d: %s", error.code, what);
    if (error.path && n >= 0 && static_cast<std::size_t>(n) < size)
        n += std::snprintf(buffer + n, size - n, " %s", error.path);
    for (int i = 0; i < error.value_count && n >= 0 && static_cast<std::size_t>(n) < size; ++i)
        n += std::snprintf(buffer + n, size - n, " %lld", error.values[i]);
    return buffer;
}

// Used when no callback was given, and does not return. The text is formatted before the table is
// closed.
void MsgTableDefaultError(const MsgTableError& error) {
    char text[400];
    MsgTableErrorText(error, text, sizeof text);
    std::fprintf(stdout, "%s\n", text);
    std::fflush(stdout);
    MsgTableClose(0);
    std::exit(1);
}

// The table is static, so the pointer kept in g_reader.io stays valid for the whole run.
const MsgFileIo* MsgTableSelectIo() {
    static const MsgFileIo kStdio = {
        [](const char* path, const char* mode) { return std::fopen(path, mode); },
        [](std::FILE* f) { return std::fclose(f); },
        [](void* b, std::size_t s, std::size_t c, std::FILE* f) { return std::fread(b, s, c, f); },
        [](const void* b, std::size_t s, std::size_t c, std::FILE* f) { return std::fwrite(b, s, c, f); },
        [](std::FILE* f, long o, int w) { return std::fseek(f, o, w); },
        [](std::FILE* f) { return std::ftell(f); },
    };
    return &kStdio;
}

int MsgFileReadU16(std::FILE* file, std::uint16_t* value) {
    return MsgFileReadArray(file, value, 1, 2) == 1 ? 1 : 0;
}

int MsgFileReadU32(std::FILE* file, std::uint32_t* value) {
    return MsgFileReadArray(file, value, 1, 4) == 1 ? 1 : 0;
}

// Reads big-endian elements and turns them into the machine's order in place. The result counts
// whole elements: 5 bytes left at width 2 give 2, and the odd byte stays unconverted. A null
// argument or a width other than 1, 2 or 4 gives 0.
std::size_t MsgFileReadArray(std::FILE* file, void* buffer, std::size_t count, int width) {
    if (file == nullptr || buffer == nullptr || (width != 1 && width != 2 && width != 4)) return 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    const std::size_t got = std::fread(bytes, static_cast<std::size_t>(width), count, file);
    for (std::size_t i = 0; i < got; ++i) {
        unsigned char* p = bytes + i * width;
        if (width == 2) {
            const std::uint16_t v = Be16(p);
            std::memcpy(p, &v, 2);
        } else if (width == 4) {
            const std::uint32_t v = Be32(p);
            std::memcpy(p, &v, 4);
        }
    }
    return got;
}

// Returns the checksum, 0 to 0xFFFFFFFF, or -1 on failure; the 64-bit type keeps the two apart. A
// table already open is closed first, even if the new file then fails to open.
std::int64_t MsgTableOpen(const char* path, MsgTableErrorCallback callback) {
    if (g_reader.open) MsgTableClose(0);
    Reader& r = g_reader;
    r.callback = callback;
    r.io = MsgTableSelectIo();
    if (r.io == nullptr) {
        Report(kMsgErrNoFileIo, nullptr, {});
        return -1;
    }
    if (path == nullptr) path = "";
    std::FILE* file = r.io->open(path, "rb");
    if (file == nullptr) {
        Report(kMsgErrOpen, path, {});
        return -1;
    }
    // Closes the file before reporting, since the callback may end the program. Code 0 fails
    // silently: the caller sees just -1.
    auto fail = [&](int code) -> std::int64_t {
        r.io->close(file);
        r.file = nullptr;
        if (code != 0) Report(code, path, {});
        return -1;
    };

    // Trailer: D, then the signature, at the very end.
    constexpr long kTrailer = static_cast<long>(kMsgSignatureLength) + 4;
    if (r.io->seek(file, 0, SEEK_END) != 0) return fail(kMsgErrBadTrailer);
    const long size = r.io->tell(file);
    if (size < kTrailer || r.io->seek(file, size - kTrailer, SEEK_SET) != 0) return fail(kMsgErrBadTrailer);
    unsigned char trailer[kTrailer];
    if (r.io->read(trailer, 1, kTrailer, file) != static_cast<std::size_t>(kTrailer)) return fail(kMsgErrBadTrailer);
    const std::uint32_t distance = Be32(trailer);
    for (std::size_t i = 0; i < kMsgSignatureLength; ++i) {
        if (trailer[4 + i] != MsgSignatureByte(i)) return fail(kMsgErrBadTrailer);
    }
    // Rejecting a distance longer than what precedes the trailer keeps base from going negative.
    if (distance == 0 || distance > static_cast<std::uint64_t>(size - kTrailer)) return fail(kMsgErrBadTrailer);
    // The data is located backwards from the trailer, so other content may precede it. With 9000
    // bytes ahead of the trailer and a distance of 5000, base is 4000; the header's offsets count
    // from there.
    const long base = (size - kTrailer) - static_cast<long>(distance);

    // Header.
    unsigned char header[kMsgHeaderSize];
    if (r.io->seek(file, base, SEEK_SET) != 0 || r.io->read(header, 1, sizeof header, file) != sizeof header)
        return fail(0);
    const std::uint32_t groups = Be32(header + kMsgHeaderGroups);
    const std::uint32_t blocks = Be32(header + kMsgHeaderBlocks);
    const std::uint32_t per_block = Be32(header + kMsgHeaderPerBlock);
    // Counts that cannot describe a file of this size are a damaged header.
    if (per_block == 0 || groups > static_cast<std::uint64_t>(size) / 6 || blocks > static_cast<std::uint64_t>(size) / 8)
        return fail(0);

    // Character table: read whole and checked before the process-wide table changes.
    const std::uint32_t char_table = Be32(header + kMsgHeaderCharTable);
    if (r.io->seek(file, base + static_cast<long>(char_table), SEEK_SET) != 0) return fail(kMsgErrCharTableShort);
    std::uint16_t table[256 * 3];
    if (MsgFileReadArray(file, table, 256 * 3, 2) != 256 * 3) return fail(kMsgErrCharTableShort);
    std::uint16_t kind = 0;
    if (MsgFileReadU16(file, &kind) != 1 || kind < 1 || kind > 3) return fail(kMsgErrKindMissing);

    // Index memory: groups and blocks at 8 bytes each, then the pointer-sized addresses of the block copies.
    const std::size_t index_size = (std::size_t{groups} + blocks) * 8 + std::size_t{blocks} * sizeof(void*);
    // MemAlloc returns null on failure instead of ending the program, which lets the failure be
    // reported with its size.
    void* index_memory = MemAlloc(index_size);
    if (index_memory == nullptr) {
        r.io->close(file);
        Report(kMsgErrNoMemory, nullptr, {static_cast<long long>(index_size)});
        return -1;
    }

    // Checksum: the 128 big-endian words at the base (a short file counts as zeros).
    unsigned char sum_bytes[kMsgChecksumBytes] = {};
    r.io->seek(file, base, SEEK_SET);
    r.io->read(sum_bytes, 1, sizeof sum_bytes, file);
    std::uint32_t checksum = 0;
    // Folding with exclusive-or depends on the words' values but not on their order.
    for (std::size_t i = 0; i < kMsgChecksumBytes; i += 4) checksum ^= Be32(sum_bytes + i);

    // ReadIndex works through g_reader, so the file and arrays are handed over before it runs. The
    // open flag stays false until everything has succeeded; should ReadIndex fail, the pointers
    // are cleared again.
    r.file = file;
    r.base = base;
    r.index_memory = index_memory;
    r.groups = static_cast<GroupRecord*>(index_memory);
    r.blocks = reinterpret_cast<BlockRecord*>(r.groups + groups);
    r.copies = reinterpret_cast<unsigned char**>(r.blocks + blocks);
    r.group_count = groups;
    r.block_count = blocks;
    r.per_block = per_block;
    r.char_table = char_table;
    r.index_offset = Be32(header + kMsgHeaderIndex);
    r.kept[0] = Be32(header + kMsgHeaderKept1);
    r.kept[1] = Be32(header + kMsgHeaderKept2);
    r.kept[2] = Be32(header + kMsgHeaderKept3);
    r.kept[3] = Be32(header + kMsgHeaderKept4);
    r.budget = Be32(header + kMsgHeaderBudget);
    r.loaded = 0;
    r.last_cached = false;
    std::memcpy(r.name, header + kMsgHeaderCodePageName, 20);
    r.name[20] = '\0';
    std::memcpy(r.sub_name, header + kMsgHeaderSubName, 8);
    r.sub_name[8] = '\0';
    if (!ReadIndex()) {
        MemFree(index_memory);
        r.index_memory = nullptr;
        r.groups = nullptr;
        r.blocks = nullptr;
        r.copies = nullptr;
        return fail(0);
    }

    // Process-wide settings change only after the last step that can fail, so a refused file
    // leaves the previous character classes and code page in force. MsgTableClose does not restore
    // them.
    for (int c = 0; c < 256; ++c) CharClassSet(c, table[c * 3], table[c * 3 + 1] & 0xFF, table[c * 3 + 2] & 0xFF);
    CodePageSetKind(kind);
    CodePageSetIdentity(r.name, r.sub_name);
    const auto first = static_cast<unsigned char>(r.sub_name[0]);
    // Combines the first two characters of the sub name: "AB" gives 65 x 128 + 66 = 8386. If the
    // first is zero, the second is ignored and the number is 0.
    r.number = first * 128 + (first ? static_cast<unsigned char>(r.sub_name[1]) : 0);

    r.open = true;
    FatalCleanupAdd(CloseOnFatal, nullptr);
    MemSetMessageLookup(CachedTextForMemory);
    return checksum;
}

// Returns the given value untouched when nothing is open, so a repeated close is harmless;
// otherwise returns the result of closing the file.
int MsgTableClose(int value) {
    Reader& r = g_reader;
    if (!r.open) return value;
    // The message lookup is removed before any block is freed, so an out-of-memory report cannot
    // reach into freed memory.
    MemSetMessageLookup(nullptr);
    FatalCleanupRemove(CloseOnFatal, nullptr);
    FreeNames();
    // Needs the block records and copies, so it must run before index_memory is freed.
    Purge(true);
    MemFree(r.index_memory);
    r.index_memory = nullptr;
    r.groups = nullptr;
    r.blocks = nullptr;
    r.copies = nullptr;
    r.group_count = r.block_count = 0;
    r.open = false;
    r.name[0] = r.sub_name[0] = '\0';
    r.number = 0;
    const int result = r.io->close(r.file);
    r.file = nullptr;
    return result;
}

bool MsgTableLoaded() {
    return g_reader.open;
}

// Returns a pointer into the cached block copy, which stays valid until that block is purged or
// the table is closed. A later lookup may purge it unless the block has the stay-cached bit. Item
// 0 gives null, and failures give one of the fixed texts with *length left at 0.
const char* MsgTableLookup(int group, int item, int* length) {
    Reader& r = g_reader;
    if (length) *length = 0;
    if (!r.open) {
        Report(kMsgErrNotOpen, nullptr, {group, item});
        return kMsgTextBadGroup;
    }
    if (item == 0) return nullptr;
    if (item == -1) return kMsgTextItemMinus1;
    if (group < 0 || static_cast<std::uint32_t>(group) >= r.group_count) {
        Report(kMsgErrBadGroup, nullptr, {group});
        return kMsgTextBadGroup;
    }
    if (item < 1 || item > r.groups[group].count) {
        Report(kMsgErrItemMissing, nullptr, {group, item});
        return kMsgTextBadItem;
    }
    // Items count from 1 and fill blocks in order. With first = 12 and per_block = 8, item 20
    // gives 12 + 19 / 8 = block 14, which holds items 17 to 24. The sum is 64-bit so that a large
    // first block cannot wrap past the range test.
    const std::uint64_t index = std::uint64_t{r.groups[group].first} + (item - 1) / r.per_block;
    if (index >= r.block_count || !(r.blocks[index].flags & kMsgBlockExists) || r.blocks[index].length <= 0) {
        Report(kMsgErrItemMissing, nullptr, {group, item});
        return kMsgTextMissing;
    }
    BlockRecord& block = r.blocks[index];
    const long block_length = block.length;
    unsigned char* data = nullptr;
    if (block.flags & kMsgBlockCached) {
        data = r.copies[index];
        r.last_cached = true;
    } else {
        r.last_cached = false;
        if (r.budget != 0xFFFFFFFFu) {
            r.loaded += block_length;
            // The block about to be read is counted first. With a budget of 10000, 9000 loaded and
            // a block of 1500, the sum 10500 triggers the purge; the count restarts at 0, without
            // those 1500 bytes.
            if (r.loaded >= static_cast<std::int64_t>(r.budget)) {
                Purge(false);
                r.loaded = 0;
            }
        }
        // One byte more than the block keeps the last text terminated.
        data = static_cast<unsigned char*>(MemAlloc(block_length + 1));
        if (data == nullptr) {
            Report(kMsgErrNoMemory, nullptr, {block_length + 1});
            return kMsgTextMissing;
        }
        data[block_length] = 0;
        // The header part is read separately so that a block too short for even one entry header
        // is reported differently from one whose text is cut off.
        const long header = block_length < static_cast<long>(kMsgEntryHeader) ? block_length
                                                                              : static_cast<long>(kMsgEntryHeader);
        if (r.io->seek(r.file, r.base + static_cast<long>(block.offset), SEEK_SET) != 0 ||
            r.io->read(data, 1, header, r.file) != static_cast<std::size_t>(header) ||
            header < static_cast<long>(kMsgEntryHeader)) {
            MemFree(data);
            Report(kMsgErrBlockHeader, nullptr, {group, item});
            return kMsgTextMissing;
        }
        const std::size_t rest = static_cast<std::size_t>(block_length) - kMsgEntryHeader;
        if (r.io->read(data + kMsgEntryHeader, 1, rest, r.file) != rest) {
            MemFree(data);
            Report(kMsgErrBlockShort, nullptr, {group, item});
            return kMsgTextMissing;
        }
        // Marked cached only after both reads succeeded, so a partly read copy is never served.
        block.flags = static_cast<std::uint16_t>(block.flags | kMsgBlockCached);
        r.copies[index] = data;
    }

    const long pos = FindEntry(data, block_length, item);
    if (pos < 0) {
        Report(kMsgErrItemMissing, nullptr, {group, item});
        return kMsgTextMissing;
    }
    unsigned char* entry = data + pos;
    const int type = entry[2];
    const int entry_length = Be16(entry + 3);
    const int n = entry_length - static_cast<int>(kMsgEntryHeader);
    unsigned char* text = entry + kMsgEntryHeader;
    // Decoding overwrites the copy, so it may happen only once per load; a second pass would
    // scramble the text again. The mark lives in the copy and disappears with it on a purge.
    const bool done = (entry[0] & 0x80) != 0;
    int count = n;
    if (type == kMsgTypeWide) {
        // For wide texts the reported length counts 16-bit units, not bytes: 10 bytes of text give
        // 5. The conversion uses memcpy because the text may start at an odd address.
        count = n / 2;
        // Wide texts are kept big-endian in the copy and turned into the machine's order on first use.
        if (!done) {
            for (int i = 0; i < count; ++i) {
                const std::uint16_t v = Be16(text + 2 * i);
                std::memcpy(text + 2 * i, &v, 2);
            }
        }
    } else if (type != kMsgTypePlain) {
        // Types other than plain, wide and kMsgTypeScrambled leave the last byte out of the
        // length: 6 bytes of text give 5.
        if (type != kMsgTypeScrambled) count = n > 0 ? n - 1 : 0;
        if (!done) {
            // The key starts at the text's byte length and grows by one per byte: with n = 6 the
            // bytes are combined with 6, 7, 8 and so on. It uses n, not the shortened count, so
            // the last byte is decoded too.
            for (int j = 0; j < n; ++j) text[j] = static_cast<unsigned char>(text[j] ^ ((n + j) & 0xFF));
        }
    }
    if (type != kMsgTypePlain) entry[0] = static_cast<unsigned char>(entry[0] | 0x80);
    if (length) *length = count;
    return reinterpret_cast<const char*>(text);
}

// Returns the character as 0 to 255. Fixed texts are tested separately because the lookup reports
// length 0 for them; a null or empty message gives 0.
int MsgTableFirstChar(int group, int item) {
    int length = 0;
    const char* text = MsgTableLookup(group, item, &length);
    if (text == nullptr) return 0;
    if (IsFixed(text)) return static_cast<unsigned char>(text[0]);
    return length > 0 ? static_cast<unsigned char>(text[0]) : 0;
}

// Splits the text inside the block copy and stores the token addresses in the caller's array, so
// the tokens live only as long as that copy. Tokens beyond count are ignored.
int MsgTableTokens(int group, int item, void* array, std::size_t stride, int count) {
    int length = 0;
    const char* found = MsgTableLookup(group, item, &length);
    // A block that was already in memory returns 1 with the array untouched, so the caller must
    // keep the addresses from its earlier call.
    if (found != nullptr && !IsFixed(found) && g_reader.last_cached) return 1;
    if (found == nullptr || IsFixed(found)) {
        Report(kMsgErrNoToken, nullptr, {group, item});
        return 0;
    }
    char* text = const_cast<char*>(found);
    char* const end = text + length;
    auto* slots = static_cast<unsigned char*>(array);
    // The stride lets the addresses go into one field of an array of structures: with a stride of
    // 24, token 2 is stored at byte 48. Copying bytewise puts no alignment demand on the array.
    auto store = [&](int i, char* token) { std::memcpy(slots + i * stride, &token, sizeof token); };
    auto is_sep = [](char c, const char* set) { return c == '\0' || std::strchr(set, c) != nullptr; };

    int found_count = 0;
    char* p = text;
    while (p < end && *p != '\0' && is_sep(*p, kMsgTokenFirstSeparators)) ++p;
    if (p >= end || *p == '\0') {
        Report(kMsgErrNoToken, nullptr, {group, item});
        return 0;
    }
    const char* set = kMsgTokenFirstSeparators;
    while (found_count < count) {
        while (p < end && *p != '\0' && is_sep(*p, set)) ++p;
        if (p >= end || *p == '\0') break;
        char* token = p;
        while (p < end && !is_sep(*p, set)) ++p;
        // A token that runs to the end of the text keeps the terminator the entry provides.
        if (p < end) *p++ = '\0';
        store(found_count++, token);
        set = kMsgTokenSeparators;
    }
    if (found_count < count) {
        // Tokens found before the shortage remain stored in the array.
        Report(kMsgErrTooFewTokens, nullptr, {found_count, count, group, item});
        return 0;
    }
    return 0;
}

// The name is upper-cased in a local copy and then compared exactly, so list entries match only if
// they are in upper case. The result is the position in the list, or -1.
int MsgNameIndex(const char* name) {
    if (name == nullptr) return -1;
    char wanted[kMsgNameMax + 1];
    StrCopyBounded(wanted, name, kMsgNameMax);
    StrUpperInPlace(wanted);
    if (std::strcmp(wanted, kMsgNameRefused) == 0) return -1;
    for (int i = 0; i < kMsgNameCount; ++i) {
        const char* entry = MsgNameAt(i);
        // An address comparison: this pointer means the list could not be loaded, so trying
        // further positions is pointless.
        if (entry == kMsgTextBadItem) return -1;
        if (std::strcmp(entry, wanted) == 0) return i;
    }
    return -1;
}

// Loads and splits the list on first use. names_loaded is set only on success, so a failed attempt
// is repeated on the next call. The returned names stay valid until MsgTableClose, unaffected by
// block purges.
const char* MsgNameAt(int index) {
    if (index < 0 || index >= kMsgNameCount) return kMsgTextBadItem;
    Reader& r = g_reader;
    if (!r.names_loaded) {
        if (!r.open) return kMsgTextBadItem;
        // The list is split in a private copy, so that it does not depend on whether the block was split before.
        int length = 0;
        const char* text = MsgTableLookup(kMsgNameGroup, kMsgNameItem, &length);
        if (text == nullptr || IsFixed(text)) return kMsgTextBadItem;
        char* copy = static_cast<char*>(MemAlloc(length + 1));
        if (copy == nullptr) return kMsgTextBadItem;
        std::memcpy(copy, text, length);
        copy[length] = '\0';
        char* p = copy;
        int n = 0;
        while (n < kMsgNameCount) {
            while (*p && std::strchr(kMsgTokenSeparators, *p)) ++p;
            if (!*p) break;
            r.names[n++] = p;
            while (*p && !std::strchr(kMsgTokenSeparators, *p)) ++p;
            if (*p) *p++ = '\0';
        }
        for (; n < kMsgNameCount; ++n) r.names[n] = "";
        r.name_text = copy;
        r.names_loaded = true;
    }
    return r.names[index];
}

// Reads the flags without loading the block or reporting an error, so the cached bit shows the
// present state. The item is checked against the block range, not against the group's count.
int MsgTableBlockFlags(int group, int item) {
    const Reader& r = g_reader;
    if (!r.open || group < 0 || static_cast<std::uint32_t>(group) >= r.group_count || item < 1) return -1;
    const std::uint64_t block = std::uint64_t{r.groups[group].first} + (item - 1) / r.per_block;
    if (block >= r.block_count) return -1;
    return r.blocks[block].flags;
}

bool MsgTableLastWasCached() {
    return g_reader.last_cached;
}

// Counts only while the file sets a budget, and restarts at 0 with each budget purge.
std::int64_t MsgTableLoadedBytes() {
    return g_reader.loaded;
}

// Points at the reader's own buffer: closing empties it and the next open overwrites it, so copy
// the name to keep it.
const char* MsgTableCodePageName() {
    return g_reader.name;
}
const char* MsgTableCodePageSubName() {
    return g_reader.sub_name;
}
int MsgTableCodePageNumber() {
    return g_reader.number;
}

bool MsgTableIsFixedText(const char* text) {
    return IsFixed(text);
}

// With the table open, a missing item is still reported first, so the fallback is reached only if
// the callback returns. A text from the table has the same limited lifetime as one from
// MsgTableLookup.
const char* MsgTextOr(int group, int item, const char* fallback) {
    if (MsgTableLoaded()) {
        int length = 0;
        const char* text = MsgTableLookup(group, item, &length);
        if (text && length > 0 && !MsgTableIsFixedText(text)) return text;
    }
    return fallback;
}

// Copies by length, so the result is terminated whatever follows the text in its block, and it
// survives a purge. Size must be at least 1, because size - 1 is unsigned; with size 8, a 12-byte
// text is cut to 7 bytes plus the terminator.
char* MsgTextCopyOr(int group, int item, const char* fallback, char* out, std::size_t size) {
    const char* text = fallback ? fallback : "";
    std::size_t n = std::strlen(text);
    if (MsgTableLoaded()) {
        int length = 0;
        const char* found = MsgTableLookup(group, item, &length);
        if (found && length > 0 && !MsgTableIsFixedText(found)) {
            text = found;
            n = static_cast<std::size_t>(length);
        }
    }
    if (n > size - 1) n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
    return out;
}

const char* MsgTableDefaultPath() {
    return DRAFTER_MESSAGE_FILE;
}

}  // namespace drafter
