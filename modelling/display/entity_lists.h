// The numbering of a body's faces, edges and vertices, the face iterator and the colour tags.
//
// Faces, edges and vertices are collected in fixed orders (topology.h holds the walk's data):
//   faces     lumps in order, shells in order, faces in shell order;
//   edges     for each face, loop and coedge (from the loop's first coedge) the coedge's edge when that
//             coedge is the edge's first coedge; then the wire edges: for each wire, a closure over its
//             coedges from the first (each coedge adds its next, previous and partner), an edge taken when
//             the coedge is its first coedge;
//   vertices  each face-loop coedge's start vertex, then each wire coedge's start and end vertex, the
//             first occurrence deciding.
// A SubentityId (kind 1 face, 2 edge, 3 vertex; a 1-based index in these orders) names one of them while
// the body is unchanged; the same orders number the curves of the display lists. Each model entity keeps an
// EntityListCache: it binds the cache to its current body before each lookup (EntityListCacheSetBody) and
// frees the lists whenever its body changes (EntityListCacheFree).
//
// A face's or edge's colour is its TagAttribute (modelling/kernel/attributes.h).
#pragma once

#include "foundation/small_array.h"
#include "modelling/kernel/kernel.h"
#include "modelling/kernel/topology.h"

namespace drafter {

// A face (kind 1), edge (2) or vertex (3) of a body by its 1-based index; kind 0 is the null id.
struct SubentityId {
    int kind = 0;
    int index = 0;
};
constexpr int kSubentityFace = 1;
constexpr int kSubentityEdge = 2;
constexpr int kSubentityVertex = 3;

// --- Collectors ----------------------------------------------------------------------------------------
// Each fills the array with kernel entities (handles owned by the body); without append the array is
// emptied first. 0, or 150 when the body or entity is missing.

int BodyFaces(KernelBody* body, PtrArray* out, int append);
int BodyFaceEdges(KernelBody* body, PtrArray* out, int append);
int BodyWireEdges(KernelBody* body, PtrArray* out, int append);
// The face edges followed by the wire edges.
int BodyEdges(KernelBody* body, PtrArray* out, int append);
int BodyVertices(KernelBody* body, PtrArray* out, int append);
// The face of each coedge of the edge's partner ring, from its first coedge (a face met twice is listed
// twice).
int EdgeFaces(KernelEntity* edge, PtrArray* out, int append);
// The edges with a curve of the loop of face that holds a coedge of edge, each once. 0 when face or edge
// is missing; 150 when no coedge of edge lies on face.
int FaceLoopEdgesAt(KernelEntity* face, KernelEntity* edge, PtrArray* out, int append);
// The edges with a curve of every loop of the face, each once; 0 when face is missing.
int FaceEdges(KernelEntity* face, PtrArray* out, int append);

// --- Face iterator -------------------------------------------------------------------------------------

struct BodyFaceIterator {
    KernelBody* body = nullptr;
    KernelEntity* face = nullptr;
    int counter = -1;  // -1 before the first face
};
void BodyFaceIteratorInit(BodyFaceIterator* iterator, KernelBody* body);
// The faces in the face order, then null (and the iterator starts again). Without a body: a diagnostic
// line on the standard output and null.
KernelEntity* BodyFaceIteratorNext(BodyFaceIterator* iterator);

// --- Entity list cache ---------------------------------------------------------------------------------

struct EntityListCache {
    KernelBody* body = nullptr;
    KernelEntityList* vertexList = nullptr;
    KernelEntityList* edgeList = nullptr;
    KernelEntityList* faceList = nullptr;
    int vertexCount = 0, edgeCount = 0, faceCount = 0;
    int vertexCursor = 0, edgeCursor = 0, faceCursor = 0;
};

// Stores the body, everything else zero.
void EntityListCacheInit(EntityListCache* cache, KernelBody* body);
// Destroys the three lists and zeroes everything but the body.
void EntityListCacheFree(EntityListCache* cache);
// A different body frees the lists and is stored; the same body keeps them.
void EntityListCacheSetBody(EntityListCache* cache, KernelBody* body);
// The kernel entity of an id; null without a body, for the null id, another kind or an index out of range.
KernelEntity* EntityListCacheEntityOf(EntityListCache* cache, const SubentityId& id);
// The id of a face, edge or vertex of the body; the null id for anything else.
SubentityId EntityListCacheIdOf(EntityListCache* cache, KernelEntity* entity);
// (kind, 1), (kind, 2), ... (kind, count), then the null id once, then again from 1. The null id without a
// body or for another kind.
SubentityId EntityListCacheNextId(EntityListCache* cache, int kind);
// Sets the cursor of kind 1, 2 or 3 to the start. 0, or 150 without a body or for another kind.
int EntityListCacheResetCursor(EntityListCache* cache, int kind);

// --- Colour tags ---------------------------------------------------------------------------------------

// A face or edge without a tag gets one of value; one with a tag takes value when overwrite is set. A body:
// every face (face order), then every edge (edge order). 0, or 150 for a missing entity or another kind.
int SubentityTagsSet(KernelEntity* entity, int value, int overwrite);
// 150 for a missing entity; 0 without change when value equals current; else SubentityTagsSet(entity,
// value, 0).
int SubentityTagsApply(KernelEntity* entity, int value, int current);
// Removes the tag of a face or edge, or of every face and edge of a body. 0, or 150 as above.
int SubentityTagsRemove(KernelEntity* entity);
// 1 when the face or edge, or any face or edge of the body, carries a tag.
int SubentityTagsAny(KernelEntity* entity);
// The tag's value into out; 150 (out unchanged) when the entity is missing or carries none.
int SubentityTagValue(KernelEntity* entity, int* out);

}  // namespace drafter
