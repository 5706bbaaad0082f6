// Edge lists of solids and their blends.
#include "modelling/entities/edge_lists.h"

#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "display/entity_redraw.h"
#include "commands/common/entity_prep.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"
#include "modelling/entities/current_geometry.h"
#include "modelling/entities/model_solid.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/edge_blend.h"
#include "modelling/kernel/geometry_kinds.h"

namespace drafter {

namespace {

// One value for the whole program, reached through EdgeListValue and EdgeListValueSet; it stays
// set from one command to the next until somebody overwrites it.
double g_edgeListValue = 0.0;

ModelEntity* SolidModel(ApiSolid* solid) {
    return solid ? ModelEntityOf(solid) : nullptr;
}

// Compares addresses, so an item counts as present when the very same pointer is stored, not an
// equal one.
bool InList(const PtrArray* list, void* item) {
    for (int i = 0; i < list->count; ++i)
        if (list->items[i] == item) return true;
    return false;
}

}  // namespace

// Edges and faces share one signed number space: edge 4 is 4, face 4 is -4 (see FaceIndexOf), and
// 0 means no such sub-entity. Pick results and index lists rely on the sign to tell the two apart.
int EdgeIndexOf(ApiSolid* solid, KernelEntity* entity) {
    ModelEntity* m = SolidModel(solid);
    if (!m || !entity) return 0;
    SubentityId id;
    m->SubentityOf(&id, entity);
    return id.kind == kSubentityEdge ? id.index : 0;
}

int FaceIndexOf(ApiSolid* solid, KernelEntity* entity) {
    ModelEntity* m = SolidModel(solid);
    if (!m || !entity) return 0;
    SubentityId id;
    m->SubentityOf(&id, entity);
    return id.kind == kSubentityFace ? -id.index : 0;
}

// A negative index names a face, so it gives null here rather than the edge of the same number.
KernelEntity* EdgeOfIndex(ApiSolid* solid, int index) {
    ModelEntity* m = SolidModel(solid);
    if (!m || index <= 0) return nullptr;
    return m->KernelEntityOf(SubentityId{kSubentityEdge, index});
}

// Takes both signs: -4, as FaceIndexOf gives it, and 4 lead to the same face.
KernelEntity* FaceOfIndex(ApiSolid* solid, int index) {
    ModelEntity* m = SolidModel(solid);
    if (!m || index == 0) return nullptr;
    return m->KernelEntityOf(SubentityId{kSubentityFace, index < 0 ? -index : index});
}

// Entities that are not edges of the solid have index 0 and are skipped, so out can be shorter
// than entities and positions need not match. Results are appended; what out already holds stays.
void EdgeIndicesOf(ApiSolid* solid, const PtrArray* entities, PtrArray* out) {
    for (int i = 0; i < entities->count; ++i)
        if (const int index = EdgeIndexOf(solid, static_cast<KernelEntity*>(entities->items[i])))
            PtrArrayPush(out, IndexItemOf(index));
}

// The chain is gathered in a local array first, so a failed query leaves out untouched.
int EdgeRelatedList(KernelEntity* entity, PtrArray* out) {
    PtrArray related;
    if (KernelEdgeTangentChain(entity, &related) != kModelOk) return kModelFailed;
    PtrArrayCopy(out, &related);
    return kModelOk;
}

// Goes from index to kernel edge, to its tangent chain, and back to indices, which are merged into
// list. With list {3} and a chain of edges 3, 5 and 7 the list becomes {3, 5, 7}. On failure the
// list is unchanged.
int EdgeChainSelect(ApiSolid* solid, int edgeIndex, PtrArray* list) {
    PtrArray chain;
    if (EdgeRelatedList(EdgeOfIndex(solid, edgeIndex), &chain) != kModelOk) return kModelFailed;
    PtrArray indices;
    EdgeIndicesOf(solid, &chain, &indices);
    for (int i = 0; i < indices.count; ++i) (void)PtrArrayAddUnique(list, indices.items[i]);
    return kModelOk;
}

// Same merge as EdgeChainSelect, but for the edges of the face's loop at the given edge; faceIndex
// may have either sign.
int FaceLoopSelect(ApiSolid* solid, int faceIndex, int edgeIndex, PtrArray* list) {
    PtrArray loop;
    if (FaceLoopEdgesAt(FaceOfIndex(solid, faceIndex), EdgeOfIndex(solid, edgeIndex), &loop, 0) != kModelOk)
        return kModelFailed;
    PtrArray indices;
    EdgeIndicesOf(solid, &loop, &indices);
    for (int i = 0; i < indices.count; ++i) (void)PtrArrayAddUnique(list, indices.items[i]);
    return kModelOk;
}

// The list holds kernel edges here, not indices. It is complete when the chain of every member
// lies wholly inside it; an empty list passes. The first missing edge ends the check, so the
// message appears once.
int EdgeListComplete(const PtrArray* list) {
    for (int i = 0; i < list->count; ++i) {
        PtrArray related;
        // A chain that cannot be read also counts as incomplete, but without the message.
        if (EdgeRelatedList(static_cast<KernelEntity*>(list->items[i]), &related) != kModelOk) return 0;
        for (int k = 0; k < related.count; ++k) {
            if (InList(list, related.items[k])) continue;
            MessagePrint(MsgTextOr(kEdgeListMessageGroup, kEdgeListIncomplete,
                                   "The selection lacks edges that belong to the same chain.\n"));
            return 0;
        }
    }
    return 1;
}

int EdgeListBlend(const PtrArray* list, double size, double first, double second, KernelBody** out) {
    *out = nullptr;
    (void)first;
    (void)second;
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(size > 0.0)) return kModelFailed;
    // Success with *out still null: callers must test the body, not just the status.
    if (list->count == 0) return kModelOk;
    return KernelEdgeFillet(*list, size, out);
}

