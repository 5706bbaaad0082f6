// The topology mirror: its nodes, its build from the body's collected topology, its release, and the
// stepping rules of the two views.
#include "modelling/topology/mirror.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "modelling/kernel/shell_facts.h"
#include "modelling/kernel/topology.h"
#include "modelling/topology/shell_regions.h"

namespace drafter {

// --- Node memory ---------------------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
#define DRAFTER_MIRROR_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRAFTER_MIRROR_PLAIN_HEAP 1
#endif
#endif

namespace {

#if !defined(DRAFTER_MIRROR_PLAIN_HEAP)
// Nodes are cut in turn from 64 KB chunks, so the nodes of one build lie in memory in the order the build
// made them (and a later walk of the mirror reads memory in that order). A chunk counts its live blocks;
// when the last one goes, the whole chunk is free again: the current chunk starts over from its beginning,
// any other waits on the empty list for the next build. Freed blocks are not reused one by one: a mirror
// is released whole. All modelling runs on the main thread.
constexpr std::size_t kPooledLimit = 128;
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kEmptyChunksKept = 64;

struct Chunk {
    std::size_t live;    // blocks handed out and not given back
    std::size_t used;    // bytes taken from the chunk's start, this header included
    Chunk* nextEmpty;
};
constexpr std::size_t kChunkHeadBytes = (sizeof(Chunk) + 15) / 16 * 16;

Chunk* g_current = nullptr;
Chunk* g_empty = nullptr;
std::size_t g_emptyCount = 0;

Chunk* ChunkOf(void* block) {
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(kChunkBytes - 1));
}

Chunk* ChunkNew() {
    Chunk* chunk;
    if (g_empty) {
        chunk = g_empty;
        g_empty = chunk->nextEmpty;
        --g_emptyCount;
    } else {
        chunk = static_cast<Chunk*>(::operator new(kChunkBytes, std::align_val_t{kChunkBytes}));
    }
    chunk->live = 0;
    chunk->used = kChunkHeadBytes;
    chunk->nextEmpty = nullptr;
    return chunk;
}

// A chunk whose last block has gone: kept for the next build, up to a limit.
void ChunkEmptied(Chunk* chunk) {
    if (chunk == g_current) {
        chunk->used = kChunkHeadBytes;
        return;
    }
    if (g_emptyCount >= kEmptyChunksKept) {
        ::operator delete(chunk, std::align_val_t{kChunkBytes});
        return;
    }
    chunk->nextEmpty = g_empty;
    g_empty = chunk;
    ++g_emptyCount;
}
#endif

void* BlockTake(std::size_t size) {
#if defined(DRAFTER_MIRROR_PLAIN_HEAP)
    return ::operator new(size);
#else
    if (size > kPooledLimit) return ::operator new(size);
    const std::size_t bytes = (size + 7) / 8 * 8;
    if (!g_current || g_current->used + bytes > kChunkBytes) {
        Chunk* full = g_current;
        g_current = ChunkNew();
        if (full && full->live == 0) ChunkEmptied(full);
    }
    void* block = reinterpret_cast<char*>(g_current) + g_current->used;
    g_current->used += bytes;
    ++g_current->live;
    return block;
#endif
}

void BlockGive(void* p, std::size_t size) {
    if (!p) return;
#if defined(DRAFTER_MIRROR_PLAIN_HEAP)
    (void)size;
    ::operator delete(p);
#else
    if (size > kPooledLimit) {
        ::operator delete(p);
        return;
    }
    Chunk* chunk = ChunkOf(p);
    if (--chunk->live == 0) ChunkEmptied(chunk);
#endif
}

}  // namespace

void* MirrorNode::operator new(std::size_t size) {
    return BlockTake(size);
}

void MirrorNode::operator delete(void* block, std::size_t size) {
    BlockGive(block, size);
}

void* NodeList::Cell::operator new(std::size_t size) {
    return BlockTake(size);
}

void NodeList::Cell::operator delete(void* block, std::size_t size) {
    BlockGive(block, size);
}

// --- Node list -----------------------------------------------------------------------------------------

void NodeList::Clear() {
    count = 0;
    head = tail = cursor = nullptr;
}

void NodeList::FreeCells() {
    for (Cell* c = head; c;) {
        Cell* next = c->next;
        delete c;
        c = next;
    }
}

void NodeList::FreeAndClear() {
    FreeCells();
    Clear();
}

void NodeList::Copy(const NodeList& source) {
    FreeAndClear();
    for (const Cell* c = source.head; c; c = c->next) Append(c->node);
}

int NodeList::Append(MirrorNode* node, int unique) {
    if (unique) {
        const int at = IndexOf(node);
        if (at >= 0) return at;
    }
    Cell* cell = new Cell{node, nullptr};
    if (tail)
        tail->next = cell;
    else
        head = cell;
    tail = cell;
    return count++;
}

int NodeList::IndexOf(const MirrorNode* node) const {
    int i = 0;
    for (const Cell* c = head; c; c = c->next, ++i)
        if (c->node == node) return i;
    return -1;
}

