// Object ids and handle nodes.
//
// Every persistent object of a drawing database has one HandleNode: the small node the database keeps
// whether or not the object is in memory. It says where the object is (resident, only in its drawing file,
// paged out, or forwarded to another node), carries the erased, pinned and presence flags and yields the
// object's Handle64 without touching the object. Nodes live in aligned blocks, so a node finds its block's
// trailer (table, base handle) by clearing the low address bits.
//
// An ObjectId is a 32-bit token: a process-wide directory of node blocks gives each block a number (from
// 1), and the id is (directory number << 7) | position of the node in its block. Id to node and node to id
// both take constant time; 0 is the null id.
//
// 64-bit adaptations (pointer-sized word 0):
//  - kHandleNodeSize 16: word 0 (8 bytes), flags (2), index (2), padding (4); was 8.
//  - kHandleNodeBlockSize 2048: 120 nodes (1920 bytes) and the trailer fill a 2048-byte aligned block,
//    found by clearing the low 11 bits; was 1024 bytes and 10 bits.
//  - The block pool hands out 2048-byte items aligned to 2048, 15 a chunk (was 1024).
//  - The ObjectId is a directory token, not the node's address.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/handle_values.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiObject;
class ApiDatabase;
class DbObjectImpl;
struct HandleTable;

// ---- Handle64 operations of the object layer -------------------------------------------------------

// The invalid handle: all 64 bits set. Refused by HandleTableCreate; the result of a bad hex text.
constexpr Handle64 kInvalidHandle64{0xFFFFFFFFu, 0xFFFFFFFFu};
inline constexpr Handle64 InvalidHandle64() {
    return kInvalidHandle64;
}

inline int Handle64Equal(const Handle64& a, const Handle64& b) {
    return a.low == b.low && a.high == b.high;
}
inline int Handle64NotEqual(const Handle64& a, const Handle64& b) {
    return !Handle64Equal(a, b);
}
// Unsigned, high word first.
inline int Handle64Less(const Handle64& a, const Handle64& b) {
    return a.high < b.high || (a.high == b.high && a.low < b.low);
}
inline int Handle64NotLess(const Handle64& a, const Handle64& b) {
    return !Handle64Less(a, b);
}
inline int Handle64IsNull(const Handle64& h) {
    return h.low == 0 && h.high == 0;
}
inline std::uint64_t Handle64ToU64(const Handle64& h) {
    return (std::uint64_t{h.high} << 32) | h.low;
}
inline Handle64 Handle64FromU64(std::uint64_t v) {
    return Handle64{static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)};
}
// ++h with carry into the high word; returns h.
Handle64& Handle64Increment(Handle64& h);
// h++: increments h and returns the old value.
Handle64 Handle64PostIncrement(Handle64& h);
// a += b modulo 2^64; returns a.
Handle64& Handle64AddAssign(Handle64& a, const Handle64& b);
// a - b modulo 2^64.
Handle64 Handle64Subtract(const Handle64& a, const Handle64& b);
// The low word, or 0xFFFFFFFF when the high word is not 0.
std::uint32_t Handle64ToInt32(const Handle64& h);
// 8 bytes, most significant first: bytes 0-3 the high word, 4-7 the low word.
Handle64 Handle64FromBytes(const std::uint8_t* bytes);
// n bytes (0..8; more counts as 8, a negative count as 0), most significant first, zero-extended.
Handle64 Handle64FromMinimalBytes(const std::uint8_t* bytes, int n);
// Text to handle: leading spaces (only spaces) skipped; up to 16 hexadecimal digits of either case. Null
// text, more than 16 remaining characters or a character that is not a digit give kInvalidHandle64; an
// empty remainder gives 0.
Handle64 Handle64FromHex(const char* text);

// ---- Nodes -----------------------------------------------------------------------------------------

