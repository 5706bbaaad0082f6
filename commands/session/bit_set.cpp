// A growable set of bits and the block chain file.
#include "commands/session/bit_set.h"

#include <cstdio>
#include <cstring>

#include "editing/editing_hooks.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/stream.h"

namespace drafter {

// Keeps numbers as single bits in a heap buffer that grows on demand, and keeps a stack of
// fixed-size records in a temporary file. A bit set must pass through BitSetInit first and ends
// with BitSetFree; failures to name or allocate it go through the error routine, whose 0 becomes
// the caller's result. The chain functions share one stream and one count for the whole program.
// The count alone decides which records exist: push writes at its position, and pop and clear only
// lower it, leaving old bytes to be overwritten.
int BitSetError(const BitSet* set, int code) {
    ErrorLogf("bit set %s: error %d\n", set && set->name[0] ? set->name : "(unnamed)", code);
    return 0;
}

// Overwrites the whole struct without freeing, so a set that still holds a buffer must go through
// BitSetFree first.
int BitSetInit(BitSet* set, std::int32_t bits, const char* name) {
    *set = BitSet{};
    if (!name) return BitSetError(set, kBitSetErrorNoName);
    std::snprintf(set->name, sizeof set->name, "%s", name);
    std::size_t size = kBitSetInitialBytes;
    // 512 bits give 64, which is not above the minimum, so 64 bytes are kept; 800 bits give 100
    // and so 101 bytes, the extra one holding the bits lost in the division.
    if (bits > 0 && static_cast<std::size_t>(bits) / 8 > kBitSetInitialBytes)
        size = static_cast<std::size_t>(bits) / 8 + 1;
    set->bytes = static_cast<std::uint8_t*>(MemAllocZeroed(size));
    if (!set->bytes) return BitSetError(set, 6);
    set->size = size;
    set->bits = bits > 0 ? bits : 0;
    set->word0 = 0;
    set->word1 = -1;
    return 1;
}

// Leaves the set empty but usable: a second call does nothing, tests answer 0 and BitSetSet
// allocates afresh.
void BitSetFree(BitSet* set) {
    if (set->bytes) MemFree(set->bytes);
    set->bytes = nullptr;
    set->size = 0;
    set->bits = 0;
}

int BitSetSet(BitSet* set, std::int32_t i) {
    if (i < 0) return 0;
    const std::size_t byte = static_cast<std::size_t>(i) / 8;
    if (byte >= set->size) {
        // Grow to twice the byte needed, so that a run of rising numbers grows the buffer rarely.
        const std::size_t size = (byte + 1) * 2;
        // Bit 600 in a 64-byte buffer needs byte 75, so 152 bytes are allocated. The zeroed tail
        // makes the new bits read as clear, and the old buffer survives if the allocation fails.
        auto* grown = static_cast<std::uint8_t*>(MemAllocZeroed(size));
        if (!grown) return BitSetError(set, 6);
        if (set->bytes) {
            std::memcpy(grown, set->bytes, set->size);
            MemFree(set->bytes);
        }
        set->bytes = grown;
        set->size = size;
    }
    set->bytes[byte] |= static_cast<std::uint8_t>(1u << (i % 8));
    if (i >= set->bits) set->bits = i + 1;
    return 1;
}

int BitSetTest(const BitSet* set, std::int32_t i) {
    if (i < 0 || !set->bytes) return 0;
    const std::size_t byte = static_cast<std::size_t>(i) / 8;
    if (byte >= set->size) return 0;
    return (set->bytes[byte] >> (i % 8)) & 1;
}

// ---- Block chain file -----------------------------------------------------------------------------------

namespace {

PagedFile* g_chain = nullptr;
int g_chainCount = 0;

// Goes through the unsigned type so that negative values split cleanly: -2 becomes 0xFFFE, stored
// as FE FF, and Get16 turns it back.
void Put16(std::uint8_t* at, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    at[0] = static_cast<std::uint8_t>(u & 0xFF);
    at[1] = static_cast<std::uint8_t>(u >> 8);
}
std::int16_t Get16(const std::uint8_t* at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
}

}  // namespace

PagedFile* BlockChainFileOpen() {
    g_chainCount = 0;
    if (!g_chain) g_chain = TempFileOpenNamed("dfchain");
    return g_chain;
}

void BlockChainFileClose() {
    if (g_chain) StreamCloseAndDelete(g_chain);
    g_chain = nullptr;
    g_chainCount = 0;
}

PagedFile* BlockChainFile() {
    return g_chain;
}

int BlockChainCount() {
    return g_chain ? g_chainCount : 0;
}

void BlockChainClear() {
    g_chainCount = 0;
}

int BlockChainPush(const BlockChainRecord& record) {
    if (!g_chain) return 0;
    std::uint8_t bytes[kBlockChainRecordSize] = {};
    const std::uint32_t id = record.reference;
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<std::uint8_t>((id >> (8 * k)) & 0xFF);
    Put16(bytes + 4, record.referencingBlock);
    Put16(bytes + 6, record.referencedBlock);
    if (StreamSeek(g_chain, static_cast<long>(g_chainCount) * static_cast<long>(kBlockChainRecordSize),
                   SEEK_SET) != 0)
        return 0;
    if (StreamWrite(bytes, 1, sizeof bytes, g_chain) != sizeof bytes) return 0;
    // Counted only after a complete write, so a failed push leaves the chain as it was and the
    // next one reuses the same position.
    ++g_chainCount;
    return 1;
}

int BlockChainRead(int i, BlockChainRecord* record) {
    if (!g_chain || i < 0 || i >= g_chainCount) return 0;
    if (StreamSeek(g_chain, static_cast<long>(i) * static_cast<long>(kBlockChainRecordSize), SEEK_SET) != 0)
        return 0;
    std::uint8_t bytes[kBlockChainRecordSize];
    if (StreamRead(bytes, 1, sizeof bytes, g_chain) != sizeof bytes) return 0;
    std::uint32_t id = 0;
    for (int k = 0; k < 4; ++k) id |= static_cast<std::uint32_t>(bytes[k]) << (8 * k);
    record->reference = id;
    record->referencingBlock = Get16(bytes + 4);
    record->referencedBlock = Get16(bytes + 6);
    return 1;
}

int BlockChainPop(BlockChainRecord* record) {
    if (!g_chain || g_chainCount == 0) return 0;
    // A null record just drops the last entry; if the read fails, the entry stays on the chain.
    if (record && !BlockChainRead(g_chainCount - 1, record)) return 0;
    --g_chainCount;
    return 1;
}

}  // namespace drafter
