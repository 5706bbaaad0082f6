// The cursors of the topology iterators.
#include "modelling/topology/cursors.h"

#include "foundation/memory.h"
#include "modelling/kernel/geometry_kinds.h"

namespace drafter {

// Being noexcept, this form may answer null: the new expression then skips the constructor and
// yields null, so a caller has to test the result.
void* TopologyCursor::operator new(std::size_t size) noexcept {
    return MemAllocObject(size);
}
void TopologyCursor::operator delete(void* block, std::size_t) {
    MemFreeObject(block);
}

// A cursor without a current lump starts at the root's first one, otherwise it steps on from where
// it stands; with no root the walk is empty.
MirrorNode* LumpCursor::Next() {
    MirrorLump* lump = current_ ? MirrorNextLump(static_cast<MirrorLump*>(current_))
                                : (root_ ? MirrorFirstLump(root_) : nullptr);
    return Answer(lump);
}

MirrorNode* LumpShellCursor::Next() {
    MirrorShell* shell = current_ ? MirrorNextShell(static_cast<MirrorShell*>(current_))
                                  : (lump_ ? MirrorFirstShell(lump_) : nullptr);
    return Answer(shell);
}

void BodyShellCursor::Reset() {
    TopologyCursor::Reset();
    lumps_.Reset();
    shells_.Reset();
    // The next walk must choose its lump kind afresh, as the kind kept in primary_ belongs to the
    // walk just dropped.
    firstLump_ = 1;
}

MirrorNode* BodyShellCursor::Next() {
    // The inner cursor's position tells whether a walk is under way. If so, the same lump is
    // continued, and once its shells run out control falls to the loop for the next lump.
    if (shells_.Current()) {
        if (MirrorNode* shell = shells_.Next()) return Answer(shell);
    } else {
        lumps_.Reset();
        firstLump_ = 1;
    }
    // The shells of the primary lumps only (those of the first lump's kind), so each shell comes once.
    for (;;) {
        auto* lump = static_cast<MirrorLump*>(lumps_.Next());
        if (!lump) {
            Reset();
            return nullptr;
        }
        // The first lump fixes the kind for the whole walk: with primary values 1, 0, 1 the shells
        // of the first and third lump are answered and the second lump is passed over.
        if (firstLump_) {
            firstLump_ = 0;
            primary_ = lump->primary;
        } else if (lump->primary != primary_) {
            continue;
        }
        // The new lump goes in before the reset and the step, so that Next starts at this lump's
        // first shell. A lump without shells gives null and the loop moves on.
        shells_.lump_ = lump;
        shells_.Reset();
        if (MirrorNode* shell = shells_.Next()) return Answer(shell);
    }
}

MirrorNode* ShellFaceCursor::Next() {
    MirrorFace* face = current_ ? MirrorNextFace(static_cast<MirrorFace*>(current_))
                                : (shell_ ? shell_->firstFace : nullptr);
    return Answer(face);
}

void BodyFaceCursor::Reset() {
    TopologyCursor::Reset();
    shells_.Reset();
    faces_.Reset();
}

// Two nested walks: the faces of the current shell first, then those of the next shell that has
// any. Running out of shells resets all three cursors, so the call after the null starts over.
MirrorNode* BodyFaceCursor::Next() {
    if (faces_.Current()) {
        if (MirrorNode* face = faces_.Next()) return Answer(face);
    } else {
        shells_.Reset();
    }
    for (;;) {
        auto* shell = static_cast<MirrorShell*>(shells_.Next());
        if (!shell) {
            Reset();
            return nullptr;
        }
        faces_.shell_ = shell;
        faces_.Reset();
        if (MirrorNode* face = faces_.Next()) return Answer(face);
    }
}

MirrorNode* FaceLoopCursor::Next() {
    MirrorLoop* loop =
        current_ ? static_cast<MirrorLoop*>(current_)->next : (face_ ? face_->firstLoop : nullptr);
    return Answer(loop);
}

MirrorNode* LoopCoedgeCursor::Next() {
    if (!loop_) return Answer(nullptr);
    MirrorCoedge* coedge =
        current_ ? MirrorNextCoedgeInLoop(static_cast<MirrorCoedge*>(current_)) : loop_->firstCoedge;
    // The coedges form a ring, so coming back to the first one is the end: in a ring a, b, c the
    // step from c gives a, which becomes null. Testing current_ keeps the very first answer from
    // being taken for the end.
    if (current_ && coedge == loop_->firstCoedge) coedge = nullptr;
    return Answer(coedge);
}

void FaceCoedgeCursor::Reset() {
    TopologyCursor::Reset();
    loops_.Reset();
    coedges_.Reset();
}

MirrorNode* FaceCoedgeCursor::Next() {
    if (coedges_.Current()) {
        if (MirrorNode* coedge = coedges_.Next()) return Answer(coedge);
    } else {
        loops_.Reset();
    }
    for (;;) {
        auto* loop = static_cast<MirrorLoop*>(loops_.Next());
        if (!loop) {
            Reset();
            return nullptr;
        }
        coedges_.loop_ = loop;
        coedges_.Reset();
        if (MirrorNode* coedge = coedges_.Next()) return Answer(coedge);
    }
}

MirrorNode* EdgeCoedgeCursor::Next() {
    if (!edge_) return Answer(nullptr);
    MirrorCoedge* coedge =
        current_ ? MirrorNextCoedgeAroundEdge(static_cast<MirrorCoedge*>(current_)) : edge_->firstCoedge;
    // The coedges around an edge close back on the first one, so meeting it again ends the walk;
    // an edge used once ends after one answer.
    if (current_ && coedge == edge_->firstCoedge) coedge = nullptr;
    return Answer(coedge);
}

void EdgeFaceCursor::Reset() {
    TopologyCursor::Reset();
    coedges_.Reset();
}

MirrorNode* EdgeFaceCursor::Next() {
    // Coedges of wires lie in no face: they are passed over.
    for (;;) {
        auto* coedge = static_cast<MirrorCoedge*>(coedges_.Next());
        if (!coedge) {
            Reset();
            return nullptr;
        }
        if (coedge->loop && coedge->loop->face) return Answer(coedge->loop->face);
    }
}

void LoopEdgeCursor::Reset() {
    TopologyCursor::Reset();
    coedges_.Reset();
}

// The place in the walk is held by coedges_, since an edge alone does not tell which of its
// coedges was reached. An edge the loop runs along twice is answered twice.
MirrorNode* LoopEdgeCursor::Next() {
    auto* coedge = static_cast<MirrorCoedge*>(coedges_.Next());
    if (!coedge) {
        Reset();
        return nullptr;
    }
    return Answer(coedge->edge);
}

void FaceEdgeCursor::Reset() {
    TopologyCursor::Reset();
    coedges_.Reset();
}

void FaceEdgeCursor::SetFace(MirrorFace* face) {
    // The face is handed down to the innermost loop cursor; the reset that follows drops positions
    // still pointing into the previous face.
    coedges_.loops_.face_ = face;
    Reset();
}

MirrorNode* FaceEdgeCursor::Next() {
    auto* coedge = static_cast<MirrorCoedge*>(coedges_.Next());
    if (!coedge) {
        Reset();
        return nullptr;
    }
    return Answer(coedge->edge);
}

void BodyEdgeCursor::Reset() {
    TopologyCursor::Reset();
    faces_.Reset();
    edges_.Reset();
}

MirrorNode* BodyEdgeCursor::Next() {
    MirrorNode* face = nullptr;
    bool takeFace = true;
    // While the edge cursor has a position, the face cursor still stands on the face being walked,
    // so that face is taken up again without stepping.
    if (edges_.Current()) {
        face = faces_.Current();
        takeFace = false;
    } else {
        faces_.Reset();
    }
    for (;;) {
        if (takeFace) {
            face = faces_.Next();
            if (!face) {
                Reset();
                return nullptr;
            }
            edges_.SetFace(static_cast<MirrorFace*>(face));
            takeFace = false;
        }
        auto* edge = static_cast<MirrorEdge*>(edges_.Next());
        if (!edge) {
            takeFace = true;
            continue;
        }
        // Each edge once: from the face of its first coedge, and only when it has a curve. A seam runs
        // twice through one face: it is reported at its first coedge only.
        if (!KernelEdgeHasCurve(edge->kernelEdge)) continue;
        const MirrorCoedge* first = edge->firstCoedge;
        // An edge shared by faces A and B whose first coedge lies in A is answered while A is
        // walked and passed over in B.
        if (!first || !first->loop || first->loop->face != face) continue;
        if (edges_.coedges_.Current() != first) continue;
        return Answer(edge);
    }
}

MirrorNode* EdgeVertexCursor::Next() {
    if (!edge_) return Answer(nullptr);
    if (!current_) {
        atStart_ = 1;
        return Answer(edge_->start);
    }
    // The flag decides the step, because on a closed edge start and end are the same vertex and
    // current_ could not tell them apart.
    if (atStart_) {
        atStart_ = 0;
        return Answer(edge_->end);
    }
    return Answer(nullptr);
}

void BodyVertexCursor::Reset() {
    TopologyCursor::Reset();
    edges_.Reset();
    fromStart_ = 0;
}

MirrorNode* BodyVertexCursor::Next() {
    MirrorEdge* edge = nullptr;
    bool endOfEdge = false;
    // If the last answer was an edge's start vertex, its end vertex is still to be looked at, so
    // the walk re-enters the loop at the second half of the same edge.
    if (current_ && fromStart_) {
        edge = static_cast<MirrorEdge*>(edges_.Current());
        endOfEdge = edge != nullptr;
    } else if (!current_) {
        edges_.Reset();
    }
    // A vertex is reported once: from the first edge of its edge list.
    for (;;) {
        if (!endOfEdge) {
            edge = static_cast<MirrorEdge*>(edges_.Next());
            if (!edge) {
                Reset();
                return nullptr;
            }
            MirrorVertex* start = edge->start;
            current_ = start;
            // Of all edges meeting at a vertex only the head of its list reports it: with edges
            // e1, e2, e3 in the list, the vertex comes at e1 and is skipped at the others.
            if (start && start->edges.head && start->edges.head->node == edge) {
                fromStart_ = 1;
                return start;
            }
        }
        endOfEdge = false;
        MirrorVertex* end = edge->end;
        current_ = end;
        // On a closed edge the end is the start vertex, already dealt with above, so it is not
        // answered again.
        if (end && end != edge->start && end->edges.head && end->edges.head->node == edge) {
            fromStart_ = 0;
            return end;
        }
    }
}

// Steps the cursor until it stands on the target and returns 1, or 0 when a full round does not
// meet it. The search begins after the present position, and a null target accepts whichever node
// comes next.
int CursorPosition(TopologyCursor* cursor, const MirrorNode* target) {
    const MirrorNode* first = nullptr;
    for (;;) {
        MirrorNode* node = cursor->Next();
        // A null marks the end of a round, and the second call starts again from the beginning; a
        // second null means there is nothing to walk.
        if (!node) node = cursor->Next();
        if (!node) return 0;
        if (!target || node == target) return 1;
        // The first node seen marks the full circle: standing on a in a, b, c, a search for
        // another node sees b, c, a and stops with 0 on meeting b again.
        if (!first)
            first = node;
        else if (node == first)
            return 0;
    }
}

}  // namespace drafter