// Widens the list to the union of its tangent chains before blending; edges shared by several
// chains go in once. An edge whose chain cannot be read adds nothing, and the others still count.
int EdgeListBlendRelated(const PtrArray* list, double size, KernelBody** out) {
    *out = nullptr;
    PtrArray all;
    for (int i = 0; i < list->count; ++i) {
        PtrArray related;
        if (EdgeRelatedList(static_cast<KernelEntity*>(list->items[i]), &related) != kModelOk) continue;
        for (int k = 0; k < related.count; ++k) (void)PtrArrayAddUnique(&all, related.items[k]);
    }
    // Answers before EdgeListBlend checks the size, so having nothing to blend is a success
    // whatever the size.
    if (all.count == 0) return kModelOk;
    return EdgeListBlend(&all, size, kEdgeBlendDefaultFirst, kEdgeBlendDefaultSecond, out);
}

// With distances 2 and 5, a reversed edge gets first 5 and second 2; otherwise they stay 2 and 5.
void EdgeChamferDistances(int reversed, double d1, double d2, double* first, double* second) {
    *first = reversed ? d2 : d1;
    *second = reversed ? d1 : d2;
}

// The direction of the first edge on the base face decides the order of the two distances for the
// whole list.
int EdgeListChamfer(const PtrArray* list, KernelEntity* baseFace, double d1, double d2, KernelBody** out) {
    *out = nullptr;
    // Unlike in EdgeListBlend an empty list is a failure, because the first edge is needed to find
    // the direction.
    if (list->count == 0 || !list->items[0] || !baseFace) return kModelFailed;
    int reversed = 0;
    if (KernelEdgeReversedOnFace(static_cast<KernelEntity*>(list->items[0]), baseFace, &reversed) != kModelOk)
        return kModelFailed;
    double a = 0, b = 0;
    EdgeChamferDistances(reversed, d1, d2, &a, &b);
    return KernelEdgeChamfer(*list, baseFace, a, b, out);
}

double EdgeListValue() {
    return g_edgeListValue;
}
void EdgeListValueSet(double value) {
    g_edgeListValue = value;
}

// ---- List operations ---------------------------------------------------------------------------------------

int EdgeListApply(const PtrArray* list, const PtrArray* others, const EdgeListOperation& op) {
    // Runs op once on the whole list, then checks the others. If op failed or one of the others is
    // refused, the work is repeated edge by edge through EdgeListFallback. An empty list succeeds
    // without a look at the others.
    if (!list || list->count == 0) return kModelOk;
    // The busy bracket encloses just this one call; it is closed before messages are printed and
    // before the fallback runs.
    KernelBusyBegin(1);
    const int status = op(list);
    KernelBusyEnd();
    bool failed = status != kModelOk;
    PtrArray fallback;
    if (failed)
        for (int i = 0; i < list->count; ++i) PtrArrayPush(&fallback, list->items[i]);
    for (int i = 0; others && i < others->count; ++i) {
        auto* entity = static_cast<KernelEntity*>(others->items[i]);
        // The kind is tested before the curve, so KernelEdgeHasCurve is asked about edges alone.
        if (!entity || KernelEntityKindOf(entity) != kKernelKindEdge || !KernelEdgeHasCurve(entity)) {
            MessagePrint(MsgTextOr(kEdgeListMessageGroup, kEdgeListRefused,
                                   "An entity cannot be changed by the operation.\n"));
            // Guarded by failed so that the list enters the fallback a single time, even when op
            // had already failed or several entities are refused.
            if (!failed)
                for (int k = 0; k < list->count; ++k) PtrArrayPush(&fallback, list->items[k]);
            failed = true;
            continue;
        }
        if (failed) IgnoreResult(PtrArrayAddUnique(&fallback, entity));
    }
    if (!failed) return kModelOk;
    // The fallback's own result is dropped: the caller hears of a failure even when each single
    // edge then succeeded.
    IgnoreResult(EdgeListFallback(&fallback, op));
    return kModelFailed;
}

