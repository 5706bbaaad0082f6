// Cursors over the topology mirror (mirror.h): small objects that step from one mirror node to the next
// of one kind. A cursor answers none once when it runs out and then starts again at its first item, so
// that an iterator can run a full cycle. The composite cursors hold their sub-cursors by value.
//
// Every step uses the mirror's stepping rules, which write traversal state into the mirror (the root's
// view flag, the shells' via-first flags); a cursor never changes anything else and never fails.
// Cursors are internal to the topology interface: the factories (topo_interface.h) make them and each
// belongs to one iterator (iterators.h).
#pragma once

#include "modelling/topology/mirror.h"

namespace drafter {

class TopologyCursor {
public:
    virtual ~TopologyCursor() = default;
    // Forgets the current item.
    virtual void Reset() { current_ = nullptr; }
    // The current item; none after Reset.
    virtual MirrorNode* Current() const { return current_; }
    // Steps and answers the new current item; none once at the end (the cursor is then reset).
    virtual MirrorNode* Next() = 0;
    // Where the cursor stands: its current item, or for cursors that step over coedges and answer their
    // edges or faces, the coedge (a seam's edge comes twice in one loop, at two coedges).
    virtual MirrorNode* Position() const { return current_; }

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block, std::size_t size);

protected:
    MirrorNode* Answer(MirrorNode* node) {
        current_ = node;
        return node;
    }
    MirrorNode* current_ = nullptr;
};

// The kinds' interfaces.
class LumpCursorBase : public TopologyCursor {};
class ShellCursorBase : public TopologyCursor {};
class FaceCursorBase : public TopologyCursor {};
class LoopCursorBase : public TopologyCursor {};
class EdgeCursorBase : public TopologyCursor {};
class VertexCursorBase : public TopologyCursor {};
class CoedgeCursorBase : public TopologyCursor {};

class LumpCursor : public LumpCursorBase {
public:
    explicit LumpCursor(TopologyMirror* root = nullptr) : root_(root) {}
    MirrorNode* Next() override;
    TopologyMirror* root_;
};

class LumpShellCursor : public ShellCursorBase {
public:
    explicit LumpShellCursor(MirrorLump* lump = nullptr) : lump_(lump) {}
    MirrorNode* Next() override;
    MirrorLump* lump_;
};

class BodyShellCursor : public ShellCursorBase {
public:
    explicit BodyShellCursor(TopologyMirror* root = nullptr) : lumps_(root) {}
    void Reset() override;
    MirrorNode* Next() override;
    LumpCursor lumps_;
    LumpShellCursor shells_;
    int firstLump_ = 1;
    int primary_ = 1;
};

class ShellFaceCursor : public FaceCursorBase {
public:
    explicit ShellFaceCursor(MirrorShell* shell = nullptr) : shell_(shell) {}
    MirrorNode* Next() override;
    MirrorShell* shell_;
};

class BodyFaceCursor : public FaceCursorBase {
public:
    explicit BodyFaceCursor(TopologyMirror* root = nullptr) : shells_(root) {}
    void Reset() override;
    MirrorNode* Next() override;
    BodyShellCursor shells_;
    ShellFaceCursor faces_;
};

class FaceLoopCursor : public LoopCursorBase {
public:
    explicit FaceLoopCursor(MirrorFace* face = nullptr) : face_(face) {}
    MirrorNode* Next() override;
    MirrorFace* face_;
};

class LoopCoedgeCursor : public CoedgeCursorBase {
public:
    explicit LoopCoedgeCursor(MirrorLoop* loop = nullptr) : loop_(loop) {}
    MirrorNode* Next() override;
    MirrorLoop* loop_;
};

class FaceCoedgeCursor : public CoedgeCursorBase {
public:
    explicit FaceCoedgeCursor(MirrorFace* face = nullptr) : loops_(face) {}
    void Reset() override;
    MirrorNode* Next() override;
    FaceLoopCursor loops_;
    LoopCoedgeCursor coedges_;
};

class EdgeCoedgeCursor : public CoedgeCursorBase {
public:
    explicit EdgeCoedgeCursor(MirrorEdge* edge = nullptr) : edge_(edge) {}
    MirrorNode* Next() override;
    MirrorEdge* edge_;
};

class EdgeFaceCursor : public FaceCursorBase {
public:
    explicit EdgeFaceCursor(MirrorEdge* edge = nullptr) : coedges_(edge) {}
    void Reset() override;
    MirrorNode* Next() override;
    MirrorNode* Position() const override { return coedges_.Current(); }
    EdgeCoedgeCursor coedges_;
};

class LoopEdgeCursor : public EdgeCursorBase {
public:
    explicit LoopEdgeCursor(MirrorLoop* loop = nullptr) : coedges_(loop) {}
    void Reset() override;
    MirrorNode* Next() override;
    MirrorNode* Position() const override { return coedges_.Current(); }
    LoopCoedgeCursor coedges_;
};

class FaceEdgeCursor : public EdgeCursorBase {
public:
    explicit FaceEdgeCursor(MirrorFace* face = nullptr) : coedges_(face) {}
    void Reset() override;
    MirrorNode* Next() override;
    MirrorNode* Position() const override { return coedges_.Current(); }
    // Points the cursor at another face (reset with its sub-cursors).
    void SetFace(MirrorFace* face);
    FaceCoedgeCursor coedges_;
};

class BodyEdgeCursor : public EdgeCursorBase {
public:
    explicit BodyEdgeCursor(TopologyMirror* root = nullptr) : faces_(root) {}
    void Reset() override;
    MirrorNode* Next() override;
    BodyFaceCursor faces_;
    FaceEdgeCursor edges_;
};

class EdgeVertexCursor : public VertexCursorBase {
public:
    explicit EdgeVertexCursor(MirrorEdge* edge = nullptr) : edge_(edge) {}
    MirrorNode* Next() override;
    MirrorEdge* edge_;
    int atStart_ = 0;
};

class BodyVertexCursor : public VertexCursorBase {
public:
    explicit BodyVertexCursor(TopologyMirror* root = nullptr) : edges_(root) {}
    void Reset() override;
    MirrorNode* Next() override;
    BodyEdgeCursor edges_;
    int fromStart_ = 0;
};

// Moves a fresh cursor onto its first item (target null) or onto target: Next, once more on none, until
// the item is target; coming round to the first item met is "not found". 1 when found, else 0.
int CursorPosition(TopologyCursor* cursor, const MirrorNode* target);

}  // namespace drafter
