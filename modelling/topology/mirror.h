// The topology mirror: a program-side tree of nodes that copies the boundary topology of one kernel body
// (lumps, shells, faces, loops, coedges, edges, vertices), each node pointing at its kernel item.
//
// The topology iterators walk the mirror rather than the kernel, because the mirror presents what the
// kernel's structure does not:
//   - a solid (kind 0): the kernel's lumps are the material lumps; the regions of empty space they bound
//     are added (one exterior region, one region per void, shell_regions.h), so each shell belongs to two
//     lumps and is seen from each with its own orientation;
//   - a region or body (kinds 1 and 2): the lumps are merged into the first and each one-face sheet shell
//     gets a back face, so that a sheet reads as a closed two-sided shell.
// The model entity owns its mirror: MirrorGet builds it with MirrorCreate, MirrorDiscard releases it with
// MirrorRelease. A mirror holds the kernel items of its body, so the body must not change while the
// mirror is used (the entity's change stamp tells a stale mirror).
//
// The nodes are never changed after the build except for the traversal state (the root's view flag and
// each shell's via-first flag), which every step below rewrites. Coedges follow the topology walk of
// modelling/kernel/topology.h (the oriented edges of face wires in walking order, partner rings from each
// edge's first coedge), so the mirror's orders match the entity lists and picking.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modelling/kernel/kernel.h"

namespace drafter {

class MirrorNode;
class TopologyMirror;
class MirrorLump;
class MirrorShell;
class MirrorFace;
class MirrorLoop;
class MirrorCoedge;
class MirrorEdge;
class MirrorVertex;
struct ShellClassification;

// --- Kernel items --------------------------------------------------------------------------------------

// Kinds of MirrorKernelItem.
enum MirrorItemKind {
    kMirrorItemNone = 0,
    kMirrorItemStamp = 1,  // the root: index holds the stamp
    kMirrorItemLump = 2,
    kMirrorItemShell = 3,
    kMirrorItemFace = 4,
    kMirrorItemLoop = 5,
    kMirrorItemCoedge = 6,
    kMirrorItemEdge = 7,
    kMirrorItemVertex = 8,
};

// The kernel item a node mirrors: lumps, shells, loops and coedges by their index in the body's collected
// topology (-1 for a region, which mirrors no kernel lump); faces, edges and vertices by their handles.
struct MirrorKernelItem {
    int kind = kMirrorItemNone;
    std::int64_t index = -1;
    KernelEntity* entity = nullptr;
    bool operator==(const MirrorKernelItem& o) const {
        return kind == o.kind && index == o.index && entity == o.entity;
    }
};

// --- Node list -----------------------------------------------------------------------------------------

// A singly linked list of node pointers, used during the build. It owns its cells, never the nodes.
struct NodeList {
    struct Cell {
        MirrorNode* node;
        Cell* next;
        static void* operator new(std::size_t size);
        static void operator delete(void* block, std::size_t size);
    };
    int count = 0;
    Cell* head = nullptr;
    Cell* tail = nullptr;
    Cell* cursor = nullptr;

    // Forgets the cells without freeing them (after a copy handed them over).
    void Clear();
    // This list := new cells with the members of source (the old cells are freed first).
    void Copy(const NodeList& source);
    // Frees the cells (not the nodes); the fields keep their values until Clear.
    void FreeCells();
    void FreeAndClear();
    // Appends the node (when unique is set, only when not yet listed); answers its index.
    int Append(MirrorNode* node, int unique = 0);
    // The index of the node, -1 when not listed.
    int IndexOf(const MirrorNode* node) const;
    // The cursor to the head, and to the next cell: each answers the node there, null at the end.
    MirrorNode* CursorHead();
    MirrorNode* CursorNext();
    // The node whose kernel item is item; null when none.
    MirrorNode* FindByKernelItem(const MirrorKernelItem& item) const;
};

// --- Nodes ---------------------------------------------------------------------------------------------

class MirrorNode {
public:
    // Nodes are cut in build order from chunks of the mirror's own that serve the next build once a mirror
    // is released (a mirror is rebuilt after every body change); sanitizer builds use the plain heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);
    // Releases and deletes the nodes this node owns: 0, or 1 on failure.
    virtual int ReleaseChildren();
    // The kernel item the node mirrors (the root answers its stamp).
    virtual MirrorKernelItem KernelItem() const;
    virtual ~MirrorNode();
};

// The root.
class TopologyMirror : public MirrorNode {
public:
    std::uint32_t stamp = 0;
    KernelBody* body = nullptr;
    MirrorLump* firstLump = nullptr;
    // Set to the primary flag of every lump a lump step enters; read by the orientation rules.
    int viewFlag = 1;

