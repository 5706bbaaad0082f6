// Viewport sets (viewport_sets.h).
#include "editing/viewport_sets.h"

#include <algorithm>
#include <vector>

#include "foundation/memory.h"

namespace drafter {

namespace {

// Keeps one shared node per distinct group of viewports, so callers can compare groups by pointer.
// ViewportSetWith is where nodes get built; ViewportSetWithout and ViewportSetDifference reach
// their results by calling it once per kept viewport. A node sits both in the list at g_head,
// which is searched for equals, and in g_nodes, which turns token indexes back into nodes, so the
// two must grow and empty together.
ViewportSetNode* g_head = nullptr;
ViewportCurrentFn g_current = nullptr;
// The token table: node index -> node; the generation goes 1..255 and back to 1 (never 0: token 0 is none).
std::vector<ViewportSetNode*> g_nodes;
std::uint32_t g_generation = 1;
constexpr std::uint32_t kIndexMask = 0x00FFFFFF;
constexpr int kGenerationShift = 24;

// 1 when the node holds exactly the viewports of base plus extra (in any order).
bool Equal(const ViewportSetNode* node, const ViewportSetNode* base, Viewport* extra) {
    const int baseCount = base ? base->count : 0;
    // Equal counts plus every wanted viewport found means equal sets, because no node holds a
    // viewport twice and the caller has checked that extra is not in base.
    if (node->count != baseCount + 1 || !PtrInCountedArray(node, extra)) return false;
    for (int i = 0; i < baseCount; ++i)
        if (!PtrInCountedArray(node, base->viewports[i])) return false;
    return true;
}

}  // namespace

ViewportSetNode* ViewportSetWith(ViewportSetNode* node, Viewport* viewport) {
    if (!viewport || PtrInCountedArray(node, viewport)) return node;
    // Searching before building is what keeps pointer comparison valid. The node found may list
    // its viewports in another order.
    for (ViewportSetNode* n = g_head; n; n = n->next)
        if (Equal(n, node, viewport)) return n;
    const int count = (node ? node->count : 0) + 1;
    auto* made = static_cast<ViewportSetNode*>(MemAllocZeroed(sizeof(ViewportSetNode)));
    made->viewports = static_cast<Viewport**>(MemAllocZeroedArray(static_cast<std::size_t>(count), sizeof(Viewport*)));
    if (node) std::copy(node->viewports, node->viewports + node->count, made->viewports);
    made->viewports[count - 1] = viewport;
    made->count = static_cast<std::int16_t>(count);
    made->index = static_cast<std::uint32_t>(g_nodes.size());
    g_nodes.push_back(made);
    made->next = g_head;
    g_head = made;
    return made;
}

ViewportSetNode* ViewportSetWithout(ViewportSetNode* node, Viewport* viewport) {
    if (!PtrInCountedArray(node, viewport)) return node;
    ViewportSetNode* result = nullptr;
    // Rebuilds from the empty set: {A, B, C} without B passes through {A} to {A, C}, and the {A}
    // node stays in the list afterwards.
    for (int i = 0; i < node->count; ++i)
        if (node->viewports[i] != viewport) result = ViewportSetWith(result, node->viewports[i]);
    return result;
}

ViewportSetNode* ViewportSetDifference(ViewportSetNode* node, const ViewportSetNode* other) {
    if (node == other) return nullptr;
    if (!node || !other) return node;
    ViewportSetNode* result = nullptr;
    for (int i = 0; i < node->count; ++i)
        if (!PtrInCountedArray(other, node->viewports[i])) result = ViewportSetWith(result, node->viewports[i]);
    return result;
}

int PtrInCountedArray(const ViewportSetNode* node, const Viewport* viewport) {
    if (!node) return 0;
    return std::find(node->viewports, node->viewports + node->count, viewport) != node->viewports + node->count
               ? 1
               : 0;
}

void ViewportSetDiscardAll() {
    while (g_head) {
        ViewportSetNode* const next = g_head->next;
        MemFree(g_head->viewports);
        MemFree(g_head);
        g_head = next;
    }
    g_nodes.clear();
    // A discard empties g_nodes, so the same indexes are handed out again; the new generation
    // tells old tokens from new ones.
    g_generation = g_generation >= 0xFF ? 1 : g_generation + 1;
}

ViewportSetNode* ViewportSetCurrentOnly() {
    return ViewportSetWith(nullptr, g_current ? g_current() : nullptr);
}

ViewportCurrentFn ViewportSetCurrentSourceSet(ViewportCurrentFn current) {
    const ViewportCurrentFn previous = g_current;
    g_current = current;
    return previous;
}

Viewport* ViewportSetCurrentViewport() {
    return g_current ? g_current() : nullptr;
}

std::uint32_t ViewportSetToken(const ViewportSetNode* node) {
    if (!node) return 0;
    // The stored index is one above the slot: slot 0 in generation 1 gives 0x01000001, slot 4 in
    // generation 3 gives 0x03000005.
    return (g_generation << kGenerationShift) | ((node->index + 1) & kIndexMask);
}

ViewportSetNode* ViewportSetFromToken(std::uint32_t token) {
    if (token == 0 || (token >> kGenerationShift) != g_generation) return nullptr;
    const std::uint32_t index = token & kIndexMask;
    if (index == 0 || index > g_nodes.size()) return nullptr;
    return g_nodes[index - 1];
}

int ViewportSetCount() {
    int count = 0;
    for (const ViewportSetNode* n = g_head; n; n = n->next) ++count;
    return count;
}

}  // namespace drafter
