// Small services that sit with the geometry code: singly linked chains of allocated nodes, the accessors of
// the application state block used by the application's state code, a first-use stamp on a flag word and
// the point context record.
//
// A chain is a pointer to its first node; every node is a zero-filled front-function block that starts
// with its next pointer (PlainListNode) and is freed with MemFree (FreeNodeChain frees a whole chain).
// Chains searched by name keep a text pointer right after the link (NamedChainNode).
//
//   PlainListNode* first = nullptr;
//   auto* node = reinterpret_cast<NamedChainNode*>(ChainInsertAfter(&first, ChainLast(first),
//   sizeof(NamedChainNode)));
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/handle_values.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Chains ----------------------------------------------------------------------------------------------

// A new zero-filled node of size bytes linked after node, or in front of the first node (becoming the
// first) when node is null (another name of ListNodeInsert: a memory failure ends in OutOfMemory).
inline PlainListNode* ChainInsertAfter(PlainListNode** head, PlainListNode* node, std::size_t size) {
    return ListNodeInsert(head, node, size);
}

// A chain record: the first node.
struct ChainRecord {
    PlainListNode* first = nullptr;
};
// ChainInsertAfter after the chain's last node.
PlainListNode* ChainAppend(ChainRecord* chain, std::size_t size);
// The last node of the chain starting at node; null for null.
PlainListNode* ChainLast(PlainListNode* node);
// The number of nodes from node to the end.
int ChainLength(const PlainListNode* node);
// The node i steps from first (0 gives first); null when the chain is shorter, empty, or i is negative.
PlainListNode* ChainNodeAt(PlainListNode* first, int i);

// A node of a chain searched by name.
struct NamedChainNode {
    NamedChainNode* next;
    const char* text;
};
// The first node from node on whose text equals text without regard to case (StrCompareNoCase); null
// when none does (nodes without a text are passed over).
NamedChainNode* ChainFind(NamedChainNode* node, const char* text);

// ---- Flag word -------------------------------------------------------------------------------------------

constexpr std::uint32_t kFlagWordStamped = 0x80000000u;
struct FlagWordRecord {
    std::uint32_t word = 0;  // top bit: stamped already
    std::uint16_t extra = 0;
};
// Stamped already: the word is OR-ed with value. Otherwise the word becomes value with the top bit set.
// Returns value.
std::uint32_t FlagWordStamp(FlagWordRecord* record, std::uint32_t value);

// ---- Application state block (foundation/small_services.h) ----------------------------------------------

// Copies the block out, writes at most 31 characters of text and a terminator into its name field and
// copies it back (nothing when the block cannot be read; null counts as empty).
void StateBlockSetName(const char* text);
// The same for the 32-bit value field.
void StateBlockSetValue(std::int32_t value);
// The 16-bit flag field (0 when the block cannot be read).
std::uint16_t StateBlockGetFlag();

// ---- Point context ----------------------------------------------------------------------------------------

constexpr std::size_t kPointContextWorkSize = 1024;
constexpr double kPointContextUnset = 1.0e20;  // the unset-point value, in every coordinate
constexpr double kPointContextSecond = 0.0;    // the value of the remaining points and the pair
constexpr int kPointContextPoints = 7;
constexpr int kPointContextUnsetPoints = 5;

// The base: a work area cleared by its constructor.
class PointContextBase {
public:
    PointContextBase();
    virtual ~PointContextBase() = default;
    unsigned char work[kPointContextWorkSize];
};

class PointContext : public PointContextBase {
public:
    PointContext();
    Point3 points[kPointContextPoints];
    double pair[2];
    std::int32_t counters[4];
    std::uint32_t flags;
};

// Constructs a point context in storage that the caller allocated (at least sizeof(PointContext) bytes,
// suitably aligned): base constructor, five points unset, the remaining points and the pair at the second
// value, counters and flags zero. Returns the record.
PointContext* PointContextInit(void* storage);

}  // namespace drafter