// Flag word bits.
constexpr std::uint16_t kHandleNodeStateMask = 0x0003;  // HandleNodeState
constexpr std::uint16_t kHandleNodeErased = 0x0008;
constexpr std::uint16_t kHandleNodePinned = 0x0010;
constexpr std::uint16_t kHandleNodeResident = 0x0040;     // word 0 is the public object
constexpr std::uint16_t kHandleNodeForwarded = 0x0080;    // word 0 is another node
constexpr std::uint16_t kHandleNodeHasReactors = 0x0100;  // persistent reactors
constexpr std::uint16_t kHandleNodeHasXData = 0x0200;     // non-empty extended data
constexpr std::uint16_t kHandleNodeAbsent = 0x0400;       // creation undone: hidden from handle lookups

// Values of the state bits.
enum HandleNodeState : std::uint16_t {
    kHandleNodeStateResidentOnly = 0,  // new, or changed since it was read
    kHandleNodeStateInFile = 1,        // the drawing file holds the current contents
    kHandleNodeStatePagedOut = 2,      // a paged-out copy exists (3 pages in as well)
};

// The flags of a fresh node.
constexpr std::uint16_t kHandleNodeFreshFlags = kHandleNodeResident;

struct HandleNode {
    // By state: the public object (0x40), the next node (0x80), the file position (state 1, not
    // resident), or 0 for a fresh node.
    std::uintptr_t word0;
    std::uint16_t flags;
    std::uint16_t index;  // handle minus the block's base handle
};
constexpr std::size_t kHandleNodeSize = 16;  // 64-bit: was 8 with a 4-byte word 0
static_assert(sizeof(HandleNode) == kHandleNodeSize);

// Word 0 null, flags 0x40, index 0.
inline void HandleNodeInit(HandleNode* node) {
    node->word0 = 0;
    node->flags = kHandleNodeFreshFlags;
    node->index = 0;
}

// Follows the forward chain to its last node. Null stays null.
inline HandleNode* HandleNodeResolve(HandleNode* node) {
    while (node != nullptr && (node->flags & kHandleNodeForwarded) != 0) {
        node = reinterpret_cast<HandleNode*>(node->word0);
    }
    return node;
}
inline const HandleNode* HandleNodeResolve(const HandleNode* node) {
    return HandleNodeResolve(const_cast<HandleNode*>(node));
}

// Makes node a forwarder to target (flags 0x80 set, word 0 = target).
void HandleNodeForward(HandleNode* node, HandleNode* target);

// State tests on the resolved node.
inline HandleNodeState HandleNodeStateOf(const HandleNode* node) {
    return static_cast<HandleNodeState>(HandleNodeResolve(node)->flags & kHandleNodeStateMask);
}
inline int HandleNodeIsErased(const HandleNode* node) {
    return (HandleNodeResolve(node)->flags & kHandleNodeErased) != 0;
}
// The public object of a resident node, or null (not resident, or detached).
inline ApiObject* HandleNodeObject(const HandleNode* node) {
    const HandleNode* n = HandleNodeResolve(node);
    return (n->flags & kHandleNodeResident) != 0 ? reinterpret_cast<ApiObject*>(n->word0) : nullptr;
}

// ---- Node blocks -----------------------------------------------------------------------------------

constexpr std::size_t kHandleNodeBlockSize = 2048;  // 64-bit: was 1024
constexpr std::uintptr_t kHandleNodeBlockMask = ~std::uintptr_t{kHandleNodeBlockSize - 1};  // clears 11 bits
constexpr int kHandleNodeRunSize = 8;
constexpr int kHandleNodeRunsPerBlock = 15;
constexpr int kHandleNodesPerBlock = kHandleNodeRunSize * kHandleNodeRunsPerBlock;  // 120
constexpr int kHandleNodeBlockChunkItems = 15;  // node blocks per block-pool chunk
// Bits of an ObjectId that hold the node's position in its block (120 < 128).
constexpr int kObjectIdPositionBits = 7;

