// Tests of the handle of a handle node in its out-argument form: a node's handle is its block's base handle
// plus its offset (carried into the high word when the low word overflows), and a forwarded node answers
// the handle of the last node of its chain. The blocks are built by hand so that base and offsets are
// exactly the ones each case needs.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>

#include "database/core/handle_node.h"

namespace drafter {
namespace {

// One aligned node block, as the node pool hands them out.
struct AlignedBlock {
    AlignedBlock() {
        memory = ::operator new (kHandleNodeBlockSize, std::align_val_t{kHandleNodeBlockSize});
        block = new (memory) HandleNodeBlock{};
    }
    ~AlignedBlock() { ::operator delete (memory, std::align_val_t{kHandleNodeBlockSize}); }
    AlignedBlock(const AlignedBlock&) = delete;
    AlignedBlock& operator=(const AlignedBlock&) = delete;

    // The node at a position with the given offset from the base.
    HandleNode* Node(int position, std::uint16_t offset) {
        HandleNode* node = &block->nodes[position];
        HandleNodeInit(node);
        node->index = offset;
        return node;
    }

    void* memory = nullptr;
    HandleNodeBlock* block = nullptr;
};

TEST(PagedEntityAddress, BasePlusOffsetWithCarry) {
    struct Case {
        const char* name;
        std::uint64_t base;
        int position;
        std::uint16_t offset;
        std::uint64_t handle;
    };
    const Case cases[] = {
        {"offset 0 is the base", 0x4A0, 0, 0, 0x4A0},
        {"a node further in", 0x4A0, 17, 0x11, 0x4B1},
        {"the largest offset", 0x10000, 119, 0xFFFF, 0x1FFFF},
        {"low word with bit 31 set", 0x80000000ull, 3, 0x10, 0x80000010ull},
        {"a carry into the high word", 0xFFFFFFF0ull, 5, 0x20, 0x100000010ull},
        {"the carry at exactly 2^32", 0xFFFFFFFFull, 1, 1, 0x100000000ull},
        {"a high word already set", 0x00000002FFFFFF00ull, 2, 0x100, 0x0000000300000000ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlignedBlock block;
        block.block->base = Handle64FromU64(c.base);
        HandleNode* node = block.Node(c.position, c.offset);
        Handle64 out{0xDEADu, 0xBEEFu};
        const Handle64 answer = PagedEntityAddress(node, &out);
        EXPECT_EQ(c.handle, Handle64ToU64(out));
        EXPECT_EQ(c.handle, Handle64ToU64(answer));
        EXPECT_EQ(c.handle, Handle64ToU64(HandleNodeHandle(node)));
    }
}

TEST(PagedEntityAddress, AForwardedChainAnswersItsLastNode) {
    AlignedBlock first;
    AlignedBlock second;
    first.block->base = Handle64FromU64(0x100);
    second.block->base = Handle64FromU64(0xFFFFFF00ull);
    HandleNode* a = first.Node(0, 0);
    HandleNode* b = first.Node(1, 7);
    HandleNode* c = second.Node(9, 0x180);  // 0x100000080 with the carry
    HandleNodeForward(a, b);
    HandleNodeForward(b, c);

    Handle64 out{};
    for (HandleNode* node : {a, b, c}) {
        PagedEntityAddress(node, &out);
        EXPECT_EQ(0x100000080ull, Handle64ToU64(out));
    }
    // The forwarders' own offsets play no part: the handle is the target's.
    a->index = 0x55;
    EXPECT_EQ(0x100000080ull, Handle64ToU64(PagedEntityAddress(a, &out)));
    // A node that stops forwarding answers its own handle again.
    b->flags = kHandleNodeFreshFlags;
    EXPECT_EQ(0x107u, Handle64ToU64(PagedEntityAddress(a, &out)));
}

}  // namespace
}  // namespace drafter
