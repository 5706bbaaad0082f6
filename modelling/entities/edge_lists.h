// Edge lists of solids: edges and faces named by signed indices (an edge by its positive SubentityId index,
// a face by its negated one), the edges the kernel relates to an edge, and the blends (rounds and chamfers)
// of a list of edges. Messages: group 609 picking, 621 edge lists.
//
//     PtrArray edges;                                    // kernel edges of the solid's body
//     PtrArrayPush(&edges, EdgeOfIndex(solid, 3));
//     KernelBody* made = nullptr;
//     if (EdgeListBlend(&edges, 0.5, 0, 0, &made) == 0 && made) ApiSolidAttachBody(solid, made);
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/object_id.h"
#include "foundation/small_array.h"
#include "geometry/point_vector.h"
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

// ---- Highlights and picks ----------------------------------------------------------------------------------

// A highlight list holds the highlight handle as its first item, then the highlighted indices.
// Highlights the sub-entity of the index on the solid's entity; the list receives the handle when it is empty
// and the index when it lacks it → the index's position in the list (1 the first index).
int SubentityHighlight(ApiSolid* solid, int index, PtrArray* list);
// Takes the sub-entity's highlight off through the list's handle (nothing without one).
void SubentityUnhighlight(ApiSolid* solid, int index, PtrArray* list);
// Every index of a highlight list highlighted again, or unhighlighted (flag 0: nothing). → 0.
int IndexListHighlight(ApiSolid* solid, PtrArray* list, int flag);
int IndexListUnhighlight(ApiSolid* solid, PtrArray* list, int flag);

// Picks an edge of a solid: the given pick (its prompt printed) or one read with the prompt and the keywords
// of pickOption (PickAnswerGet then tells a keyword, an empty answer or a cancel). *solidOut is the solid
// opened for read (the caller upgrades the open to change it; a solid the caller already holds in *solidOut
// is taken as it stands when picked again),
// *idOut the picked entity; not a solid prints (609, 1). → the edge's index (highlighted into highlights when
// flag is set), a face's negative index, or 0.
struct PickRecord;
int PickSubentity(const char* prompt, const char* pickOption, ApiSolid** solidOut, ObjectId* idOut, int flag,
                  const PickRecord* pick, PtrArray* highlights = nullptr);
// Picks a face of a solid through one of its edges: the two faces of the picked edge offered in turn ((609, 3)
// and the keywords (609, 2): the first switches to the other face, the second accepts). A face picked directly
// is taken as it stands. *edgesOut receives the chosen face's edge indices. → the face's negative index, or 0
// ((609, 4) without faces, (609, 5) with three or more; an edge on fewer than two: 0).
int PickFaceByEdge(const char* prompt, const char* pickOption, ApiSolid** solidOut, PtrArray* edgesOut, int flag,
                   const PickRecord* pick, PtrArray* highlights = nullptr);
// The edge of a model entity nearest the line through the pick (world) along toViewer, the one nearest the
// viewer among equals: its index, or 0 without edges.
class ModelEntity;
int EdgeNearestAlongView(ModelEntity* model, const Point3& pick, const Vector3& toViewer);
// The sub-entity of the kinds (2: edges) of a solid, region or body nearest the pick (UCS-plane point) along
// the view → its index, or 0 (the pick resolve's hook).
int ModelSubentityAtPick(ObjectId entity, const Point3* pick, std::uint32_t kinds);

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

// ---- List operations ---------------------------------------------------------------------------------------

// A kernel operation on a list of kernel entities (a round, a chamfer): 0, or 150 when it failed.
using EdgeListOperation = std::function<int(const PtrArray* list)>;
// Runs op once on the whole list (an empty list: 0) inside a busy period. Each entity of others must be a kernel
// edge with a curve: one that is not prints (621, 1). When op failed or an entity of others was refused, the
// list and the others that passed go to EdgeListFallback, and the answer is 150; otherwise 0.
int EdgeListApply(const PtrArray* list, const PtrArray* others, const EdgeListOperation& op);
// The list with the edges related to it (each once) run through op edge by edge: 0 when every edge passed (an
// empty list too), else 150.
int EdgeListFallback(const PtrArray* list, const EdgeListOperation& op);

// The module's real kept for the commands.
double EdgeListValue();
void EdgeListValueSet(double value);

}  // namespace drafter