    int ReleaseChildren() override;
    MirrorKernelItem KernelItem() const override;
};

class MirrorLump : public MirrorNode {
public:
    TopologyMirror* root = nullptr;
    MirrorShell* firstShell = nullptr;
    MirrorLump* next = nullptr;
    int bounded = 1;  // 0 only for a solid's exterior region
    int primary = 1;  // 1: mirrors a kernel lump and owns its shells; 0: a region
    int fresh = 1;    // 1 until the non-manifold split has handled the lump

    MirrorLump() = default;
    MirrorLump(const MirrorLump& other) = default;  // every field
    int ReleaseChildren() override;
    MirrorKernelItem KernelItem() const override;
};

// A link of a shell in one of its lumps: the next shell, and whether the link ends the shell's group.
struct MirrorShellLink {
    int stop = 1;
    MirrorShell* next = nullptr;
};

class MirrorShell : public MirrorNode {
public:
    int kernelShell = -1;
    MirrorShell* groupHead = this;
    MirrorShellLink first;   // chains the shell in its first lump
    MirrorShellLink second;  // chains the shell in its second lump
    MirrorLump* firstLump = nullptr;
    MirrorLump* secondLump = nullptr;
    MirrorFace* firstFace = nullptr;
    ShellClassification* classification = nullptr;  // only during the build
    int viaFirst = 1;  // 1: seen through its first lump; selects the link and lump used

    MirrorShell() = default;
    // A copy: new links with the same values, the same lumps, first face and flag, a deep copy of the
    // classification, and its own group head.
    MirrorShell(const MirrorShell& other);
    MirrorShell& operator=(const MirrorShell&) = delete;
    ~MirrorShell() override;
    int ReleaseChildren() override;
    MirrorKernelItem KernelItem() const override;

    // The link and lump the via-first flag selects.
    MirrorShellLink& ActiveLink() { return viaFirst ? first : second; }
    MirrorLump* ActiveLump() const { return viaFirst ? firstLump : secondLump; }
};

class MirrorFace : public MirrorNode {
public:
    KernelEntity* kernelFace = nullptr;
    MirrorFace* next = nullptr;
    MirrorShell* shell = nullptr;
    MirrorLoop* firstLoop = nullptr;
    int ownSide = 1;  // 0 for the back face of a sheet

    int ReleaseChildren() override;
    MirrorKernelItem KernelItem() const override;
};

class MirrorLoop : public MirrorNode {
public:
    MirrorLoop* next = nullptr;
    MirrorFace* face = nullptr;
    MirrorCoedge* firstCoedge = nullptr;

    int ReleaseChildren() override;
    MirrorKernelItem KernelItem() const override;
};

class MirrorCoedge : public MirrorNode {
public:
    int kernelCoedge = -1;
    int forward = 1;  // 0 for the coedges of a back face (beside the index: a node fills 56 bytes, not 64)
    MirrorCoedge* previous = nullptr;
    MirrorCoedge* next = nullptr;
    MirrorCoedge* partner = nullptr;  // the next coedge around the same edge
    MirrorLoop* loop = nullptr;
    MirrorEdge* edge = nullptr;

    int ReleaseChildren() override;
    MirrorKernelItem KernelItem() const override;
};

class MirrorEdge : public MirrorNode {
public:
    KernelEntity* kernelEdge = nullptr;
    MirrorCoedge* firstCoedge = nullptr;
    MirrorVertex* start = nullptr;
    MirrorVertex* end = nullptr;

