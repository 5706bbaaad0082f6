/*
 * Grows and searches singly linked chains, stamps flag words, edits single fields of the
 * application state block and builds point contexts in storage the caller supplies. The state
 * block setters work on a local copy: the whole block is saved, the bytes at one field's offset
 * are changed, and the whole block is restored. A failed save ends the call before anything is
 * written back.
 */
#include "geometry/band_services.h"

#include <cstring>
#include <new>

#include "foundation/char_class.h"
#include "foundation/small_services.h"

namespace drafter {

// ---- Chains ----------------------------------------------------------------------------------------------

PlainListNode* ChainAppend(ChainRecord* chain, std::size_t size) {
    if (!chain) return nullptr;
    // An empty chain has a null last node, so the insert goes in front and sets chain->first. Each
    // append walks the whole chain.
    return ChainInsertAfter(&chain->first, ChainLast(chain->first), size);
}

PlainListNode* ChainLast(PlainListNode* node) {
    if (!node) return nullptr;
    while (node->next) node = node->next;
    return node;
}

int ChainLength(const PlainListNode* node) {
    int count = 0;
    for (; node; node = node->next) ++count;
    return count;
}

PlainListNode* ChainNodeAt(PlainListNode* first, int i) {
    if (i < 0) return nullptr;
    PlainListNode* node = first;
    // Asking for index 2 of a two-node chain steps onto null, which ends the loop and is returned.
    for (; node && i > 0; --i) node = node->next;
    return node;
}

NamedChainNode* ChainFind(NamedChainNode* node, const char* text) {
    if (!text) return nullptr;
    for (; node; node = node->next)
        if (node->text && StrCompareNoCase(node->text, text) == 0) return node;
    return nullptr;
}

// ---- Flag word -------------------------------------------------------------------------------------------

std::uint32_t FlagWordStamp(FlagWordRecord* record, std::uint32_t value) {
    // The first stamp discards the old word: 5 stamped with 2 becomes 0x80000002, and a later 4
    // makes it 0x80000006.
    if (record->word & kFlagWordStamped)
        record->word |= value;
    else
        record->word = value | kFlagWordStamped;
    return value;
}

// ---- Application state block ----------------------------------------------------------------------------

void StateBlockSetName(const char* text) {
    AppStateBlock block;
    if (StateBlockSave(&block) != 0) return;
    char* name = reinterpret_cast<char*>(block.bytes + kStateBlockName);
    const std::size_t length = text ? strnlen(text, kStateBlockNameSize - 1) : 0;
    // Clearing the whole field supplies the terminator and removes the tail of a longer earlier
    // name.
    std::memset(name, 0, kStateBlockNameSize);
    if (length) std::memcpy(name, text, length);
    StateBlockRestore(&block);
}

void StateBlockSetValue(std::int32_t value) {
    AppStateBlock block;
    if (StateBlockSave(&block) != 0) return;
    std::memcpy(block.bytes + kStateBlockValue, &value, sizeof value);
    StateBlockRestore(&block);
}

std::uint16_t StateBlockGetFlag() {
    AppStateBlock block;
    if (StateBlockSave(&block) != 0) return 0;
    std::uint16_t flag;
    std::memcpy(&flag, block.bytes + kStateBlockFlag, sizeof flag);
    return flag;
}

// ---- Point context ----------------------------------------------------------------------------------------

PointContextBase::PointContextBase() {
    std::memset(work, 0, sizeof work);
}

PointContext::PointContext() : pair{kPointContextSecond, kPointContextSecond}, counters{}, flags(0) {
    for (int i = 0; i < kPointContextPoints; ++i) {
        // Points 0 to 4 get the unset value, points 5 and 6 get zero.
        const double v = i < kPointContextUnsetPoints ? kPointContextUnset : kPointContextSecond;
        points[i] = Point3(v, v, v);
    }
}

PointContext* PointContextInit(void* storage) {
    return storage ? new (storage) PointContext : nullptr;
}

}  // namespace drafter