struct HandleNodeBlock {
    HandleNode nodes[kHandleNodesPerBlock];
    // Trailer.
    HandleTable* table;             // owning table (its first word is the database's public object)
    HandleNodeBlock* next;          // next block of the table's open or full list
    std::uint32_t runsInUse;        // 0..15
    std::uint32_t directoryNumber;  // the block's number in the id directory (from 1)
    Handle64 base;                  // handle of node 0; the block serves [base, base + 65535]
};
static_assert(sizeof(HandleNodeBlock) <= kHandleNodeBlockSize);

inline HandleNodeBlock* HandleNodeBlockOf(const HandleNode* node) {
    return reinterpret_cast<HandleNodeBlock*>(reinterpret_cast<std::uintptr_t>(node) & kHandleNodeBlockMask);
}

// The node's handle: a forwarded node yields its target's; else block base + index.
Handle64 HandleNodeHandle(const HandleNode* node);
// The same handle written into the caller's Handle64 (the writers, the object map and the entity readers
// fill a field they hold) → that handle.
inline Handle64 PagedEntityAddress(const HandleNode* node, Handle64* out) {
    *out = HandleNodeHandle(node);
    return *out;
}
// The table of the (resolved) node; null for a null node.
HandleTable* HandleNodeTable(const HandleNode* node);
// The database's public object of the (resolved) node; null for a null node.
ApiDatabase* HandleNodeDatabase(const HandleNode* node);

// ---- Object ids ------------------------------------------------------------------------------------

// Gives the block a directory number (stored in its trailer). Returns 0, or 6 when the directory is full
// or out of memory.
int HandleNodeBlockRegister(HandleNodeBlock* block);
// Frees the block's directory number; its ids then find no node.
void HandleNodeBlockUnregister(HandleNodeBlock* block);

// The id of a node of a registered block (the node itself, not resolved); null id for a null node.
ObjectId ObjectIdFromNode(const HandleNode* node);
// The id directory: directory number d (1 .. 2^25 - 1) sits at page d >> 12, entry d & 4095. Pages are
// made on demand and kept for the life of the process, so a reader needs no lock. A free entry holds (next
// free number << 1) | 1; blocks are 2048-aligned, so a block pointer never has bit 0 set. Inline, for the
// id-to-node step is on every object access.
namespace handle_directory_detail {
constexpr int kDirectoryPageBits = 12;
constexpr std::uint32_t kDirectoryPageSize = 1u << kDirectoryPageBits;
constexpr std::uint32_t kDirectoryNumberLimit = 1u << (32 - kObjectIdPositionBits);
constexpr std::uint32_t kDirectoryPageCount = kDirectoryNumberLimit / kDirectoryPageSize;

struct DirectoryPage {
    std::atomic<std::uintptr_t> entries[kDirectoryPageSize];
};

extern std::atomic<DirectoryPage*> gDirectoryPages[kDirectoryPageCount];

inline std::atomic<std::uintptr_t>* DirectoryEntry(std::uint32_t number) {
    DirectoryPage* page = gDirectoryPages[number >> kDirectoryPageBits].load(std::memory_order_acquire);
    return page != nullptr ? &page->entries[number & (kDirectoryPageSize - 1)] : nullptr;
}
}  // namespace handle_directory_detail

// The node of an id, or null for the null id and for ids whose block is gone.
inline HandleNode* ObjectIdToNode(ObjectId id) {
    const std::uint32_t number = id >> kObjectIdPositionBits;
    const std::uint32_t position = id & ((1u << kObjectIdPositionBits) - 1);
    if (number == 0 || position >= static_cast<std::uint32_t>(kHandleNodesPerBlock)) return nullptr;
    std::atomic<std::uintptr_t>* entry = handle_directory_detail::DirectoryEntry(number);
    if (entry == nullptr) return nullptr;
    const std::uintptr_t value = entry->load(std::memory_order_acquire);
    if (value == 0 || (value & 1u) != 0) return nullptr;
    return &reinterpret_cast<HandleNodeBlock*>(value)->nodes[position];
}