// Applies op to the edges one at a time, chains included. For a list {A, B} whose chains are both
// A, B, C, op runs three times, not six.
int EdgeListFallback(const PtrArray* list, const EdgeListOperation& op) {
    if (!list || list->count == 0) return kModelOk;
    PtrArray all;
    for (int i = 0; i < list->count; ++i) {
        // The edge goes in before its chain is read, so it is still tried when the chain query
        // fails.
        IgnoreResult(PtrArrayAddUnique(&all, list->items[i]));
        PtrArray related;
        if (EdgeRelatedList(static_cast<KernelEntity*>(list->items[i]), &related) == kModelOk)
            for (int k = 0; k < related.count; ++k) IgnoreResult(PtrArrayAddUnique(&all, related.items[k]));
    }
    int answer = kModelOk;
    for (int i = 0; i < all.count; ++i) {
        PtrArray one;
        PtrArrayPush(&one, all.items[i]);
        // A failure is remembered but does not stop the loop; edges after it still get their turn.
        if (op(&one) != kModelOk) answer = kModelFailed;
    }
    return answer;
}

// ---- Highlights and picks ----------------------------------------------------------------------------------

namespace {

ObjectId IdOf(ApiSolid* solid) {
    ObjectId id = kNullObjectId;
    if (solid) DbObjectGetId(solid, &id);
    return id;
}

// The handle slot of a list highlighted nowhere (no viewport): a list drops trailing null items, so a null
// handle would not keep the first place.
char g_noHandle;

// Slot 0 of a highlight list holds the display handle and the indices start at slot 1. Null means
// that nothing was drawn for the list.
ViewportSetNode* HandleOf(const PtrArray* list) {
    if (!list || list->count == 0 || list->items[0] == &g_noHandle) return nullptr;
    return static_cast<ViewportSetNode*>(list->items[0]);
}

const char* PickText(int item, const char* fallback) {
    return MsgTextOr(kEdgePickMessageGroup, item, fallback);
}

}  // namespace

// Returns the slot of the index in the list, or 0 without a list. From an empty list, index 7
// gives {handle, 7} and answer 1; -3 next gives {handle, 7, -3} and answer 2. An index already
// listed is not drawn again.
int SubentityHighlight(ApiSolid* solid, int index, PtrArray* list) {
    for (int i = 1; list && i < list->count; ++i)
        if (IndexItem(list, i) == index) return i;
    // A solid outside a drawing is drawn nowhere: its list is kept all the same.
    const ObjectId id = IdOf(solid);
    ViewportSetNode* handle = id != kNullObjectId ? EntityHighlightAt(id, index, index) : nullptr;
    if (!list) return 0;
    // Only the handle of the first highlight is stored; SubentityUnhighlight uses it for every
    // index of the list.
    if (list->count == 0) PtrArrayPush(list, handle ? static_cast<void*>(handle) : &g_noHandle);
    PtrArrayPush(list, IndexItemOf(index));
    return list->count - 1;
}

// Takes the highlight off the display but leaves the index in the list. A caller that wants to
// show the same index again through SubentityHighlight must first cut it out, since a listed index
// is taken as shown.
void SubentityUnhighlight(ApiSolid* solid, int index, PtrArray* list) {
    const ObjectId id = IdOf(solid);
    if (!list || !HandleOf(list) || id == kNullObjectId) return;
    EntityUnhighlightAt(id, HandleOf(list), index, index);
}

// Draws the listed indices again without changing the list; slot 0 is skipped because it is the
// handle.
int IndexListHighlight(ApiSolid* solid, PtrArray* list, int flag) {
    if (!flag || !list) return 0;
    const ObjectId id = IdOf(solid);
    if (id == kNullObjectId) return 0;
    for (int i = 1; i < list->count; ++i) {
        const int index = IndexItem(list, i);
        IgnoreResult(EntityHighlightAt(id, index, index));
    }
    return 0;
}

