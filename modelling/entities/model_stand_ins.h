// What the model entities call of the display cache, the entity lists, the colour tags, the body records,
// the measures, the conversions, the topology mirror, the tangent solver and the body draws, until those
// modules land. Each answers as its module would for an entity that has none of its data: empty caches,
// no tags, no pieces; the operations that would make something answer 150 (kModelFailed) or null.
#pragma once

#include <cstdint>

#include "foundation/small_array.h"
#include "geometry/point_arrays.h"
#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

class ApiEntity;
class FilerBase;
struct HitList;
struct Plane;

// ---- Display cache and entity lists -----------------------------------------------------------------

// The display cache of a body: empty until the cache lands.
struct BodyCache {};
// The numbering of a body's faces, edges and vertices: empty until the lists land.
struct EntityListCache {};

// A face (kind 1), edge (2) or vertex (3) of a body by its 1-based index; kind 0 is the null id.
struct SubentityId {
    int kind = 0;
    int index = 0;
};
constexpr int kSubentityFace = 1;
constexpr int kSubentityEdge = 2;
constexpr int kSubentityVertex = 3;

void BodyCacheReset(BodyCache* cache);
int BodyCacheCopy(BodyCache* cache, const BodyCache* source);
int BodyCacheWrite(const BodyCache* cache, FilerBase* filer, int include);
int BodyCacheRead(BodyCache* cache, FilerBase* filer);
void BodyCacheSetValue(BodyCache* cache, int value);
void EntityListCacheBind(EntityListCache* lists, KernelBody* body);
void EntityListCacheDrop(EntityListCache* lists);
SubentityId* EntityListCacheIdOf(EntityListCache* lists, SubentityId* out, KernelEntity* entity);
KernelEntity* EntityListCacheEntityOf(EntityListCache* lists, const SubentityId& id);
int EntityListCacheResetCursor(EntityListCache* lists, int kind);
int EntityListCacheNextId(EntityListCache* lists, SubentityId* out, int kind);

// ---- Colour tags ------------------------------------------------------------------------------------

int SubentityTagsSet(KernelEntity* entity, int value);
int SubentityTagValue(KernelEntity* entity, int* out);
int SubentityTagsAny(KernelBody* body);
int SubentityTagsRemove(KernelEntity* entity);
// Every face and edge of the body tagged with the value.
int SubentityTagsSetAll(KernelBody* body, int value);

// ---- Regions ----------------------------------------------------------------------------------------

// The region's own intersection with a curve (the curve's kernel entity), optionally seen along the
// plane's normal: the hits are appended with the region's parameter first; the markers are the
// region's, then the curve's.
int RegionIntersectHits(ApiEntity* region, KernelEntity* curve, const Plane* plane, HitList* hits,
                        int extendCurve, std::uintptr_t regionMarker, std::uintptr_t curveMarker);

// ---- Body records, measures, conversions --------------------------------------------------------------

int BodyWrite(FilerBase* filer, KernelBody* body);
int BodyRead(FilerBase* filer, KernelBody** out);
int KernelBodyArea(KernelBody* body, double* out);
int KernelBodyLength(KernelBody* body, double* out);
int KernelBodySnapPoints(KernelBody* body, Point3Array* points, IntArray* modes, IntArray* ids);
// The one-face bodies and one-edge wires of a body, appended to the array (the caller owns them).
int BodyDecompose(KernelBody* body, PtrArray* pieces);
// A new public entity from a kernel entity (deleted after use when del is set); null when none.
ApiEntity* KernelEntityToApi(KernelEntity* entity, int del, int allowBodies, const Vector3* normal);

// ---- Topology mirror, tangent solver, body draws ------------------------------------------------------

void* MirrorCreate(KernelBody* body, int kind, std::uint32_t stamp);
void* MirrorRelease(void* mirror);
// The point of curve b (a null: one curve) where the tangent from the point touches it, from the seed.
int TangentSolve(KernelEntity* a, KernelEntity* b, const Point3& from, Point3* io, double* ioParam);
int BodyDrawCached(KernelBody* body, void* context, int colour, BodyCache* cache, EntityListCache* lists);
int BodyDrawSilhouettes(KernelBody* body, void* context, int colour, BodyCache* cache);

}  // namespace drafter