MirrorNode* NodeList::CursorHead() {
    cursor = head;
    return cursor ? cursor->node : nullptr;
}

MirrorNode* NodeList::CursorNext() {
    if (cursor) cursor = cursor->next;
    return cursor ? cursor->node : nullptr;
}

MirrorNode* NodeList::FindByKernelItem(const MirrorKernelItem& item) const {
    for (const Cell* c = head; c; c = c->next)
        if (c->node && c->node->KernelItem() == item) return c->node;
    return nullptr;
}

// --- Nodes ---------------------------------------------------------------------------------------------

namespace {

const KernelTopology* TopologyOfFace(const MirrorFace* face) {
    return face && face->kernelFace ? KernelTopologyOf(KernelEntityBody(face->kernelFace)) : nullptr;
}

const KernelTopology* TopologyOfCoedge(const MirrorCoedge* coedge) {
    return coedge && coedge->loop ? TopologyOfFace(coedge->loop->face) : nullptr;
}

// The coedges of a loop's ring, counted (a broken ring ends where its next link does).
int RingLength(const MirrorCoedge* first) {
    int n = 0;
    for (const MirrorCoedge* c = first; c;) {
        ++n;
        c = c->next;
        if (c == first) break;
    }
    return n;
}

}  // namespace

int MirrorNode::ReleaseChildren() {
    return 0;
}

MirrorKernelItem MirrorNode::KernelItem() const {
    return {};
}

MirrorNode::~MirrorNode() = default;

int TopologyMirror::ReleaseChildren() {
    int result = 0;
    for (MirrorLump* lump = firstLump; lump;) {
        MirrorLump* next = lump->next;
        if (lump->ReleaseChildren() != 0) result = 1;
        delete lump;
        lump = next;
    }
    firstLump = nullptr;
    return result;
}

MirrorKernelItem TopologyMirror::KernelItem() const {
    return {kMirrorItemStamp, static_cast<std::int64_t>(stamp), nullptr};
}

int MirrorLump::ReleaseChildren() {
    if (!primary) return 0;
    int result = 0;
    for (MirrorShell* shell = firstShell; shell;) {
        MirrorShell* next = MirrorLumpChainNext(this, shell);
        if (shell->ReleaseChildren() != 0) result = 1;
        delete shell;
        shell = next;
    }
    firstShell = nullptr;
    return result;
}

MirrorKernelItem MirrorLump::KernelItem() const {
    MirrorKernelItem item{kMirrorItemLump, -1, nullptr};
    if (!primary || !firstShell || !root) return item;
    const KernelTopology* t = KernelTopologyOf(root->body);
    const int s = firstShell->kernelShell;
    if (t && s >= 0 && s < static_cast<int>(t->shells.size())) item.index = t->shells[static_cast<std::size_t>(s)].lump;
    return item;
}

MirrorShell::MirrorShell(const MirrorShell& other)
    : MirrorNode(),
      kernelShell(other.kernelShell),
      groupHead(this),
      first(other.first),
      second(other.second),
      firstLump(other.firstLump),
      secondLump(other.secondLump),
      firstFace(other.firstFace),
      classification(other.classification ? new ShellClassification(*other.classification) : nullptr),
      viaFirst(other.viaFirst) {}

MirrorShell::~MirrorShell() {
    delete classification;
}

int MirrorShell::ReleaseChildren() {
    int result = 0;
    for (MirrorFace* face = firstFace; face;) {
        MirrorFace* next = face->next;
        if (face->ReleaseChildren() != 0) result = 1;
        delete face;
        face = next;
    }
    firstFace = nullptr;
    return result;
}

MirrorKernelItem MirrorShell::KernelItem() const {
    return {kMirrorItemShell, kernelShell, nullptr};
}

int MirrorFace::ReleaseChildren() {
    int result = 0;
    for (MirrorLoop* loop = firstLoop; loop;) {
        MirrorLoop* next = loop->next;
        if (loop->ReleaseChildren() != 0) result = 1;
        delete loop;
        loop = next;
    }
    firstLoop = nullptr;
    return result;
}

MirrorKernelItem MirrorFace::KernelItem() const {
    return {kMirrorItemFace, -1, kernelFace};
}

int MirrorLoop::ReleaseChildren() {
    int result = 0;
    MirrorCoedge* coedge = firstCoedge;
    for (int n = RingLength(firstCoedge); n > 0 && coedge; --n) {
        MirrorCoedge* next = coedge->next;
        if (coedge->ReleaseChildren() != 0) result = 1;
        delete coedge;
        coedge = next;
    }
    firstCoedge = nullptr;
    return result;
}

MirrorKernelItem MirrorLoop::KernelItem() const {
    MirrorKernelItem item{kMirrorItemLoop, -1, nullptr};
    const KernelTopology* t = TopologyOfCoedge(firstCoedge);
    if (t && firstCoedge->kernelCoedge >= 0 && firstCoedge->kernelCoedge < static_cast<int>(t->coedges.size()))
        item.index = t->coedges[static_cast<std::size_t>(firstCoedge->kernelCoedge)].loop;
    return item;
}

