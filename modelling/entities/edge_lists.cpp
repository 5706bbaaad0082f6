// Edge lists of solids and their blends.
#include "modelling/entities/edge_lists.h"

#include "database/api/api_model_entities.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/edge_blend.h"

namespace drafter {

namespace {

double g_edgeListValue = 0.0;

ModelEntity* SolidModel(ApiSolid* solid) {
    return solid ? ModelEntityOf(solid) : nullptr;
}

bool InList(const PtrArray* list, void* item) {
    for (int i = 0; i < list->count; ++i)
        if (list->items[i] == item) return true;
    return false;
}

}  // namespace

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

KernelEntity* EdgeOfIndex(ApiSolid* solid, int index) {
    ModelEntity* m = SolidModel(solid);
    if (!m || index <= 0) return nullptr;
    return m->KernelEntityOf(SubentityId{kSubentityEdge, index});
}

KernelEntity* FaceOfIndex(ApiSolid* solid, int index) {
    ModelEntity* m = SolidModel(solid);
    if (!m || index == 0) return nullptr;
    return m->KernelEntityOf(SubentityId{kSubentityFace, index < 0 ? -index : index});
}

void EdgeIndicesOf(ApiSolid* solid, const PtrArray* entities, PtrArray* out) {
    for (int i = 0; i < entities->count; ++i)
        if (const int index = EdgeIndexOf(solid, static_cast<KernelEntity*>(entities->items[i])))
            PtrArrayPush(out, IndexItemOf(index));
}

int EdgeRelatedList(KernelEntity* entity, PtrArray* out) {
    PtrArray related;
    if (KernelEdgeTangentChain(entity, &related) != kModelOk) return kModelFailed;
    PtrArrayCopy(out, &related);
    return kModelOk;
}

int EdgeChainSelect(ApiSolid* solid, int edgeIndex, PtrArray* list) {
    PtrArray chain;
    if (EdgeRelatedList(EdgeOfIndex(solid, edgeIndex), &chain) != kModelOk) return kModelFailed;
    PtrArray indices;
    EdgeIndicesOf(solid, &chain, &indices);
    for (int i = 0; i < indices.count; ++i) (void)PtrArrayAddUnique(list, indices.items[i]);
    return kModelOk;
}

int FaceLoopSelect(ApiSolid* solid, int faceIndex, int edgeIndex, PtrArray* list) {
    PtrArray loop;
    if (FaceLoopEdgesAt(FaceOfIndex(solid, faceIndex), EdgeOfIndex(solid, edgeIndex), &loop, 0) != kModelOk)
        return kModelFailed;
    PtrArray indices;
    EdgeIndicesOf(solid, &loop, &indices);
    for (int i = 0; i < indices.count; ++i) (void)PtrArrayAddUnique(list, indices.items[i]);
    return kModelOk;
}

int EdgeListComplete(const PtrArray* list) {
    for (int i = 0; i < list->count; ++i) {
        PtrArray related;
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
    if (!(size > 0.0)) return kModelFailed;
    if (list->count == 0) return kModelOk;
    return KernelEdgeFillet(*list, size, out);
}

int EdgeListBlendRelated(const PtrArray* list, double size, KernelBody** out) {
    *out = nullptr;
    PtrArray all;
    for (int i = 0; i < list->count; ++i) {
        PtrArray related;
        if (EdgeRelatedList(static_cast<KernelEntity*>(list->items[i]), &related) != kModelOk) continue;
        for (int k = 0; k < related.count; ++k) (void)PtrArrayAddUnique(&all, related.items[k]);
    }
    if (all.count == 0) return kModelOk;
    return EdgeListBlend(&all, size, kEdgeBlendDefaultFirst, kEdgeBlendDefaultSecond, out);
}

void EdgeChamferDistances(int reversed, double d1, double d2, double* first, double* second) {
    *first = reversed ? d2 : d1;
    *second = reversed ? d1 : d2;
}

int EdgeListChamfer(const PtrArray* list, KernelEntity* baseFace, double d1, double d2, KernelBody** out) {
    *out = nullptr;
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

}  // namespace drafter
