// Edge lists of solids: edges and faces named by signed indices (an edge by its positive SubentityId index,
// a face by its negated one), the edges the kernel relates to an edge, and the blends (rounds and chamfers)
// of a list of edges. Messages: group 609 picking, 621 edge lists.
//
//     PtrArray edges;                                    // kernel edges of the solid's body
//     PtrArrayPush(&edges, EdgeOfIndex(solid, 3));
//     KernelBody* made = nullptr;
//     if (EdgeListBlend(&edges, 0.5, 0, 0, &made) == 0 && made) ApiSolidAttachBody(solid, made);
#pragma once

#include "foundation/small_array.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

class ApiSolid;

constexpr int kEdgePickMessageGroup = 609;
constexpr int kEdgeListMessageGroup = 621;
// (609, 1) not a solid, (609, 2) the face keywords, (609, 3) the face prompt, (609, 4) the faces of an edge
// not found, (609, 5) an edge of three faces or more; (621, 1) an entity the list operation refused,
// (621, 2) a list without all its related edges.
constexpr int kEdgePickNotSolid = 1;
constexpr int kEdgePickFaceKeywords = 2;
constexpr int kEdgePickFacePrompt = 3;
constexpr int kEdgePickNoFaces = 4;
constexpr int kEdgePickManyFaces = 5;
constexpr int kEdgeListRefused = 1;
constexpr int kEdgeListIncomplete = 2;
// The sub-entity pick: kind mask (edges) and resolve flags; the face choice's input flags.
constexpr int kEdgePickKinds = 2;
constexpr int kEdgePickFlags = 416;
constexpr int kEdgePickFaceInputFlags = 12;
// The blend's own constant and the two reals EdgeListBlendRelated passes (the kernel's blend takes a
// constant radius: they ride along unused).
constexpr double kEdgeBlendConstant = 0.0;
constexpr double kEdgeBlendDefaultFirst = 0.0;
constexpr double kEdgeBlendDefaultSecond = 0.0;

// ---- Indices ---------------------------------------------------------------------------------------------

// The entity's edge index (positive), or 0 when it is not an edge of the solid.
int EdgeIndexOf(ApiSolid* solid, KernelEntity* entity);
// The entity's face index (negative), or 0 when it is not a face of the solid.
int FaceIndexOf(ApiSolid* solid, KernelEntity* entity);
// The kernel edge of a positive index, or null.
KernelEntity* EdgeOfIndex(ApiSolid* solid, int index);
// The kernel face of an index (used negative: -3 and 3 both name face 3), or null.
KernelEntity* FaceOfIndex(ApiSolid* solid, int index);
// Appends the edge index of each entity of the list that is an edge of the solid (as an int in the
// pointer-sized item).
void EdgeIndicesOf(ApiSolid* solid, const PtrArray* entities, PtrArray* out);
// An index list's item and its making.
inline int IndexItem(const PtrArray* list, int i) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(list->items[i]));
}
inline void* IndexItemOf(int index) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(index));
}

// ---- Related edges -----------------------------------------------------------------------------------------

// The edges related to the entity (its tangent chain), copied into out. 0 or 150.
int EdgeRelatedList(KernelEntity* entity, PtrArray* out);
// The edges of a tangent chain from an edge index of the solid, as indices appended to list (each once).
int EdgeChainSelect(ApiSolid* solid, int edgeIndex, PtrArray* list);
// The edges of the solid's face loop that holds the edge, as indices appended to list (each once).
int FaceLoopSelect(ApiSolid* solid, int faceIndex, int edgeIndex, PtrArray* list);
// 1 when every edge related to an entity of the list is itself in the list; else (621, 2) and 0 (0 also
// when a query fails). An empty list: 1.
int EdgeListComplete(const PtrArray* list);

// ---- Blends ------------------------------------------------------------------------------------------------

// Rounds the listed edges by size: 150 for a size not above 0 (before the kernel), 0 for an empty list
// (*out null); else the kernel's fillet, 0 with *out the new body, or 150.
int EdgeListBlend(const PtrArray* list, double size, double first, double second, KernelBody** out);
// The list with the edges related to it, rounded by size; 0 with *out null when it relates to nothing.
int EdgeListBlendRelated(const PtrArray* list, double size, KernelBody** out);
// Chamfers the listed edges, d1 along baseFace: an empty list or no face 150; the distances swapped when
// the base face's coedge of the first edge runs against the edge; 150 when no coedge of it lies on the face.
int EdgeListChamfer(const PtrArray* list, KernelEntity* baseFace, double d1, double d2, KernelBody** out);
// The distances as the kernel takes them: swapped when reversed.
void EdgeChamferDistances(int reversed, double d1, double d2, double* first, double* second);

// The module's real kept for the commands.
double EdgeListValue();
void EdgeListValueSet(double value);

}  // namespace drafter