    // Clears the edge link of every coedge around the edge.
    ~MirrorEdge() override;
    int ReleaseChildren() override;
    MirrorKernelItem KernelItem() const override;
};

class MirrorVertex : public MirrorNode {
public:
    KernelEntity* kernelVertex = nullptr;
    NodeList edges;  // the edges starting or ending here, each once, in build order

    // Clears the start and end links that point here in every listed edge, then frees the list.
    ~MirrorVertex() override;
    MirrorKernelItem KernelItem() const override;
};

// --- Building and releasing ----------------------------------------------------------------------------

// Kinds of MirrorCreate (the model entity's public class chooses).
constexpr int kMirrorKindSolid = 0;
constexpr int kMirrorKindRegion = 1;
constexpr int kMirrorKindBody = 2;

// A new mirror of the body, or null: a null body, a failed body check or shell classification, a sheet
// shell with more than one face, or a failed non-manifold split (what was built is released).
TopologyMirror* MirrorCreate(KernelBody* body, int kind, std::uint32_t stamp);
// Releases the mirror's nodes and deletes the root; null is accepted. Answers null.
void* MirrorRelease(TopologyMirror* mirror);

// Steps of the build, for the regions module and the tests.
// Sets the lump of a shell: in mode 1, or in mode 0 when the shell has no first lump yet or the lump is
// its first lump, the lump becomes its first lump (via-first 1); otherwise its second lump (via-first 0).
void MirrorShellSetLump(MirrorShell* shell, MirrorLump* lump, int mode);
// Kinds 1 and 2: the lumps merged into the first, and each sheet shell's face doubled. 0 or 1.
int LumpsMerge(TopologyMirror* root);
int SheetFacesDouble(TopologyMirror* root);
// The next shell in a primary lump's chain as release walks it (the link of the lump's side).
MirrorShell* MirrorLumpChainNext(const MirrorLump* lump, const MirrorShell* shell);

// --- Stepping rules (the two views) --------------------------------------------------------------------

// The root's first lump and a lump's next lump; each sets the root's view flag to the primary flag of the
// lump entered.
MirrorLump* MirrorFirstLump(TopologyMirror* root);
MirrorLump* MirrorNextLump(MirrorLump* lump);
// The lump's first shell; its via-first flag becomes 1 when its first lump is this lump, else 0.
MirrorShell* MirrorFirstShell(MirrorLump* lump);
// The next shell past the shell's group, through the links its via-first flag selects; the shell reached
// takes its via-first flag by the lump it was reached through. Null at the end.
MirrorShell* MirrorNextShell(MirrorShell* shell);
// The face's next face; at the end of a shell whose active link continues its group, the first face of
// the next member (which takes the same via-first flag).
MirrorFace* MirrorNextFace(MirrorFace* face);
// The root's view flag as the coedge's (or face's) shell group is seen (1 when the path is broken).
int MirrorViewOfCoedge(const MirrorCoedge* coedge);
int MirrorViewOfFace(const MirrorFace* face);
// The next coedge in its loop: the next link in the primary view for a forward coedge, else the previous.
MirrorCoedge* MirrorNextCoedgeInLoop(const MirrorCoedge* coedge);
// The next coedge around the edge: the partner in the primary view for a forward coedge, else the coedge
// whose partner this is.
MirrorCoedge* MirrorNextCoedgeAroundEdge(const MirrorCoedge* coedge);
// Face sense: the kernel face's sense bits (1 reversed, 0 not) in the primary view for an own-side face;
// otherwise 1 when those bits are 0 and 0 when they are not.
int MirrorFaceSense(const MirrorFace* face);
// Coedge sense: the kernel coedge's sense (1 against its edge) in the primary view for a forward coedge;
// otherwise 1 when that value is 0, else 0.
int MirrorCoedgeSense(const MirrorCoedge* coedge);

}  // namespace drafter
