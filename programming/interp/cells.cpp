// The cell heap, the symbol table and the collector.
#include "programming/interp/cells.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "foundation/char_class.h"
#include "foundation/memory.h"
#include "programming/interp/eval.h"
#include "programming/interp/fixed_names.h"

namespace drafter::interp {
namespace {

// Growth counter values after a reset.
constexpr long kGrowthFirstReset = 514;
// The smallest segment; a growth adds at least this, or as many cells as the heap holds already.
constexpr long kSegmentMin = 2048;
// The emergency growth's segment, tried when a normal growth cannot get its memory.
constexpr long kSegmentEmergency = 64;
// The heap never holds more cells than this (512 MiB of cells): past it allocation raises (382,1).
constexpr long kCellHeapLimit = 1L << 24;
constexpr int kNodesPerBlock = 256;

// Nodes live in nodeBlocks, outside the cell heap, so the sweep never visits them; they go only
// when the whole table is reset.
struct SymbolNode {
    SymbolNode* next;
    Cell* symbol;
};

// Segments and node blocks are held by pointer, so cells and nodes stay put while the vectors
// grow. freeCount is the length of freeList, growth1 the heap size at the last growth, and growth2
// the live count of the last collection.
struct Heap {
    std::vector<std::unique_ptr<Cell[]>> segments;
    std::vector<long> segmentSizes;
    Cell* freeList = nullptr;
    long cells = 0;
    long freeCount = 0;
    long growth1 = kGrowthFirstReset;
    long growth2 = 0;
    long collections = 0;
    Cell* protectChain = nullptr;
    Cell* bindingChain = nullptr;
    SymbolNode* buckets[kSymbolBuckets] = {};
    std::vector<std::unique_ptr<SymbolNode[]>> nodeBlocks;
    // Starting at a full block makes the first SymbolBucketAdd allocate one before it touches
    // nodeBlocks.back().
    int nodesUsed = kNodesPerBlock;
};

Heap& H() {
    static Heap heap;
    return heap;
}

// Decides which words CellMark may follow. A symbol's second word holds text or packed bytes, and
// other types keep numbers or raw pointers in first, so a new type holding cells must be added
// here or its children are swept.
bool FirstIsCell(const Cell* c) {
    return c->type == kCellPair || c->type == kCellSymbol || c->type == kCellShortSymbol;
}
bool SecondIsCell(const Cell* c) {
    return c->type == kCellPair;
}
// False for null as well as for a cell already marked, which is what ends the marking of shared
// and circular structures.
bool Reachable(const Cell* c) {
    return c && !(c->flags & kCellMarked);
}

// Hashes the bytes as given, so a name must already be upper-cased to land in the bucket where
// InterpIntern put it.
unsigned BucketOf(const char* name) {
    unsigned h = 2166136261u;
    for (const char* p = name; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    return h % kSymbolBuckets;
}

// Frees what a dead cell owns outside the heap.
void CellRelease(Cell* c) {
    // A short symbol keeps its name inside the cell and owns nothing. The type is left as it was,
    // so the caller must clear it or drop the cell to avoid a second release.
    switch (c->type) {
        case kCellSymbol:
        case kCellString:
        case kCellByteString:
            InterpStrFree(c->second.text);
            break;
        case kCellFile:
            if (c->first.pointer) std::fclose(static_cast<std::FILE*>(c->first.pointer));
            break;
        default:
            break;
    }
}

// Adds a segment of n cells to the free list → whether the memory was had.
bool SegmentAdd(long n) {
    Heap& h = H();
    // Cuts the request to what the limit leaves: with 16,000,000 cells held, a request for as many
    // again yields 777,216.
    if (h.cells + n > kCellHeapLimit) n = kCellHeapLimit - h.cells;
    if (n <= 0) return false;
    std::unique_ptr<Cell[]> segment(new (std::nothrow) Cell[static_cast<std::size_t>(n)]);
    if (!segment) return false;
    // Linking from the last cell to the first makes the free list hand cells out in rising address
    // order, ahead of those already free.
    for (long i = n - 1; i >= 0; --i) {
        segment[i].second.cell = h.freeList;
        h.freeList = &segment[i];
    }
    h.segments.push_back(std::move(segment));
    h.segmentSizes.push_back(n);
    h.cells += n;
    h.freeCount += n;
    h.growth1 = h.cells;
    return true;
}

void Grow() {
    // From empty the heap goes to 2048 cells, then 4096, then 8192, doubling until the limit or a
    // failed allocation.
    const long n = H().cells > kSegmentMin ? H().cells : kSegmentMin;
    if (!SegmentAdd(n)) SegmentAdd(kSegmentEmergency);
}

void MarkProtectChain() {
    // Only what a slot holds is marked, not the slot itself.
    for (Cell* slot = H().protectChain; slot; slot = slot->second.cell) CellMark(slot->first.cell);
}

}  // namespace

// ---- Symbols' names --------------------------------------------------------------------------------------

const char* SymbolName(const Cell* symbol, char* out) {
    // Here out stays untouched, so callers must use the returned pointer. For a short symbol out
    // needs room for kShortNameMax characters and the terminator.
    if (symbol->type == kCellSymbol) return symbol->second.text ? symbol->second.text : "";
    int n = 0;
    for (; n < kShortNameMax; ++n) {
        // Seven bits carry the character and the top bit marks the last one: "PI" is stored as
        // 0x50, 0xC9.
        const unsigned char b = static_cast<unsigned char>(symbol->second.bytes[n]);
        out[n] = static_cast<char>(b & 0x7F);
        if (b & 0x80) {
            ++n;
            break;
        }
    }
    out[n] = '\0';
    return out;
}

// ---- Allocation ------------------------------------------------------------------------------------------

Cell* CellAlloc(int type) {
    // Any call may run a collection, so a cell the caller still needs must be reachable from a
    // symbol, the binding chain or a protect frame. The new cell itself is not yet rooted when it
    // is returned.
    Heap& h = H();
    if (!h.freeList) {
        CellCollect();
        if (!h.freeList) SegmentAdd(kSegmentEmergency);
        // Relies on InterpRaiseMessage not returning, since the next step reads through the list
        // head.
        if (!h.freeList) InterpRaiseMessage(kMsgGroupMemory, kMsgNoCells);
    }
    Cell* c = h.freeList;
    h.freeList = c->second.cell;
    --h.freeCount;
    c->type = static_cast<std::uint8_t>(type);
    c->flags = 0;
    c->first.integer = 0;
    c->second.integer = 0;
    c->extra.integer = 0;
    return c;
}

Cell* CellCons(Cell* car, Cell* cdr) {
    // The arguments may be held by nothing else, and the allocation below could otherwise sweep
    // them before the pair refers to them.
    ProtectFrame<2> keep;
    keep[0] = car;
    keep[1] = cdr;
    Cell* c = CellAlloc(kCellPair);
    c->first.cell = car;
    c->second.cell = cdr;
    return c;
}

Cell* CellMakeInteger(std::int32_t value) {
    Cell* c = CellAlloc(kCellInteger);
    c->first.integer = value;
    return c;
}

Cell* CellMakeReal(double value) {
    Cell* c = CellAlloc(kCellReal);
    c->first.real = value;
    return c;
}

Cell* CellMakeString(const char* text, std::size_t length) {
    // May collect before the copying starts, so text belonging to a string cell needs that cell to
    // be rooted. The copy stops at a zero byte: length 5 with two characters before the zero
    // copies two.
    char* copy = InterpStrAlloc(length);
    std::size_t n = 0;
    for (; n < length && text[n]; ++n) copy[n] = text[n];
    copy[n] = '\0';
    Cell* c = nullptr;
    // Until a cell takes it, the copy has no owner that the sweep could free it through.
    try {
        c = CellAlloc(kCellString);
    } catch (...) {
        InterpStrFree(copy);
        throw;
    }
    c->second.text = copy;
    return c;
}

Cell* CellMakeString(const char* text) {
    return CellMakeString(text, std::strlen(text));
}

// n leaves out the terminator. If memory is short, a collection may free the text of dead strings
// and symbols, so the request is tried once more.
char* InterpStrAlloc(std::size_t n) {
    void* p = MemAlloc(n + 1);
    if (!p) {
        CellCollect();
        p = MemAlloc(n + 1);
    }
    if (!p) InterpRaiseMessage(kMsgGroupMemory, kMsgNoText);
    return static_cast<char*>(p);
}

char* InterpStrDup(const char* text) {
    const std::size_t n = std::strlen(text);
    char* copy = InterpStrAlloc(n);
    std::memcpy(copy, text, n + 1);
    return copy;
}

void InterpStrFree(char* text) {
    if (text) MemFree(text);
}

// Returned by reference so that callers can relink the very head the collector marks from.
Cell*& ProtectChainHead() {
    return H().protectChain;
}
Cell*& BindingChainHead() {
    return H().bindingChain;
}

// ---- Symbols ---------------------------------------------------------------------------------------------

bool IsShortAsciiName(const char* name) {
    std::size_t n = 0;
    for (; name[n]; ++n) {
        // Bytes from 128 up would clash with the end mark. A name of exactly kShortNameMax
        // characters still passes, as the length test runs only on a further character.
        if (static_cast<unsigned char>(name[n]) >= 128 || n >= kShortNameMax) return false;
    }
    return n > 0;  // an empty name has no last byte to carry the end mark: it is a text symbol
}

int ShortNameMatch(const Cell* stored, const char* name) {
    for (int i = 0; i < kShortNameMax; ++i) {
        const unsigned char b = static_cast<unsigned char>(stored->second.bytes[i]);
        if ((b & 0x7F) != static_cast<unsigned char>(name[i])) return 1;
        if (b & 0x80) return name[i + 1] == '\0' ? 0 : 1;
    }
    return 1;
}

// Does not fold case, and kind must be the one IsShortAsciiName implies for the name, or an
// existing symbol is missed.
Cell* InterpFindSymbol(const char* name, int kind) {
    if (!*name) return nullptr;  // the quiet symbol's blank name finds nothing
    for (SymbolNode* node = H().buckets[BucketOf(name)]; node; node = node->next) {
        Cell* s = node->symbol;
        if (s->type != kind) continue;
        if (kind == kCellShortSymbol ? ShortNameMatch(s, name) == 0
                                     : std::strcmp(s->second.text ? s->second.text : "", name) == 0)
            return s;
    }
    return nullptr;
}

void InterpSymbolsEach(void (*visit)(Cell* symbol, void* data), void* data) {
    // A symbol interned by visit goes to the head of its bucket, so it is seen only if that bucket
    // has not been reached yet. visit must not reset the table, which would free the node being
    // walked.
    for (SymbolNode* head : H().buckets)
        for (SymbolNode* node = head; node; node = node->next) visit(node->symbol, data);
}

Cell* InterpLookupSymbol(const char* name) {
    return InterpFindSymbol(name, IsShortAsciiName(name) ? kCellShortSymbol : kCellSymbol);
}

// Does not look for duplicates; InterpIntern searches first.
void SymbolBucketAdd(const char* name, Cell* cell, int /*kind*/) {
    Heap& h = H();
    if (h.nodesUsed == kNodesPerBlock) {
        h.nodeBlocks.emplace_back(new SymbolNode[kNodesPerBlock]);
        h.nodesUsed = 0;
    }
    SymbolNode* node = &h.nodeBlocks.back()[h.nodesUsed++];
    SymbolNode*& head = h.buckets[BucketOf(name)];
    node->symbol = cell;
    node->next = head;
    head = node;
}

// Folds case in the caller's buffer, so name must be writable. Equal names give the same cell,
// which lets symbols be compared by address.
Cell* InterpIntern(char* name) {
    for (char* p = name; *p; ++p) {
        const unsigned c = static_cast<unsigned char>(*p);
        // A trail byte can have the value of a lower-case letter, and folding it would change the
        // character. The test of p[1] keeps a lone lead byte at the end from stepping over the
        // terminator.
        if (CharDbcsLeadKind(c) == 1 && p[1]) {
            ++p;  // the trail byte of a double-byte pair stays as it is
            continue;
        }
        *p = static_cast<char>(CharToUpper(static_cast<int>(c)));
    }
    // The empty list is the null pointer, so null here is a valid result, unlike the null of
    // InterpFindSymbol, which means not found.
    if (std::strcmp(name, kNameEmptyList) == 0) return nullptr;
    const bool isShort = IsShortAsciiName(name);
    const int kind = isShort ? kCellShortSymbol : kCellSymbol;
    if (Cell* found = InterpFindSymbol(name, kind)) return found;
    Cell* s = nullptr;
    if (isShort) {
        s = CellAlloc(kCellShortSymbol);
        const std::size_t n = std::strlen(name);
        std::memcpy(s->second.bytes, name, n);
        // IsShortAsciiName has refused the empty name, so n is at least 1 and there is a last byte
        // to mark.
        s->second.bytes[n - 1] = static_cast<char>(static_cast<unsigned char>(name[n - 1]) | 0x80);
    } else {
        char* copy = InterpStrDup(name);
        try {
            s = CellAlloc(kCellSymbol);
        } catch (...) {
            InterpStrFree(copy);
            throw;
        }
        s->second.text = copy;
    }
    // From here the table roots the symbol. No cell is allocated between its making and this step,
    // so no collection can take it.
    SymbolBucketAdd(name, s, kind);
    return s;
}

Cell* InterpInternName(const char* name) {
    const std::size_t n = std::strlen(name);
    // InterpIntern writes into its argument, which a literal or a caller's constant text must not
    // suffer.
    std::vector<char> copy(name, name + n + 1);
    return InterpIntern(copy.data());
}

Cell* InterpDefineBuiltin(const char* name, BuiltinRoutine routine) {
    ProtectFrame<1> keep;
    keep[0] = InterpInternName(name);
    Cell* c = CellAlloc(kCellBuiltin);
    // FirstIsCell refuses this type, so marking never follows the routine's address as if it were
    // a cell.
    c->first.pointer = reinterpret_cast<void*>(routine);
    SymbolValueSet(keep[0], c);
    return c;
}

// ---- Collection ------------------------------------------------------------------------------------------

void CellMark(Cell* root) {
    // Marks without recursion, so long lists cannot exhaust the stack. The way back is kept in the
    // cells: the word being followed holds the parent's link, and kCellInFirst tells which word
    // that is. Links are wrong until the walk ends, so nothing else may use the cells meanwhile.
    if (!Reachable(root)) return;
    Cell* back = nullptr;
    Cell* cur = root;
    for (;;) {
        // Going down: mark and enter the first word, else the second.
        cur->flags |= kCellMarked;
        if (FirstIsCell(cur) && Reachable(cur->first.cell)) {
            Cell* next = cur->first.cell;
            cur->flags |= kCellInFirst;
            cur->first.cell = back;
            back = cur;
            cur = next;
            continue;
        }
        if (SecondIsCell(cur) && Reachable(cur->second.cell)) {
            Cell* next = cur->second.cell;
            // No flag is set here: on the way up, a missing kCellInFirst means the parent's link
            // is in the second word.
            cur->second.cell = back;
            back = cur;
            cur = next;
            continue;
        }
        // Going back up until a parent has a second word still to enter.
        bool descended = false;
        // For a pair of two plain symbols A and B: coming up from A restores first, clears the
        // flag and goes down into B; coming up from B finds no flag, restores second and ends at
        // the pair with back null.
        while (back && !descended) {
            Cell* parent = back;
            if (parent->flags & kCellInFirst) {
                back = parent->first.cell;
                parent->first.cell = cur;
                parent->flags &= static_cast<std::uint8_t>(~kCellInFirst);
                if (SecondIsCell(parent) && Reachable(parent->second.cell)) {
                    Cell* next = parent->second.cell;
                    parent->second.cell = back;
                    back = parent;
                    cur = next;
                    descended = true;
                } else {
                    cur = parent;
                }
            } else {
                back = parent->second.cell;
                parent->second.cell = cur;
                cur = parent;
            }
        }
        if (!descended) return;
    }
}

bool CellGrowthDue(long freeCount, long growth1, long growth2) {
    // Also guards the divisions below. They drop fractions: with growth1 at 2048, 409 free cells
    // give 5 and call for growth, while 410 give 4 and do not, unless growth2 does.
    if (freeCount == 0) return true;
    const long f = freeCount;
    return growth1 / f > 4 || growth2 / f > 6;
}

void CellCollect() {
    // Marks everything reachable from the roots, then sweeps each segment, rebuilding the free
    // list from nothing; cells already free are unmarked and so are linked in again.
    Heap& h = H();
    // The evaluator keeps no cells outside the table and the two chains: they are all the roots.
    for (SymbolNode* bucket : h.buckets) {
        for (SymbolNode* node = bucket; node; node = node->next) CellMark(node->symbol);
    }
    MarkProtectChain();
    // Unlike the protect chain's slots, the binding chain's own cells are marked too, along with
    // all they lead to.
    CellMark(h.bindingChain);

    h.freeList = nullptr;
    h.freeCount = 0;
    long live = 0;
    for (std::size_t s = h.segments.size(); s-- > 0;) {
        Cell* segment = h.segments[s].get();
        for (long i = h.segmentSizes[s] - 1; i >= 0; --i) {
            Cell* c = &segment[i];
            if (c->flags & kCellMarked) {
                // The mark must go now, or the next collection would take the cell for already
                // visited and sweep its children.
                c->flags &= static_cast<std::uint8_t>(~kCellMarked);
                ++live;
                continue;
            }
            // Type 0 means free. Release has to come before the link is written, because the link
            // overwrites the second word that holds the text pointer.
            if (c->type != 0) {
                CellRelease(c);
                c->type = 0;
                c->flags = 0;
            }
            c->second.cell = h.freeList;
            h.freeList = c;
            ++h.freeCount;
        }
    }
    h.growth2 = live;
    // Grows even when some cells were freed, so that a nearly full heap does not collect again
    // after a few allocations.
    if (h.cells < kCellHeapLimit && CellGrowthDue(h.freeCount, h.growth1, h.growth2)) Grow();
    ++h.collections;
}

CellHeapStats CellHeapStatsGet() {
    const Heap& h = H();
    CellHeapStats s;
    s.cells = h.cells;
    s.freeCount = h.freeCount;
    s.growth1 = h.growth1;
    s.growth2 = h.growth2;
    s.collections = h.collections;
    s.segments = static_cast<long>(h.segments.size());
    return s;
}

// Drops the nodes but not the symbol cells, which lose their root and go at the next collection
// unless something else holds them. Buckets point into the blocks, so both are emptied together.
void SymbolTableReset() {
    Heap& h = H();
    for (SymbolNode*& bucket : h.buckets) bucket = nullptr;
    h.nodeBlocks.clear();
    h.nodesUsed = kNodesPerBlock;
}

// The roots go first, so that the collection finds nothing reachable and releases all owned text
// and files before the segments are freed. Cell pointers kept elsewhere dangle afterwards.
void InterpClearRoots() {
    Heap& h = H();
    h.bindingChain = nullptr;
    h.protectChain = nullptr;
    SymbolTableReset();  // the table's symbols go with the segments
    InterpTraceDepthReset();
    if (!h.segments.empty()) {
        CellCollect();
        // Whatever is still held (symbols of a table not yet reset) is released with its segment.
        for (std::size_t s = 0; s < h.segments.size(); ++s) {
            for (long i = 0; i < h.segmentSizes[s]; ++i) {
                Cell* c = &h.segments[s][i];
                if (c->type != 0) CellRelease(c);
            }
        }
        h.segments.clear();
        h.segmentSizes.clear();
    }
    // Counters are reset after the collection, which writes some of them. With no cells and no
    // free list, the next CellAlloc collects over nothing and grows a first segment.
    h.cells = 0;
    h.growth1 = kGrowthFirstReset;
    h.growth2 = 0;
    h.collections = 0;
    h.freeCount = 0;
    h.freeList = nullptr;
}

}  // namespace drafter::interp