int MirrorCoedge::ReleaseChildren() {
    if (!edge) return 0;
    MirrorEdge* e = edge;
    const int result = e->ReleaseChildren();
    delete e;  // clears the edge link of every coedge around it, this one too
    return result;
}

MirrorKernelItem MirrorCoedge::KernelItem() const {
    return {kMirrorItemCoedge, kernelCoedge, nullptr};
}

MirrorEdge::~MirrorEdge() {
    for (MirrorCoedge* c = firstCoedge; c;) {
        if (c->edge == this) c->edge = nullptr;
        c = c->partner;
        if (c == firstCoedge) break;
    }
}

int MirrorEdge::ReleaseChildren() {
    // A vertex's destructor clears the links of its edges, so a closed edge's end is gone with its start.
    if (start) delete start;
    if (end) delete end;
    return 0;
}

MirrorKernelItem MirrorEdge::KernelItem() const {
    return {kMirrorItemEdge, -1, kernelEdge};
}

MirrorVertex::~MirrorVertex() {
    for (NodeList::Cell* c = edges.head; c; c = c->next) {
        MirrorEdge* edge = static_cast<MirrorEdge*>(c->node);
        if (edge->start == this) edge->start = nullptr;
        if (edge->end == this) edge->end = nullptr;
    }
    edges.FreeAndClear();
}

MirrorKernelItem MirrorVertex::KernelItem() const {
    return {kMirrorItemVertex, -1, kernelVertex};
}

// --- Build ---------------------------------------------------------------------------------------------

void MirrorShellSetLump(MirrorShell* shell, MirrorLump* lump, int mode) {
    if (mode == 1 || !shell->firstLump || shell->firstLump == lump) {
        shell->firstLump = lump;
        shell->viaFirst = 1;
    } else {
        shell->secondLump = lump;
        shell->viaFirst = 0;
    }
}

MirrorShell* MirrorLumpChainNext(const MirrorLump* lump, const MirrorShell* shell) {
    return shell->firstLump == lump ? shell->first.next : shell->second.next;
}

int LumpsMerge(TopologyMirror* root) {
    MirrorLump* first = root->firstLump;
    if (!first) return 0;
    MirrorShell* tail = first->firstShell;
    while (tail && MirrorLumpChainNext(first, tail)) tail = MirrorLumpChainNext(first, tail);
    for (MirrorLump* lump = first->next; lump;) {
        MirrorLump* nextLump = lump->next;
        MirrorShell* shell = lump->firstShell;
        if (shell) {
            if (!tail)
                first->firstShell = shell;
            else if (tail->firstLump == first)
                tail->first.next = shell;
            else
                tail->second.next = shell;
        }
        // The merged shells are chained through their second links, whose lump is now the first lump;
        // the lump they came from is deleted, so their first lump is cleared.
        while (shell) {
            MirrorShell* next = shell->first.next;
            MirrorShellSetLump(shell, first, 0);
            shell->firstLump = nullptr;
            shell->first.next = nullptr;
            shell->second.next = next;
            tail = shell;
            shell = next;
        }
        delete lump;
        lump = nextLump;
    }
    first->next = nullptr;
    return 0;
}

int SheetFacesDouble(TopologyMirror* root) {
    MirrorLump* lump = root->firstLump;
    if (!lump) return 0;
    for (MirrorShell* shell = lump->firstShell; shell; shell = MirrorLumpChainNext(lump, shell)) {
        MirrorFace* front = shell->firstFace;
        if (!front) continue;
        if (front->next) return 1;  // a sheet shell has exactly one face
        MirrorFace* back = new MirrorFace();
        back->kernelFace = front->kernelFace;
        back->ownSide = 0;
        back->shell = shell;
        back->next = front->next;
        front->next = back;
        MirrorLoop* lastLoop = nullptr;
        for (MirrorLoop* loop = front->firstLoop; loop; loop = loop->next) {
            MirrorLoop* backLoop = new MirrorLoop();
            backLoop->face = back;
            if (lastLoop)
                lastLoop->next = backLoop;
            else
                back->firstLoop = backLoop;
            lastLoop = backLoop;
            MirrorCoedge* previous = nullptr;
            MirrorCoedge* c = loop->firstCoedge;
            for (int n = RingLength(loop->firstCoedge); n > 0 && c; --n, c = c->next) {
                MirrorCoedge* made = new MirrorCoedge();
                made->kernelCoedge = c->kernelCoedge;
                made->edge = c->edge;
                made->forward = 0;
                made->loop = backLoop;
                if (previous) {
                    previous->next = made;
                    made->previous = previous;
                } else {
                    backLoop->firstCoedge = made;
                }
                previous = made;
                // The back coedge goes into the edge's ring right after its front coedge: an edge used
                // once gets the two as each other's partners, a shared edge keeps one closed ring.
                made->partner = c->partner ? c->partner : c;
                c->partner = made;
            }
            if (previous) {
                previous->next = backLoop->firstCoedge;
                backLoop->firstCoedge->previous = previous;
            }
        }
    }
    return 0;
}

