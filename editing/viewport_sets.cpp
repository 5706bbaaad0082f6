// Viewport sets (viewport_sets.h).
#include "editing/viewport_sets.h"

#include <algorithm>

#include "foundation/memory.h"

namespace drafter {

namespace {

ViewportSetNode* g_head = nullptr;
ViewportCurrentFn g_current = nullptr;

// 1 when the node holds exactly the viewports of base plus extra (in any order).
bool Equal(const ViewportSetNode* node, const ViewportSetNode* base, Viewport* extra) {
    const int baseCount = base ? base->count : 0;
    if (node->count != baseCount + 1 || !PtrInCountedArray(node, extra)) return false;
    for (int i = 0; i < baseCount; ++i)
        if (!PtrInCountedArray(node, base->viewports[i])) return false;
    return true;
}

}  // namespace

ViewportSetNode* ViewportSetWith(ViewportSetNode* node, Viewport* viewport) {
    if (!viewport || PtrInCountedArray(node, viewport)) return node;
    for (ViewportSetNode* n = g_head; n; n = n->next)
        if (Equal(n, node, viewport)) return n;
    const int count = (node ? node->count : 0) + 1;
    auto* made = static_cast<ViewportSetNode*>(MemAllocZeroed(sizeof(ViewportSetNode)));
    made->viewports = static_cast<Viewport**>(MemAllocZeroedArray(static_cast<std::size_t>(count), sizeof(Viewport*)));
    if (node) std::copy(node->viewports, node->viewports + node->count, made->viewports);
    made->viewports[count - 1] = viewport;
    made->count = static_cast<std::int16_t>(count);
    made->next = g_head;
    g_head = made;
    return made;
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
}

ViewportSetNode* ViewportSetCurrentOnly() {
    return ViewportSetWith(nullptr, g_current ? g_current() : nullptr);
}

ViewportCurrentFn ViewportSetCurrentSourceSet(ViewportCurrentFn current) {
    const ViewportCurrentFn previous = g_current;
    g_current = current;
    return previous;
}

int ViewportSetCount() {
    int count = 0;
    for (const ViewportSetNode* n = g_head; n; n = n->next) ++count;
    return count;
}

}  // namespace drafter