// A holder of an id: a plain one-word record.
struct ObjectIdHolder {
    ObjectId id;
};
// Copies id into holder; returns holder.
ObjectIdHolder* ObjectIdCopy(ObjectIdHolder* holder, ObjectId id);
// Copies source's id into holder; returns holder.
ObjectIdHolder* ObjectIdHolderSet(ObjectIdHolder* holder, const ObjectIdHolder* source);

// ---- Load and attach -------------------------------------------------------------------------------

// Hooks until the subsystems that own them are built. Each setter returns the previous hook.
// Reads the object of a state-1 node from its drawing file at filePosition; out = the public object.
using ObjectLoadFromFileHook = int (*)(HandleNode* node, std::uintptr_t filePosition, ApiObject** out);
// Pages the object of the node in from the page file; out = the public object.
using ObjectPageInHook = int (*)(HandleNode* node, ApiObject** out);
// Puts an implementation at the front of the paging list (not marked stale).
using PagingListPushFrontHook = void (*)(DbObjectImpl* impl);
// Makes sure the object's class is in the database's class map (looks it up, adds it when absent).
using ClassMapEnsureHook = void (*)(ApiDatabase* database, ApiObject* object);

ObjectLoadFromFileHook ObjectLoadFromFileHookSet(ObjectLoadFromFileHook hook);
ObjectPageInHook ObjectPageInHookSet(ObjectPageInHook hook);
PagingListPushFrontHook PagingListPushFrontHookSet(PagingListPushFrontHook hook);
ClassMapEnsureHook ClassMapEnsureHookSet(ClassMapEnsureHook hook);

// Reads the object of the node from its drawing file at the position through the installed reader (124
// without one); with paging on, a pageable object's header records the position (state 4), so that the
// object pages out unchanged without a write.
int ObjectLoadFromFile(HandleNode* node, std::uintptr_t filePosition, ApiObject** out);

// Resolves the node. Resident: out = word 0 (null for a detached object), 0. Else out = null; state 1
// reads from the file, else bit 1 pages in, else a fatal report. A missing hook answers 124 (no file) or
// 13. On success a pageable implementation goes to the front of the paging list. A null node answers 16
// (null id) with out = null.
int ObjectLoad(HandleNode* node, ApiObject** out);

// Stores the node in the implementation; on the resolved node sets word 0 to the implementation's public
// object and sets 0x40; sets 0x100 when the implementation has persistent reactors; then the class-map
// step.
void DbObjectAttach(DbObjectImpl* impl, HandleNode* node);

// ---- Block pool: aligned fixed-size items ----------------------------------------------------------

constexpr int kBlockPoolMaxItemsPerChunk = 32;  // the used mask is 32 bits

struct BlockPool;

struct BlockPoolChunk {
    BlockPool* pool;
    BlockPoolChunk* next;
    BlockPoolChunk* previous;
    void* raw;               // the allocation
    std::uintptr_t first;    // first aligned item
    std::uint32_t count;     // items that fit
    std::uint32_t usedMask;  // bit i: item i handed out
};

struct BlockPool {
    std::size_t alignment;
    std::size_t itemSize;
    std::size_t itemsPerChunk;
    BlockPoolChunk* freeChunks;  // chunks with a free item
    BlockPoolChunk* fullChunks;
};

// alignment must be a power of two; itemsPerChunk 1..32.
void BlockPoolInit(BlockPool* pool, std::size_t alignment, std::size_t itemSize, std::size_t itemsPerChunk);
// An aligned item (not cleared), or null when memory runs out.
void* BlockPoolAlloc(BlockPool* pool);
// Releases every chunk of both lists; the pool is then empty and can be used again.
void BlockPoolDestroy(BlockPool* pool);
// The chunk constructor: makes a chunk and puts it at the head of the free list. 0, or 6.
int BlockPoolChunkCreate(BlockPool* pool, BlockPoolChunk** out);
// Unlinks the chunk from its list and frees it with its allocation.
void BlockPoolChunkRelease(BlockPoolChunk* chunk);

}  // namespace drafter