namespace {

// One build: the work lists and everything made, so that a failed build deletes each node once whatever
// state the chains are in.
class MirrorBuild {
    // By topology edge: the state of its partner ring while coedges are made, in 16 bytes (four to a cache
    // line). The edge's node is the edge link of the ring's last coedge: that coedge is read anyway to link
    // the next one after it.
    static constexpr int kRingDone = -1;  // the ring is closed or ended, or not begun
    struct EdgeSlot {
        MirrorCoedge* last = nullptr;  // the ring's last coedge so far (its first while rings wait for the walk)
        int expected = kRingDone;      // the kernel partner of that coedge, still to be made
        int members = 0;               // coedges in the ring so far
    };
    static MirrorEdge* EdgeNode(const EdgeSlot& slot) { return slot.last ? slot.last->edge : nullptr; }

public:
    MirrorBuild(KernelBody* body, int kind, std::uint32_t stamp) : body_(body), kind_(kind) {
        root_ = new TopologyMirror();
        root_->stamp = stamp;
    }
    ~MirrorBuild() {
        shells_.FreeAndClear();
        faces_.FreeAndClear();
    }

    TopologyMirror* Run() {
        KernelEntityList* checked = KernelEntityListNew();
        KernelEntityList* heads = KernelEntityListNew();
        KernelBodyCheckSets check;
        const int status = KernelBodyCheckFaceSets(body_, checked, heads, &check);
        KernelEntityListDelete(checked);
        KernelEntityListDelete(heads);
        if (status != kModelOk) return Fail();
        const bool nonManifold = !check.edgeGroups.front().empty() || !check.vertexGroups.front().empty();
        root_->body = body_;
        t_ = KernelTopologyOf(body_);
        if (!t_) return Fail();
        edgeSlots_.assign(t_->edges.size(), EdgeSlot{});
        vertexNodes_.assign(t_->vertices.size(), nullptr);
        if (!MakeLumps(nonManifold)) return Fail();
        RingsFinish();
        if (kind_ == kMirrorKindRegion || kind_ == kMirrorKindBody) {
            if (LumpsMerge(root_) != 0) return Fail();
            lumps_.clear();  // the merged lumps are gone; the chain holds the rest
            ringsChanged_ = true;
            const int doubled = SheetFacesDouble(root_);
            // The back faces made (also before a failure) are the build's too.
            if (MirrorLump* lump = root_->firstLump)
                for (MirrorShell* s = lump->firstShell; s; s = MirrorLumpChainNext(lump, s))
                    for (MirrorFace* f = s->firstFace; f; f = f->next)
                        if (!f->ownSide) allFaces_.push_back(f);
            if (doubled != 0) return Fail();
        } else {
            if (nonManifold &&
                NonManifoldSplit(root_, check.faceSets, check.edgeGroups, check.vertexGroups, &faces_, &shells_) != 0)
                return Fail();
            RegionsGroup(root_, &shells_);
        }
        if (!Consistent(nonManifold && kind_ == kMirrorKindSolid)) return Fail();
        TopologyMirror* done = root_;
        root_ = nullptr;
        return done;
    }

private:
    bool MakeLumps(bool nonManifold) {
        MirrorLump* lastLump = nullptr;
        for (const KernelTopology::Lump& kernelLump : t_->lumps) {
            MirrorLump* lump = new MirrorLump();
            lump->root = root_;
            lumps_.push_back(lump);
            if (lastLump)
                lastLump->next = lump;
            else
                root_->firstLump = lump;
            lastLump = lump;
            MirrorShell* previous = nullptr;
            for (int s = kernelLump.firstShell; s < kernelLump.firstShell + kernelLump.shellCount; ++s) {
                MirrorShell* shell = new MirrorShell();
                shell->kernelShell = s;
                if (previous)
                    previous->first.next = shell;
                else
                    lump->firstShell = shell;
                MirrorShellSetLump(shell, lump, 0);
                if (kind_ == kMirrorKindSolid && ShellClassify(root_, shell, previous, &shells_) != 0) {
                    shells_.Append(shell);
                    return false;
                }
                shells_.Append(shell);
                MakeFaces(shell, t_->shells[static_cast<std::size_t>(s)], nonManifold);
                previous = shell;
            }
        }
        return true;
    }

    void MakeFaces(MirrorShell* shell, const KernelTopology::Shell& kernelShell, bool nonManifold) {
        MirrorFace* lastFace = nullptr;
        for (int f = kernelShell.firstFace; f < kernelShell.firstFace + kernelShell.faceCount; ++f) {
            const KernelTopology::Face& kernelFace = t_->faces[static_cast<std::size_t>(f)];
            MirrorFace* face = new MirrorFace();
            face->kernelFace = kernelFace.handle;
            face->shell = shell;
            allFaces_.push_back(face);
            if (lastFace)
                lastFace->next = face;
            else
                shell->firstFace = face;
            lastFace = face;
            if (nonManifold) faces_.Append(face);
            MirrorLoop* lastLoop = nullptr;
            for (int l = kernelFace.firstLoop; l < kernelFace.firstLoop + kernelFace.loopCount; ++l) {
                MirrorLoop* loop = new MirrorLoop();
                loop->face = face;
                if (lastLoop)
                    lastLoop->next = loop;
                else
                    face->firstLoop = loop;
                lastLoop = loop;
                MakeCoedges(loop, t_->loops[static_cast<std::size_t>(l)]);
            }
        }
    }