int IndexListUnhighlight(ApiSolid* solid, PtrArray* list, int flag) {
    if (!flag || !list) return 0;
    for (int i = 1; i < list->count; ++i) SubentityUnhighlight(solid, IndexItem(list, i), list);
    return 0;
}

// Tries edge indices from 1 upward until the model has none, so it relies on the numbering having
// no gaps. There is no distance limit: any edge that can be measured may win. 0 means no model or
// no such edge.
int EdgeNearestAlongView(ModelEntity* model, const Point3& pick, const Vector3& toViewer) {
    int best = 0;
    double bestDistance = 0, bestDepth = 0;
    for (int i = 1; model; ++i) {
        KernelEntity* edge = model->KernelEntityOf(SubentityId{kSubentityEdge, i});
        if (!edge) break;
        double d = 0, depth = 0;
        if (KernelEdgeNearLine(edge, pick, toViewer, &d, &depth) != kModelOk) continue;
        constexpr double kTie = 1e-9;
        // The first measured edge is taken regardless, as bestDistance still holds 0. After that a
        // smaller distance wins, and within 1e-9 the larger depth does: at distance 0.5, depth 7
        // beats depth 2.
        if (!best || d < bestDistance - kTie || (d <= bestDistance + kTie && depth > bestDepth)) {
            best = i;
            bestDistance = d;
            bestDepth = depth;
        }
    }
    return best;
}

// Finds edges only, so the answer is 0 or a positive index. It is a plain number and stays usable
// after the object is closed here.
int ModelSubentityAtPick(ObjectId entity, const Point3* pick, std::uint32_t kinds) {
    if (!(kinds & kEdgePickKinds) || !pick) return 0;
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, entity, kOpenForRead, 0) != 0 || !object) return 0;
    Point3 world;
    // The pick lies in the user's plane, while the edges are measured in world coordinates.
    PointUcsPlaneToWorld(pick, &world);
    const int best = EdgeNearestAlongView(ModelEntityOf(object), world, ViewTowardViewer());
    IgnoreResult(ObjectClose(object));
    return best;
}

// Returns a positive edge index, a negative face index or 0. The solid is handed out still open
// through solidOut, and that happens before the sub-entity is checked, so 0 can come with
// *solidOut set. A given pick replaces the interactive one.
int PickSubentity(const char* prompt, const char* pickOption, ApiSolid** solidOut, ObjectId* idOut, int flag,
                  const PickRecord* pick, PtrArray* highlights) {
    PickRecord record{};
    if (pick) {
        if (prompt) MessagePrint(prompt);
        record = *pick;
    } else {
        const int kind = PickEntityCore(prompt, nullptr, 1, pickOption, 0);
        // The sub-entity is resolved before the pick query is released, and the release runs
        // whether or not something was picked.
        const int found = kind != 0 ? ResolvePickSubentity(&record, kEdgePickKinds) : 0;
        PickQueryRelease();
        if (found == 0 || record.entity == kNullObjectId) return 0;
    }
    if (idOut) *idOut = record.entity;
    ApiSolid* held = solidOut ? *solidOut : nullptr;
    ApiSolid* solid = nullptr;
    // A solid the caller already holds is matched by id and reused instead of being opened a
    // second time.
    if (held && IdOf(held) == record.entity) {
        solid = held;
    } else {
        ApiObject* object = nullptr;
        // Open for reading: its sub-entities are highlighted through the display, which reads it too.
        if (OpenObjectOfKind(&object, record.entity, kOpenForRead, 0) != 0 || !object) return 0;
        if (!ModelSolidOf(object)) {
            MessagePrint(PickText(kEdgePickNotSolid, "The object is not a solid.\n"));
            IgnoreResult(ObjectClose(object));
            return 0;
        }
        solid = static_cast<ApiSolid*>(object);
        if (held) {
            // Another solid than the one held: the caller works on one solid at a time.
            IgnoreResult(ObjectClose(object));
            return 0;
        }
    }
    if (solidOut) *solidOut = solid;
    // Faces are passed on without a lookup or a highlight; PickFaceByEdge checks the face itself.
    if (record.subEntity < 0) return record.subEntity;
    if (record.subEntity > 0 && EdgeOfIndex(solid, record.subEntity)) {
        if (flag && highlights) IgnoreResult(SubentityHighlight(solid, record.subEntity, highlights));
        return record.subEntity;
    }
    return 0;
}

