// A growable set of bits, and the block chain file of the audit's nesting check.
//
// BitSet: bit i is bit (i mod 8) of byte i / 8 of its buffer; the buffer starts at 64 bytes (more when the
// first size asks for it) and grows when a bit beyond it is set. Testing a bit beyond the buffer answers 0.
// The audit keeps the viewport numbers it has seen in one.
//
//     BitSet seen;
//     BitSetInit(&seen, count, "viewports");
//     BitSetSet(&seen, 3);  if (BitSetTest(&seen, 3)) ...
//     BitSetFree(&seen);
//
// The block chain file is a temporary file of 12-byte records {referencing entity id (4), referencing block
// index (2), referenced block index (2), 4 bytes not used}, little-endian, written and read field by field;
// the nesting walk pushes and pops records on it as it descends into block references.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/object_id.h"

namespace drafter {

struct PagedFile;

// ---- Bit set --------------------------------------------------------------------------------------------

// The first size of the buffer in bytes, and the longest name kept (longer names are cut).
constexpr std::size_t kBitSetInitialBytes = 64;
constexpr std::size_t kBitSetNameMax = 31;
// The code the error routine gets for a null name.
constexpr int kBitSetErrorNoName = 7;

struct BitSet {
    std::uint8_t* bytes = nullptr;  // pool memory, owned
    std::size_t size = 0;           // bytes held
    std::int32_t bits = 0;          // the number of bits asked for at Init (grows with Set)
    std::int32_t word0 = 0;         // working words: 0 and -1 after Init
    std::int32_t word1 = 0;
    char name[kBitSetNameMax + 1] = {};
};

// The error routine of bit sets (a null name, no memory): prints the code and the set's name through the
// error log. Answers 0 so that callers can return it.
int BitSetError(const BitSet* set, int code);

// Allocates the buffer (64 bytes, more when bits / 8 exceeds 64) and copies the name → 1, or 0 (the error
// routine told) for a null name or no memory.
int BitSetInit(BitSet* set, std::int32_t bits, const char* name);
void BitSetFree(BitSet* set);
// Sets bit i (i >= 0), growing the buffer when i lies beyond it → 1, or 0 for a negative i or no memory.
int BitSetSet(BitSet* set, std::int32_t i);
// Non-zero when bit i is set; 0 for a bit beyond the buffer or a negative i.
int BitSetTest(const BitSet* set, std::int32_t i);

// ---- Block chain file -----------------------------------------------------------------------------------

constexpr std::size_t kBlockChainRecordSize = 12;  // the record's bytes on the chain file: never change

struct BlockChainRecord {
    ObjectId reference;             // the block reference entity
    std::int16_t referencingBlock;  // the block whose entity it is
    std::int16_t referencedBlock;   // the block it inserts
};

// Opens the chain file (a private temporary file) → its stream, or null. A chain file already open is
// emptied and reused.
PagedFile* BlockChainFileOpen();
void BlockChainFileClose();
// The open chain file (null when closed).
PagedFile* BlockChainFile();

// Record access on the open chain file. Push appends a record and Pop takes the last one off (the file is
// truncated by position: the count of records kept). → 1, or 0 when the file is not open or a write, read
// or seek fails.
int BlockChainPush(const BlockChainRecord& record);
int BlockChainPop(BlockChainRecord* record);
// The number of records on the chain; record i (0 the first) → 1, or 0.
int BlockChainCount();
int BlockChainRead(int i, BlockChainRecord* record);
// Empties the chain.
void BlockChainClear();

}  // namespace drafter