    void MakeCoedges(MirrorLoop* loop, const KernelTopology::Loop& kernelLoop) {
        if (kernelLoop.coedgeCount <= 0) return;
        MirrorCoedge* previous = nullptr;
        const int first = kernelLoop.firstCoedge;
        int c = first;
        for (int guard = 0; c >= 0 && guard < kernelLoop.coedgeCount; ++guard) {
            MirrorCoedge* coedge = new MirrorCoedge();
            coedge->kernelCoedge = c;
            coedge->loop = loop;
            if (previous) {
                previous->next = coedge;
                coedge->previous = previous;
            } else {
                loop->firstCoedge = coedge;
            }
            previous = coedge;
            const KernelTopology::Coedge& kernelCoedge = t_->coedges[static_cast<std::size_t>(c)];
            RingStep(kernelCoedge, coedge);
            ++coedgesMade_;
            c = kernelCoedge.next;
            if (c == first) break;
        }
        previous->next = loop->firstCoedge;
        loop->firstCoedge->previous = previous;
    }

    // The coedge's edge (made, with its vertices, on first use) and its place in the edge's partner ring.
    //
    // The kernel's partner ring of an edge runs from its first coedge through its later uses in the order
    // of the topology's coedges, and the build makes face coedges in that same order. So while coedges are
    // made in index order from 0, each ring can be linked as its coedges come: a new coedge becomes the
    // partner of the ring's last coedge when that one's kernel partner is the new one, and takes the
    // edge's first coedge as partner when its own kernel partner is that first one (the ring closes). The
    // ring's last coedge was made a moment ago or is named by its edge's slot, so linking here reads no
    // kernel record twice and walks no ring. Any other shape (coedges out of index order, a kernel partner
    // that is neither the next use nor the first, a ring still waiting at the end for a coedge that was
    // made) leaves the rings to the walk of PartnerRings, from clear partner links, exactly as before.
    void RingStep(const KernelTopology::Coedge& kernelCoedge, MirrorCoedge* coedge) {
        const int c = coedge->kernelCoedge;
        const int e = kernelCoedge.edge;
        EdgeSlot& slot = edgeSlots_[static_cast<std::size_t>(e)];
        if (!slot.last) {
            coedge->edge = EdgeMake(e, coedge);
            if (ringsByWalk_) return;
            if (static_cast<std::size_t>(c) != coedgesMade_ ||
                t_->edges[static_cast<std::size_t>(e)].firstCoedge != c) {
                ringsByWalk_ = true;
                return;
            }
            slot.members = 1;
            RingNext(slot, e, kernelCoedge.partner, coedge, coedge);
            return;
        }
        coedge->edge = slot.last->edge;
        if (ringsByWalk_) return;
        if (static_cast<std::size_t>(c) != coedgesMade_ || slot.expected != c) {
            ringsByWalk_ = true;
            return;
        }
        --ringsWaiting_;
        MirrorCoedge* const first = slot.members == 1 ? slot.last : coedge->edge->firstCoedge;
        slot.last->partner = coedge;
        slot.last = coedge;
        ++slot.members;
        RingNext(slot, e, kernelCoedge.partner, coedge, first);
    }

    // After the coedge at the ring's end: closes the ring on its first coedge, ends it open, or waits for
    // the kernel partner to be made.
    void RingNext(EdgeSlot& slot, int e, int partner, MirrorCoedge* coedge, MirrorCoedge* first) {
        slot.expected = kRingDone;
        if (partner == first->kernelCoedge) {
            coedge->partner = first;
            ringMembers_ += static_cast<std::size_t>(slot.members);
        } else if (partner < 0) {
            ringsLater_.push_back(e);
        } else if (partner <= coedge->kernelCoedge) {
            ringsByWalk_ = true;  // a partner already made that is not the ring's first coedge
        } else {
            slot.expected = partner;
            ++ringsWaiting_;
        }
    }

    // Once every coedge is made: rings still waiting for a partner that has no node (a wire's coedge) end
    // open, as the walk would leave them; anything else the walk links.
    void RingsFinish() {
        if (!ringsByWalk_ && ringsWaiting_ > 0) {
            for (int e : edgeOrder_) {
                const int expected = edgeSlots_[static_cast<std::size_t>(e)].expected;
                if (expected == kRingDone) continue;
                if (static_cast<std::size_t>(expected) < coedgesMade_) {
                    ringsByWalk_ = true;
                    break;
                }
                ringsLater_.push_back(e);
            }
        }
        if (!ringsByWalk_) return;
        // The coedge nodes by kernel coedge, in the order they were made (a later one wins).
        coedgeNodes_.assign(t_->coedges.size(), nullptr);
        for (MirrorFace* f : allFaces_)
            for (MirrorLoop* l = f->firstLoop; l; l = l->next) {
                MirrorCoedge* c = l->firstCoedge;
                for (int n = RingLength(c); n > 0; --n, c = c->next) {
                    c->partner = nullptr;
                    coedgeNodes_[static_cast<std::size_t>(c->kernelCoedge)] = c;
                }
            }
        ringMembers_ = 0;
        ringsLater_.clear();
        PartnerRings();
    }