// A picked face is taken at once. A picked edge must lie on exactly two faces, between which the
// user switches before accepting one. The answer is the negative face index, with the face's edge
// indices appended to edgesOut; 0 leaves edgesOut and highlights untouched.
int PickFaceByEdge(const char* prompt, const char* pickOption, ApiSolid** solidOut, PtrArray* edgesOut, int flag,
                   const PickRecord* pick, PtrArray* highlights) {
    // No highlight list is passed, since the edges of the chosen face are to be shown rather than
    // the picked edge.
    const int picked = PickSubentity(prompt, pickOption, solidOut, nullptr, 0, pick, nullptr);
    if (picked == 0 || !solidOut || !*solidOut) return 0;
    ApiSolid* solid = *solidOut;
    // The edge indices of a face.
    auto edgesOf = [&](int face, PtrArray* out) {
        PtrArray edges;
        if (FaceEdges(FaceOfIndex(solid, face), &edges, 0) != kModelOk) return false;
        EdgeIndicesOf(solid, &edges, out);
        return true;
    };
    PtrArray shown;
    // Switching off leaves the indices in shown, so the caller of show has to trim it before
    // showing again.
    auto show = [&](const PtrArray& indices, int on) {
        if (!flag) return;
        for (int i = 0; i < indices.count; ++i) {
            if (on)
                IgnoreResult(SubentityHighlight(solid, IndexItem(&indices, i), &shown));
            else
                SubentityUnhighlight(solid, IndexItem(&indices, i), &shown);
        }
    };
    if (picked < 0) {
        PtrArray indices;
        if (!FaceOfIndex(solid, picked) || !edgesOf(picked, &indices)) return 0;
        show(indices, 1);
        for (int i = 0; i < indices.count; ++i) PtrArrayPush(edgesOut, indices.items[i]);
        // Slot 0 of shown, the handle, is copied too, so highlights should arrive empty for the
        // handle to land in its first slot.
        if (highlights)
            for (int i = 0; i < shown.count; ++i) PtrArrayPush(highlights, shown.items[i]);
        return picked;
    }
    PtrArray faces;
    if (EdgeFaces(EdgeOfIndex(solid, picked), &faces, 0) != kModelOk) {
        MessagePrint(PickText(kEdgePickNoFaces, "The faces of the edge cannot be found.\n"));
        return 0;
    }
    if (faces.count >= 3) {
        MessagePrint(PickText(kEdgePickManyFaces, "The edge lies on more than two faces.\n"));
        return 0;
    }
    // With fewer than two faces there is no choice to offer, and the pick ends without a message.
    if (faces.count < 2) return 0;
    const int face[2] = {FaceIndexOf(solid, static_cast<KernelEntity*>(faces.items[0])),
                         FaceIndexOf(solid, static_cast<KernelEntity*>(faces.items[1]))};
    PtrArray edges[2];
    if (!edgesOf(face[0], &edges[0]) || !edgesOf(face[1], &edges[1])) return 0;
    int at = 0;
    for (;;) {
        MessagePrint(PickText(kEdgePickFacePrompt, "Base surface selection...\n"));
        show(edges[at], 1);
        InputRequest request{};
        request.flags = kEdgePickFaceInputFlags | kInputCallerPrompt;
        request.keywords = PickText(kEdgePickFaceKeywords, "Next OK");
        request.prompt = PromptTextFormat(PickText(10, "Enter surface selection option [Next/OK] <OK>"), nullptr);
        int got = InputGetOption(&request);
        if (got == kInputEmpty) got = 2;  // the prompt's default accepts
        // Answers count the keywords from 1: 1 is Next, 2 is OK.
        if (got == 1) {
            show(edges[at], 0);
            // Keeps just the handle. The two faces share the picked edge, and SubentityHighlight
            // would skip it as already listed: {handle, 1, 2, 3} must shrink to {handle} before
            // edges 3, 5 and 6 are shown.
            shown.count = shown.count > 0 ? 1 : 0;
            at = 1 - at;
            continue;
        }
        // Any other answer cancels: the current highlight is removed, but *solidOut stays set for
        // the caller.
        if (got != 2) {
            show(edges[at], 0);
            return 0;
        }
        break;
    }
    for (int i = 0; i < edges[at].count; ++i) PtrArrayPush(edgesOut, edges[at].items[i]);
    if (highlights)
        for (int i = 0; i < shown.count; ++i) PtrArrayPush(highlights, shown.items[i]);
    return face[at];
}

}  // namespace drafter
