// Viewport sets: interned nodes that name a group of viewports (a selection member's viewports, the
// viewports an entity is highlighted in).
//
// A node is {next, count, viewports}; all nodes live in one program-wide list and equal sets share one
// node, so a set is compared by its pointer. Nodes are made only through ViewportSetWith and freed all
// together by ViewportSetDiscardAll (the display runs it before it deletes viewports, since the nodes hold
// viewport pointers):
//
//     ViewportSetNode* set = ViewportSetWith(nullptr, viewport);   // {viewport}
//     set = ViewportSetWith(set, other);                            // {viewport, other}
//     if (PtrInCountedArray(set, CurrentViewport)) ...
//
// The viewports are opaque here; the display tells the module which one is current
// (ViewportSetCurrentSourceSet) for ViewportSetCurrentOnly.
//
// Records that leave pointers behind (the 16-byte selection-set members) hold a node as a 32-bit token
// instead: {generation (8 bits), node index + 1 (24 bits)}, 0 for none. ViewportSetDiscardAll raises the
// generation, so a token taken before it reads as none afterwards. Nodes are never freed one by one: they
// live until the drawing is closed.
#pragma once

#include <cstdint>

namespace drafter {

struct Viewport;

struct ViewportSetNode {
    ViewportSetNode* next;
    std::int16_t count;
    Viewport** viewports;  // count pointers, in the order they were added
    std::uint32_t index;   // position in the token table
};

// The node for node's viewports plus viewport: node itself when it holds the viewport already, an existing
// equal node when there is one, else a new node. A null viewport answers node unchanged.
ViewportSetNode* ViewportSetWith(ViewportSetNode* node, Viewport* viewport);
// The node for node's viewports without viewport (node itself when it lacks it; null when nothing is left).
ViewportSetNode* ViewportSetWithout(ViewportSetNode* node, Viewport* viewport);
// The node for node's viewports without those of other; null when both are the same node.
ViewportSetNode* ViewportSetDifference(ViewportSetNode* node, const ViewportSetNode* other);
inline ViewportSetNode* ViewportSetMinus(ViewportSetNode* node, const ViewportSetNode* other) {
    return ViewportSetDifference(node, other);
}
// 1 when the node holds the viewport; 0 for a null node.
int PtrInCountedArray(const ViewportSetNode* node, const Viewport* viewport);
// Frees every node (pointers to nodes are invalid afterwards).
void ViewportSetDiscardAll();
// The node holding only the current viewport (null when there is none).
ViewportSetNode* ViewportSetCurrentOnly();
// The current viewport the module reads (the display installs it; null answers "none"). → the previous one.
using ViewportCurrentFn = Viewport* (*)();
ViewportCurrentFn ViewportSetCurrentSourceSet(ViewportCurrentFn current);
// The number of nodes in the list (for tests and checks).
int ViewportSetCount();
// The current viewport as the installed source tells it (null when none).
Viewport* ViewportSetCurrentViewport();

// ---- Tokens -----------------------------------------------------------------------------------------------

// The token of a node (0 for null) and the node of a token (null for 0, a token of an earlier generation or
// an index that names no node).
std::uint32_t ViewportSetToken(const ViewportSetNode* node);
ViewportSetNode* ViewportSetFromToken(std::uint32_t token);

}  // namespace drafter