    // The edge node of a topology edge, made with its vertices.
    MirrorEdge* EdgeMake(int e, MirrorCoedge* coedge) {
        const KernelTopology::Edge& kernelEdge = t_->edges[static_cast<std::size_t>(e)];
        MirrorEdge* node = new MirrorEdge();
        edgeSlots_[static_cast<std::size_t>(e)].last = coedge;
        node->kernelEdge = kernelEdge.handle;
        node->firstCoedge = coedge;
        node->start = VertexOf(kernelEdge.startVertex);
        node->end = VertexOf(kernelEdge.endVertex);
        // The edge is new, so it is in no vertex's list yet: only a closed edge (one vertex at both ends)
        // would meet itself. Skipping the search keeps the build from walking each vertex's list.
        if (node->start) node->start->edges.Append(node, 0);
        if (node->end) node->end->edges.Append(node, node->end == node->start ? 1 : 0);
        edgeOrder_.push_back(e);
        return node;
    }

    MirrorVertex* VertexOf(int v) {
        if (v < 0) return nullptr;
        MirrorVertex*& node = vertexNodes_[static_cast<std::size_t>(v)];
        if (!node) {
            node = new MirrorVertex();
            node->kernelVertex = t_->vertices[static_cast<std::size_t>(v)].handle;
        }
        return node;
    }

    // Each edge's ring from the kernel edge's first coedge; a coedge whose kernel partner has no node (a
    // wire's) ends the ring open. A closed ring that holds its edge's first coedge is counted for the
    // release check while its coedges are in the cache; other rings are counted once all are made. A
    // coedge met by two rings means the rings are not what they seem: the check then walks them all.
    void PartnerRings() {
        ringOf_.assign(t_->coedges.size(), -1);
        for (int e : edgeOrder_) PartnerRing(e);
    }

    void PartnerRing(int e) {
        MirrorEdge* edge = EdgeNode(edgeSlots_[static_cast<std::size_t>(e)]);
        const int startIndex = t_->edges[static_cast<std::size_t>(e)].firstCoedge;
        MirrorCoedge* start = coedgeNodes_[static_cast<std::size_t>(startIndex)];
        if (!start) {
            ringsLater_.push_back(e);
            return;
        }
        MirrorCoedge* const edgeFirst = edge->firstCoedge;
        bool closed = false;
        bool holdsFirst = start == edgeFirst;
        std::size_t members = start->edge == edge ? 1 : 0;
        MarkRing(startIndex, e);
        MirrorCoedge* previous = start;
        int current = startIndex;
        for (std::size_t guard = 0; guard <= t_->coedges.size(); ++guard) {
            const int partner = t_->coedges[static_cast<std::size_t>(current)].partner;
            if (partner < 0) break;
            MirrorCoedge* node = coedgeNodes_[static_cast<std::size_t>(partner)];
            if (!node) break;
            previous->partner = node;
            if (node == start) {
                closed = true;
                break;
            }
            MarkRing(partner, e);
            if (node->edge == edge) ++members;
            if (node == edgeFirst) holdsFirst = true;
            previous = node;
            current = partner;
        }
        if (closed && holdsFirst)
            ringMembers_ += members;
        else
            ringsLater_.push_back(e);
    }

    void MarkRing(int coedge, int e) {
        int& ring = ringOf_[static_cast<std::size_t>(coedge)];
        if (ring >= 0 && ring != e) ringsChanged_ = true;
        ring = e;
    }

    // The coedges of an edge's ring (walked from the edge's first coedge) that name that edge.
    static std::size_t RingMembers(MirrorEdge* edge, std::size_t bound) {
        std::size_t members = 0, guard = 0;
        for (MirrorCoedge* c = edge->firstCoedge; c && guard <= bound; ++guard) {
            if (c->edge == edge) ++members;
            c = c->partner;
            if (c == edge->firstCoedge) break;
        }
        return members;
    }

    // Whether release will meet every node once: each shell once through the primary lumps' chains, each
    // face once through the shells (after a split), each coedge's edge through that edge's ring.
    bool Consistent(bool facesMoved) {
        std::vector<MirrorShell*> reached;
        std::vector<MirrorLump*> chain;
        const std::size_t limit = static_cast<std::size_t>(shells_.count) + lumps_.size() + 8;
        for (MirrorLump* lump = root_->firstLump; lump; lump = lump->next) {
            chain.push_back(lump);
            if (chain.size() > limit * 2) return false;
            if (!lump->primary) continue;
            for (MirrorShell* s = lump->firstShell; s; s = MirrorLumpChainNext(lump, s)) {
                reached.push_back(s);
                if (reached.size() > limit) return false;
            }
        }
        std::vector<MirrorShell*> made;
        for (const NodeList::Cell* c = shells_.head; c; c = c->next) made.push_back(static_cast<MirrorShell*>(c->node));
        std::sort(reached.begin(), reached.end());
        std::sort(made.begin(), made.end());
        made.erase(std::unique(made.begin(), made.end()), made.end());
        if (reached != made) return false;
        std::sort(chain.begin(), chain.end());
        if (std::adjacent_find(chain.begin(), chain.end()) != chain.end()) return false;
        for (MirrorLump* lump : lumps_)
            if (!std::binary_search(chain.begin(), chain.end(), lump)) return false;
        if (facesMoved) {
            std::vector<MirrorFace*> faces;
            for (MirrorShell* s : reached)
                for (MirrorFace* f = s->firstFace; f; f = f->next) {
                    faces.push_back(f);
                    if (faces.size() > allFaces_.size()) return false;
                }
            std::vector<MirrorFace*> all(allFaces_);
            std::sort(faces.begin(), faces.end());
            std::sort(all.begin(), all.end());
            if (faces != all) return false;
        }
        // Every coedge's edge link is cleared by that edge's ring walk.
        // Unless doubling sheet faces has relinked them since, the rings are as counted when they were made,
        // and every coedge made has its edge.
        if (!ringsChanged_) {
            std::size_t inRings = ringMembers_;
            for (int e : ringsLater_)
                inRings += RingMembers(EdgeNode(edgeSlots_[static_cast<std::size_t>(e)]), coedgesMade_);
            return inRings == coedgesMade_;
        }
        std::size_t linked = 0;
        for (MirrorFace* f : allFaces_)
            for (MirrorLoop* l = f->firstLoop; l; l = l->next)
                for (const MirrorCoedge* c = l->firstCoedge; c;) {
                    if (c->edge) ++linked;
                    c = c->next;
                    if (c == l->firstCoedge) break;
                }
        std::size_t inRings = 0;
        for (int e : edgeOrder_) inRings += RingMembers(EdgeNode(edgeSlots_[static_cast<std::size_t>(e)]), linked);
        return linked == inRings;
    }

    // Deletes everything made, from the build's own records: edge links first, then vertices, edges,
    // faces (with their loops and coedges), shells, lumps and the root.
    TopologyMirror* Fail() {
        std::vector<MirrorEdge*> edges;
        for (int e : edgeOrder_) edges.push_back(EdgeNode(edgeSlots_[static_cast<std::size_t>(e)]));
        for (MirrorFace* f : allFaces_)
            for (MirrorLoop* l = f->firstLoop; l; l = l->next) {
                MirrorCoedge* c = l->firstCoedge;
                for (int n = RingLength(c); n > 0; --n, c = c->next) c->edge = nullptr;
            }
        for (MirrorVertex* v : vertexNodes_) delete v;
        for (MirrorEdge* e : edges) delete e;
        for (MirrorFace* f : allFaces_) {
            f->ReleaseChildren();
            delete f;
        }
        std::vector<MirrorShell*> shells;
        for (const NodeList::Cell* c = shells_.head; c; c = c->next) shells.push_back(static_cast<MirrorShell*>(c->node));
        std::vector<MirrorLump*> lumps(lumps_);
        std::size_t guard = 0;
        for (MirrorLump* lump = root_->firstLump; lump && guard < lumps_.size() + shells.size() + 8; lump = lump->next, ++guard)
            lumps.push_back(lump);
        for (MirrorShell* s : shells) {
            if (s->firstLump) lumps.push_back(s->firstLump);
            if (s->secondLump) lumps.push_back(s->secondLump);
        }
        std::sort(shells.begin(), shells.end());
        shells.erase(std::unique(shells.begin(), shells.end()), shells.end());
        for (MirrorShell* s : shells) delete s;
        std::sort(lumps.begin(), lumps.end());
        lumps.erase(std::unique(lumps.begin(), lumps.end()), lumps.end());
        for (MirrorLump* l : lumps) delete l;
        delete root_;
        root_ = nullptr;
        return nullptr;
    }

    KernelBody* body_;
    int kind_;
    TopologyMirror* root_ = nullptr;
    const KernelTopology* t_ = nullptr;
    NodeList shells_, faces_;
    std::vector<MirrorCoedge*> coedgeNodes_;  // by kernel coedge, made only for the walk
    std::vector<EdgeSlot> edgeSlots_;
    bool ringsByWalk_ = false;      // the rings are linked by PartnerRings after the build
    std::size_t ringsWaiting_ = 0;  // rings whose last coedge waits for its kernel partner
    std::vector<MirrorVertex*> vertexNodes_;
    std::vector<int> edgeOrder_;
    std::size_t ringMembers_ = 0;  // coedges found in their edge's ring when the rings were made
    bool ringsChanged_ = false;    // a step after the rings were made has relinked them
    std::size_t coedgesMade_ = 0;
    std::vector<int> ringOf_;               // by kernel coedge: the edge whose ring met it
    std::vector<int> ringsLater_;           // edges whose rings are counted once all rings are made
    std::vector<MirrorLump*> lumps_;
    std::vector<MirrorFace*> allFaces_;
};

}  // namespace

TopologyMirror* MirrorCreate(KernelBody* body, int kind, std::uint32_t stamp) {
    if (!body) return nullptr;
    if (kind != kMirrorKindSolid && kind != kMirrorKindRegion && kind != kMirrorKindBody) return nullptr;
    MirrorBuild build(body, kind, stamp);
    return build.Run();
}

void* MirrorRelease(TopologyMirror* mirror) {
    if (!mirror) return nullptr;
    mirror->ReleaseChildren();
    delete mirror;
    return nullptr;
}

// --- Stepping rules ------------------------------------------------------------------------------------

MirrorLump* MirrorFirstLump(TopologyMirror* root) {
    if (!root) return nullptr;
    MirrorLump* lump = root->firstLump;
    if (lump) root->viewFlag = lump->primary;
    return lump;
}

MirrorLump* MirrorNextLump(MirrorLump* lump) {
    if (!lump) return nullptr;
    MirrorLump* next = lump->next;
    if (next && next->root) next->root->viewFlag = next->primary;
    return next;
}

MirrorShell* MirrorFirstShell(MirrorLump* lump) {
    if (!lump) return nullptr;
    MirrorShell* shell = lump->firstShell;
    if (shell) shell->viaFirst = shell->firstLump == lump ? 1 : 0;
    return shell;
}

MirrorShell* MirrorNextShell(MirrorShell* shell) {
    if (!shell) return nullptr;
    MirrorShell* s = shell;
    if (shell->viaFirst) {
        while (s && !s->first.stop) s = s->first.next;
        MirrorShell* next = s ? s->first.next : nullptr;
        if (next) next->viaFirst = next->firstLump == shell->firstLump ? 1 : 0;
        return next;
    }
    while (s && !s->second.stop) s = s->second.next;
    MirrorShell* next = s ? s->second.next : nullptr;
    if (next) next->viaFirst = next->secondLump == shell->secondLump ? 0 : 1;
    return next;
}

MirrorFace* MirrorNextFace(MirrorFace* face) {
    if (!face) return nullptr;
    if (face->next) return face->next;
    MirrorShell* shell = face->shell;
    if (!shell) return nullptr;
    const MirrorShellLink& link = shell->ActiveLink();
    if (link.stop || !link.next) return nullptr;
    link.next->viaFirst = shell->viaFirst;
    return link.next->firstFace;
}

int MirrorViewOfFace(const MirrorFace* face) {
    if (!face || !face->shell || !face->shell->groupHead) return 1;
    const MirrorLump* lump = face->shell->groupHead->ActiveLump();
    if (!lump || !lump->root) return 1;
    return lump->root->viewFlag;
}

int MirrorViewOfCoedge(const MirrorCoedge* coedge) {
    if (!coedge || !coedge->loop) return 1;
    return MirrorViewOfFace(coedge->loop->face);
}

MirrorCoedge* MirrorNextCoedgeInLoop(const MirrorCoedge* coedge) {
    if (!coedge) return nullptr;
    return MirrorViewOfCoedge(coedge) == 1 && coedge->forward ? coedge->next : coedge->previous;
}

MirrorCoedge* MirrorNextCoedgeAroundEdge(const MirrorCoedge* coedge) {
    if (!coedge) return nullptr;
    if (MirrorViewOfCoedge(coedge) == 1 && coedge->forward) return coedge->partner;
    // The coedge whose partner this is: searched round the ring from the edge's first coedge.
    MirrorCoedge* start = coedge->edge ? coedge->edge->firstCoedge : coedge->partner;
    int guard = 0;
    for (MirrorCoedge* c = start; c && guard < 1 << 20; ++guard) {
        if (c->partner == coedge) return c;
        c = c->partner;
        if (c == start) break;
    }
    return nullptr;
}

int MirrorFaceSense(const MirrorFace* face) {
    if (!face) return 0;
    const KernelTopology* t = TopologyOfFace(face);
    const int index = KernelTopologyIndex(face->kernelFace);
    const int bits = t && index >= 0 ? t->faces[static_cast<std::size_t>(index)].reversed : 0;
    if (MirrorViewOfFace(face) == 1 && face->ownSide) return bits;
    return bits == 0 ? 1 : 0;
}

int MirrorCoedgeSense(const MirrorCoedge* coedge) {
    if (!coedge) return 0;
    const KernelTopology* t = TopologyOfCoedge(coedge);
    const int index = coedge->kernelCoedge;
    const int sense = t && index >= 0 && index < static_cast<int>(t->coedges.size())
                          ? t->coedgeRuns[static_cast<std::size_t>(index)].reversed
                          : 0;
    if (MirrorViewOfCoedge(coedge) == 1 && coedge->forward) return sense;
    return sense == 0 ? 1 : 0;
}

}  // namespace drafter
