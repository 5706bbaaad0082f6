// The body display cache (body_cache.h).
#include "modelling/display/body_cache.h"

#include <cmath>
#include <new>

#include "database/filing/filer.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "modelling/display/bridge_geometry.h"
#include "modelling/display/entity_lists.h"
#include "modelling/entities/body_records.h"
#include "modelling/kernel/display_kernel.h"
#include "modelling/kernel/topology.h"

namespace drafter {

namespace {

// Keeps the curves and faceting state needed to redraw a kernel body, asking the kernel again only
// when tolerance, density or view no longer match. BodyCacheUpdate brings the edge lists up to
// date and then, by display mode, the isolines or the facets. BodyCacheViewUpdate does the same
// for one view's outlines and moves that view's record to the end, where BodyCacheViewList looks.
// Each list carries its own valid flag and tolerance, which decide between reuse, refinement and
// rebuilding. Copying, transforming and filing carry the same state along, and the counter below
// runs across all caches.
long g_kernelCalls = 0;

const char* CacheMessage(int item, const char* fallback) {
    return MsgTextOr(kBodyCacheMessageGroup, item, fallback);
}

// The result may be null: the loops over the silhouettes test for an empty slot before they use a
// record.
SilhouetteRecord* SilhouetteAt(const BodyCache* cache, int i) {
    return static_cast<SilhouetteRecord*>(cache->silhouettes.items[i]);
}

// The records are owned by the array, so they are deleted before the array is emptied. Resetting
// it at once keeps later calls from meeting freed pointers.
void SilhouettesDelete(BodyCache* cache) {
    const int n = PtrArrayCount(&cache->silhouettes);
    for (int i = 0; i < n; ++i) delete SilhouetteAt(cache, i);
    PtrArrayReset(&cache->silhouettes, -1);
}

// The display value of a face: its colour tag, else the entity's.
int FaceValue(KernelEntity* face, int value) {
    int tag = 0;
    return SubentityTagValue(face, &tag) == kModelOk ? tag : value;
}

// Coinciding points give the zero vector instead of a division by zero, so two degenerate views
// still compare component by component.
Vector3 UnitFrom(const Point3& from, const Point3& to) {
    Vector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0) d = Vector3(d.x / length, d.y / length, d.z / length);
    return d;
}

// RealsNearRel for a direction component: the sign test compares the stored component with C instead of
// 0, so that components at the edge of zero do not flip the comparison.
int DirectionComponentNear(double stored, double now, double factor) {
    // A stored 5e-13 counts as neither positive nor negative, so it goes to the absolute test at
    // the end even when now has the same sign.
    const bool storedPositive = stored > kBodyCacheDirectionSign;
    const bool storedNegative = stored < -kBodyCacheDirectionSign;
    if ((storedPositive && now > 0.0) || (storedNegative && now < 0.0)) {
        // With equal signs the allowance grows with the size of the sum, but never drops below
        // kRealsNearTolerance before factor is applied.
        double scale = std::fabs(stored + now) * kRealsNearFactor;
        if (scale < kRealsNearTolerance) scale = kRealsNearTolerance;
        return std::fabs(stored - now) < factor * scale ? 1 : 0;
    }
    return std::fabs(stored - now) < kRealsNearTolerance ? 1 : 0;
}

// Fills list face by face with the curves the kernel computes for each face (compute), numbering the
// faces -1, -2, ... as they succeed. A break clears the list (not valid) and ends; another failure prints
// the message once.
template <class Compute>
void FillByFaces(CurveDisplayList* list, KernelBody* body, CurveDisplayPoll* poll, double tolerance, int value,
                 int messageItem, const char* fallback, Compute compute) {
    // The list starts out valid and empty, so a body whose faces give no curves still ends with a
    // usable list and is not computed again at each draw.
    CurveDisplayListClear(list, 1);
    list->tolerance = tolerance;
    BodyFaceIterator faces;
    BodyFaceIteratorInit(&faces, body);
    int number = -1;
    bool printed = false;
    // Paired with KernelBusyEnd after the loop. A break therefore has to leave the loop and not
    // the function, or the kernel would stay marked busy.
    KernelBusyBegin(0);
    while (KernelEntity* face = BodyFaceIteratorNext(&faces)) {
        if (poll && poll->Poll()) {
            CurveDisplayListClear(list, 0);
            break;
        }
        KernelEntityList* curves = KernelEntityListNew();
        int skipped = 0;
        ++g_kernelCalls;
        const KernelStatus status = compute(face, curves, &skipped);
        // A skipped face asked nothing of the kernel, so the count is taken back. Only the
        // container is deleted here, so a compute that sets skipped must leave curves empty. The
        // face number is not used up: if the second of three faces is skipped, the others get -1
        // and -2.
        if (skipped) {
            --g_kernelCalls;
            KernelEntityListDelete(curves);
            continue;
        }
        // Curves computed before the break are deleted one by one, since deleting the list is a
        // separate step from deleting its entities.
        if (status.code == kKernelInterrupted) {
            for (KernelEntity* e : curves->items) KernelDeleteEntity(e);
            KernelEntityListDelete(curves);
            CurveDisplayListClear(list, 0);
            break;
        }
        // Other failures lose only this face. Nothing here marks the list not valid, so the
        // remaining faces are still shown and the failing one is not asked for again at every
        // draw.
        if (status.code != kKernelOk) {
            for (KernelEntity* e : curves->items) KernelDeleteEntity(e);
            KernelEntityListDelete(curves);
            if (!printed) KernelStatusOk(status, CacheMessage(messageItem, fallback));
            printed = true;
            continue;
        }
        // The curves go over to the display list here. Unlike on the failing paths, only the
        // container is deleted afterwards, so do not add a loop deleting the entities.
        CurveDisplayListBuildFromKernelList(list, curves, tolerance, FaceValue(face, value), number, 0, nullptr,
                                            nullptr, 1, 1);
        KernelEntityListDelete(curves);
        --number;
    }
    KernelBusyEnd();
    // A break during the last face would otherwise go unnoticed, because the loop polls only
    // before a face. A list already cleared by a break is not polled for again.
    if (list->valid && poll && poll->Poll()) CurveDisplayListClear(list, 0);
}

// Brings one edge list up to the tolerance: refined when it is valid but was sampled at another tolerance,
// built when it is not valid.
void EdgeListUpdate(CurveDisplayList* list, KernelBody* body, int (*collect)(KernelBody*, PtrArray*, int),
                    double tolerance, int value, int firstIndex, CurveDisplayPoll* poll) {
    // The comparison is loosened by kBodyCacheTolerancePlay, so small changes of the drawing
    // tolerance do not cause resampling.
    if (list->valid && RealsNearRel(list->tolerance, tolerance, kBodyCacheTolerancePlay)) return;
    PtrArray edges;
    ++g_kernelCalls;
    // The edges are collected for refining as well as for building, so both count as a kernel
    // call. The isolines and outlines are refined without such an array.
    collect(body, &edges, 0);
    if (list->valid)
        CurveDisplayListRefine(list, &edges, tolerance);
    else
        CurveDisplayListBuild(list, &edges, tolerance, value, firstIndex, 1, poll, nullptr, 0, 0);
    // Gives up the array's storage only; the edges in it were collected from the body and are not
    // deleted here.
    PtrArrayResize(&edges, 0);
}

// Outlines depend on how the body is seen, so they are reused only when direction, up vector and
// projection match the stored view. In a parallel view a pan keeps them: a camera moved from
// (0,0,10) looking at (0,0,0) to (5,0,10) looking at (5,0,0) has the direction (0,0,-1) both
// times.
void SilhouetteUpdate(SilhouetteRecord* record, KernelBody* body, BodyViewContext* context, int value,
                      const Point3& reference) {
    const double t = context->Tolerance(kBodyToleranceCurve, reference);
    const Point3 position = context->ViewPosition();
    const Point3 target = context->ViewTarget();
    const Vector3 up = context->ViewUp();
    const int perspective = context->ViewPerspective() ? 1 : 0;
    if (record->outlines.valid) {
        const Vector3 now = UnitFrom(position, target);
        const Vector3 stored = UnitFrom(record->viewPosition, record->viewTarget);
        bool holds = DirectionComponentNear(stored.x, now.x, kRealsNearTolerance) &&
                     DirectionComponentNear(stored.y, now.y, kRealsNearTolerance) &&
                     DirectionComponentNear(stored.z, now.z, kRealsNearTolerance) &&
                     RealsNearRel(record->viewUp.x, up.x, kRealsNearTolerance) &&
                     RealsNearRel(record->viewUp.y, up.y, kRealsNearTolerance) &&
                     RealsNearRel(record->viewUp.z, up.z, kRealsNearTolerance);
        // In perspective the outlines also change with the eye point, so the same direction is not
        // enough and the position has to match too.
        if (holds && record->perspective)
            holds = RealsNearRel(record->viewPosition.x, position.x, kRealsNearTolerance) &&
                    RealsNearRel(record->viewPosition.y, position.y, kRealsNearTolerance) &&
                    RealsNearRel(record->viewPosition.z, position.z, kRealsNearTolerance);
        // The stored view is left as it is on reuse. Later views are compared with the one the
        // outlines were computed for, so many small camera moves cannot add up unnoticed.
        if (holds && record->perspective == perspective) {
            if (!RealsNearRel(record->outlines.tolerance, t, kBodyCacheTolerancePlay))
                CurveDisplayListRefine(&record->outlines, nullptr, t);
            return;
        }
    }
    // The view is stored before the fill because the compute function reads it from the record. If
    // the fill is broken off the outlines are not valid, and the test on valid above keeps this
    // stored view from being taken as a match.
    record->viewId = context->ViewId();
    record->viewPosition = position;
    record->viewTarget = target;
    record->viewUp = up;
    record->perspective = perspective;
    FillByFaces(&record->outlines, body, context, t, value, kBodyCacheOutlineMessage,
                "The outlines of the body could not be computed.",
                [&](KernelEntity* face, KernelEntityList* curves, int*) {
                    return KernelFaceSilhouettes(face, record->viewPosition, record->viewTarget,
                                                 record->perspective, curves);
                });
}

// The facets for shaded display, at ft unless the body was faceted near it already.
void FacetUpdate(BodyCache* cache, KernelBody* body, double ft) {
    if (RealsNearRel(ft, cache->facetTolerance, kBodyCacheTolerancePlay)) return;
    // Stored as a double although the kernel is given a float, so the next comparison is against
    // the value the context gave and not a rounded one.
    cache->facetTolerance = ft;
    ++g_kernelCalls;
    const KernelStatus status = KernelBodyFacet(body, static_cast<float>(ft));
    if (status.code == kKernelOk) return;
    // A failed or interrupted faceting is tried again at the next update; only a failure prints.
    cache->facetTolerance = kBodyCacheDefaultFacetTolerance;
    KernelStatusOk(status, CacheMessage(kBodyCacheFacetMessage, "The body could not be faceted for shaded display."));
}

}  // namespace

long BodyCacheKernelCalls() {
    return g_kernelCalls;
}

// The comparison is exact, so even a rotation by rounding error counts as a change. A negative
// zero passes as zero, and a NaN fails.
int Matrix33IsIdentity(const double m[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (m[i][j] != (i == j ? 1.0 : 0.0)) return 0;
    return 1;
}

// A density below 1 is settled before the kernel is asked about the plane. Otherwise both
// directions get the same count: density 4 gives 4 and 4 on a curved face, 0 and 0 on a planar
// one.
void BodyCacheIsolineCounts(KernelEntity* face, int density, int* uCount, int* vCount) {
    Point3 point;
    Vector3 normal;
    if (density < 1 || KernelFacePlane(face, &point, &normal) == kModelOk) {
        *uCount = *vCount = 0;
        return;
    }
    *uCount = *vCount = density;
}

// ---- Life cycle -----------------------------------------------------------------------------------------

BodyCache::~BodyCache() {
    BodyCacheFree(this);
}

void BodyCacheInit(BodyCache* cache) {
    cache->referenceValid = 0;
    cache->referencePoint = Point3();
    cache->facetTolerance = kBodyCacheDefaultFacetTolerance;
    cache->isolineDensity = 0;
    CurveDisplayListClear(&cache->faceEdges, 0);
    CurveDisplayListClear(&cache->wireEdges, 0);
    CurveDisplayListClear(&cache->isolines, 0);
    SilhouettesDelete(cache);
}

// The reference point keeps its old value, and clearing referenceValid is what makes the next
// BodyCacheUpdate take it from the body's box again.
void BodyCacheReset(BodyCache* cache) {
    cache->referenceValid = 0;
    cache->isolineDensity = 0;
    CurveDisplayListClear(&cache->faceEdges, 0);
    CurveDisplayListClear(&cache->wireEdges, 0);
    CurveDisplayListClear(&cache->isolines, 0);
    SilhouettesDelete(cache);
    cache->facetTolerance = kBodyCacheDefaultFacetTolerance;
}

// The reset comes first because it deletes the silhouette records through the array whose storage
// is then given up. The destructor runs this as well, so an earlier explicit call only leaves it
// an empty cache.
void BodyCacheFree(BodyCache* cache) {
    BodyCacheReset(cache);
    PtrArrayResize(&cache->silhouettes, 0);
    PtrArrayResize(&cache->faceEdges.records, 0);
    PtrArrayResize(&cache->wireEdges.records, 0);
    PtrArrayResize(&cache->isolines.records, 0);
}

int BodyCacheCopy(BodyCache* cache, const BodyCache* from) {
    BodyCacheReset(cache);
    if (cache == from) return kModelOk;
    cache->referenceValid = from->referenceValid;
    cache->referencePoint = from->referencePoint;
    cache->facetTolerance = from->facetTolerance;
    cache->isolineDensity = from->isolineDensity;
    CurveDisplayListCopy(&cache->faceEdges, &from->faceEdges);
    CurveDisplayListCopy(&cache->wireEdges, &from->wireEdges);
    CurveDisplayListCopy(&cache->isolines, &from->isolines);
    const int n = PtrArrayCount(&from->silhouettes);
    for (int i = 0; i < n; ++i) {
        const SilhouetteRecord* source = SilhouetteAt(from, i);
        // Empty slots are dropped and the order of the others is kept, so the view drawn last in
        // the source is also last in the copy.
        if (!source) continue;
        auto* record = new (std::nothrow) SilhouetteRecord();
        if (!record) {
            // A partial copy is not left behind: the lists and records copied so far are dropped
            // before the error is returned.
            BodyCacheReset(cache);
            return kModelNoMemory;
        }
        record->viewId = source->viewId;
        record->viewPosition = source->viewPosition;
        record->viewTarget = source->viewTarget;
        record->viewUp = source->viewUp;
        record->perspective = source->perspective;
        CurveDisplayListCopy(&record->outlines, &source->outlines);
        PtrArrayPush(&cache->silhouettes, record);
    }
    return kModelOk;
}

// Moves the cached curves with the body where they stay true and clears them where they do not. A
// cleared list is not valid, so the next update builds it again. A null cache or an identity
// transform changes nothing.
int BodyCacheTransform(BodyCache* cache, const KernelTransform& transform, int keepEdgeLists) {
    if (!cache || KernelTransformIsIdentity(transform)) return kModelOk;
    bool flags[3];
    KernelTransformFlags(transform, flags);
    // The face and wire edges are dropped only if the caller did not ask to keep them and the
    // second transform flag is set; in every other case they are transformed.
    if (keepEdgeLists == 0 && flags[1]) {
        CurveDisplayListClear(&cache->faceEdges, 0);
        CurveDisplayListClear(&cache->wireEdges, 0);
    } else {
        CurveDisplayListTransform(&cache->faceEdges, transform);
        CurveDisplayListTransform(&cache->wireEdges, transform);
    }
    CurveDisplayListTransform(&cache->isolines, transform);
    double linear[3][3];
    KernelTransformLinear(transform, linear);
    // Parallel outlines survive a pure translation, since the body is still seen from the same
    // direction. A move by (5,0,0) shifts them by 5 in x, while any rotation or scaling clears
    // them.
    const bool keepOutlines = Matrix33IsIdentity(linear) != 0;
    const int n = PtrArrayCount(&cache->silhouettes);
    for (int i = 0; i < n; ++i) {
        SilhouetteRecord* record = SilhouetteAt(cache, i);
        if (!record) continue;
        // A perspective view sees the body from a fixed eye point, so even a translation changes
        // its outlines.
        if (record->perspective || !keepOutlines) {
            CurveDisplayListClear(&record->outlines, 0);
        } else {
            CurveDisplayListTransform(&record->outlines, transform);
        }
    }
    // Makes the next shaded update facet the body again.
    cache->facetTolerance = kBodyCacheDefaultFacetTolerance;
    if (cache->referenceValid) cache->referencePoint = KernelTransformApply(transform, cache->referencePoint);
    return kModelOk;
}

// Passes the new value to the lists already held, so a change of display value needs no kernel
// call and leaves the stored tolerances and views alone.
void BodyCacheSetValue(BodyCache* cache, int displayValue) {
    CurveDisplayListSetValue(&cache->faceEdges, displayValue);
    CurveDisplayListSetValue(&cache->wireEdges, displayValue);
    CurveDisplayListSetValue(&cache->isolines, displayValue);
    const int n = PtrArrayCount(&cache->silhouettes);
    for (int i = 0; i < n; ++i)
        if (SilhouetteRecord* record = SilhouetteAt(cache, i)) CurveDisplayListSetValue(&record->outlines, displayValue);
}

// ---- Updates --------------------------------------------------------------------------------------------

void BodyCacheUpdate(BodyCache* cache, KernelBody* body, BodyDrawContext* context, int value) {
    if (!body || !context || context->Poll()) return;
    // The point is fixed once per body and kept, so the tolerance is always asked for at the same
    // place. If the box cannot be had, the flag stays 0 and the next update tries again.
    if (!cache->referenceValid) {
        Point3 low, high;
        if (KernelBodyBox(body, &low, &high) == kModelOk) {
            cache->referencePoint = Point3(low.x + kRealsNearFactor * (high.x - low.x),
                                           low.y + kRealsNearFactor * (high.y - low.y),
                                           low.z + kRealsNearFactor * (high.z - low.z));
            cache->referenceValid = 1;
        }
    }
    const double t = context->Tolerance(kBodyToleranceCurve, cache->referencePoint);
    const double ft = context->Tolerance(kBodyToleranceFacet, cache->referencePoint);
    const int n = context->IsolineDensity();
    // The polls between the stages let a break end the update early. Lists finished by then stay
    // valid and are not redone at the next draw.
    if (context->Poll()) return;
    EdgeListUpdate(&cache->faceEdges, body, BodyFaceEdges, t, value, 1, context);
    if (context->Poll()) return;
    // Wire edges are numbered on from the face edges, so the face edges must be updated first:
    // with 12 of them the wires start at 13.
    EdgeListUpdate(&cache->wireEdges, body, BodyWireEdges, t, value, CurveDisplayListCount(&cache->faceEdges) + 1,
                   context);
    if (context->Poll()) return;
    const int mode = context->DisplayMode();
    if (mode == 1 || mode == 2 || mode == 5) {
        // Isolines are sampled more coarsely than edges: a curve tolerance of 0.01 gives 0.02
        // here. The play of the comparison below is widened by the same factor.
        const double isoTolerance = t * kBodyCacheIsolineFactor;
        if (n < 1) {
            cache->isolineDensity = 0;
            CurveDisplayListClear(&cache->isolines, 0);
        } else if (cache->isolines.valid && n == cache->isolineDensity) {
            if (!RealsNearRel(cache->isolines.tolerance, isoTolerance, kBodyCacheTolerancePlay * kBodyCacheIsolineFactor))
                CurveDisplayListRefine(&cache->isolines, nullptr, isoTolerance);
        } else {
            // Stored before the fill; after a break the list is not valid, so a matching density
            // alone does not stop the rebuild.
            cache->isolineDensity = n;
            FillByFaces(&cache->isolines, body, context, isoTolerance, value, kBodyCacheIsolineMessage,
                        "The isolines of the body could not be computed.",
                        [&](KernelEntity* face, KernelEntityList* curves, int* skipped) {
                            int u = 0, v = 0;
                            BodyCacheIsolineCounts(face, n, &u, &v);
                            if (u == 0 && v == 0) {
                                *skipped = 1;
                                // This status is not looked at, because FillByFaces tests skipped
                                // first.
                                return KernelStatus{};
                            }
                            return KernelFaceIsolines(face, u, v, curves);
                        });
        }
    } else if (mode == 3 || mode == 4) {
        FacetUpdate(cache, body, ft);
    }
}

void BodyCacheViewUpdate(BodyCache* cache, KernelBody* body, BodyViewContext* context, int value) {
    if (!context || context->Poll()) return;
    // Records of views that are gone.
    for (int i = PtrArrayCount(&cache->silhouettes) - 1; i >= 0; --i) {
        SilhouetteRecord* record = SilhouetteAt(cache, i);
        if (record && context->ViewExists(record->viewId)) continue;
        delete record;
        PtrArrayRemoveAt(&cache->silhouettes, i);
    }
    const std::int32_t id = context->ViewId();
    SilhouetteRecord* current = nullptr;
    const int n = PtrArrayCount(&cache->silhouettes);
    for (int i = 0; i < n; ++i) {
        SilhouetteRecord* record = SilhouetteAt(cache, i);
        if (record && record->viewId == id) {
            current = record;
            // Taken out here and pushed again below, which puts the view last: with views 1, 2 and
            // 3 held, drawing 2 gives 1, 3, 2. In between, current is the only pointer to the
            // record.
            PtrArrayRemoveAt(&cache->silhouettes, i);
            break;
        }
    }
    if (!current) {
        current = new (std::nothrow) SilhouetteRecord();
        if (!current) return;
        current->viewId = id;
    }
    PtrArrayPush(&cache->silhouettes, current);
    // Without a body the record still becomes the last one, and its outlines stay as they were.
    if (!body) return;
    SilhouetteUpdate(current, body, context, value, cache->referencePoint);
}

// The result is never null, but it points into the last record. It must not be kept across a view
// update, reset or copy, which may delete that record.
const CurveDisplayList* BodyCacheViewList(const BodyCache* cache) {
    static const CurveDisplayList empty;
    const int n = PtrArrayCount(&cache->silhouettes);
    const SilhouetteRecord* last = n > 0 ? SilhouetteAt(cache, n - 1) : nullptr;
    return last ? &last->outlines : &empty;
}

// ---- Filing ---------------------------------------------------------------------------------------------

namespace {

// The wire bodies of the kept edges, in the order the lists' writer numbers them (isolines, then each
// outline list). False (and none) when an edge cannot be made a body.
bool KeptEdgesAsBodies(const BodyCache* cache, PtrArray* out) {
    bool ok = true;
    auto add = [&](const CurveDisplayList* list) {
        const int n = CurveDisplayListCount(list);
        for (int i = 0; i < n && ok; ++i) {
            const CurveDisplayRecord* record = CurveDisplayListAt(list, i);
            if (!record || !record->edge) continue;
            KernelBody* body = nullptr;
            if (KernelWireBodyFromEdge(record->edge, &body).code == kKernelOk && body)
                PtrArrayPush(out, body);
            else
                ok = false;
        }
    };
    add(&cache->isolines);
    for (int i = 0; i < PtrArrayCount(&cache->silhouettes) && ok; ++i)
        if (const SilhouetteRecord* record = SilhouetteAt(cache, i)) add(&record->outlines);
    if (!ok) {
        // One failure voids the whole table, since a gap would shift the positions of all later
        // edges. The bodies made so far are deleted here, and the caller gets an empty array.
        for (int i = 0; i < out->count; ++i)
            if (out->items[i]) KernelDeleteEntity(KernelBodyEntity(static_cast<KernelBody*>(out->items[i])));
        PtrArrayReset(out, -1);
    }
    return ok;
}

}  // namespace

// The order of the fields is the file format and must stay in step with BodyCacheRead. Face edges,
// wire edges and the facet tolerance are not filed; after reading they are unset and the next
// update makes them. With include 0 a single false is written.
int BodyCacheWrite(const BodyCache* cache, FilerBase* filer, int include) {
    filer->WriteBool(include != 0);
    if (!include) return filer->Status();
    filer->WriteBool(cache->referenceValid != 0);
    if (cache->referenceValid) filer->WritePoint3(cache->referencePoint);
    filer->WriteInt32(cache->isolineDensity);
    // Kept edges go into the edge table (records refer to them by position) and are filed after the lists
    // as one body record of wire bodies, one body per edge. When an edge cannot be made a wire body the
    // records are filed by their points and the table is empty.
    PtrArray keptBodies;
    const bool table = KeptEdgesAsBodies(cache, &keptBodies);
    PtrArray edgeTable;
    PtrArray* edges = table ? &edgeTable : nullptr;
    CurveDisplayListWrite(&cache->isolines, filer, edges);
    const int n = PtrArrayCount(&cache->silhouettes);
    std::int32_t count = 0;
    // Only filled slots are counted, as the loop below skips the empty ones; the reader relies on
    // exactly this many records.
    for (int i = 0; i < n; ++i)
        if (SilhouetteAt(cache, i)) ++count;
    filer->WriteInt32(count);
    for (int i = 0; i < n && filer->Status() == kStatusOk; ++i) {
        const SilhouetteRecord* record = SilhouetteAt(cache, i);
        if (!record) continue;
        // The id is filed as an unsigned count and cast back on reading, so a negative id comes
        // through the round trip unchanged.
        filer->WriteCount(static_cast<std::uint32_t>(record->viewId));
        filer->WritePoint3(record->viewPosition);
        filer->WritePoint3(record->viewTarget);
        filer->WritePoint3(Point3(record->viewUp.x, record->viewUp.y, record->viewUp.z));
        filer->WriteBool(record->perspective != 0);
        CurveDisplayListWrite(&record->outlines, filer, edges);
    }
    // The body record is written even when the table is empty, because the reader expects one
    // after the lists.
    const int written = filer->Status() == kStatusOk ? BodiesWrite(filer, &keptBodies) : filer->Status();
    // The wire bodies were made only for filing, so they are deleted whether or not the writing
    // succeeded.
    for (int i = 0; i < keptBodies.count; ++i)
        if (keptBodies.items[i]) KernelDeleteEntity(KernelBodyEntity(static_cast<KernelBody*>(keptBodies.items[i])));
    return written != kStatusOk ? written : filer->Status();
}

int BodyCacheRead(BodyCache* cache, FilerBase* filer) {
    BodyCacheReset(cache);
    // Leaves the cache empty on every failure. Passing kStatusOk means that the filer is content
    // but the data is not, as with a negative count; the filer is then set to an input error so
    // that the caller does not see success.
    auto fail = [&](int status) {
        BodyCacheReset(cache);
        if (status == kStatusOk) {
            filer->SetStatus(kStatusIoError);
            status = filer->Status();
        }
        return status;
    };
    bool included = false;
    filer->ReadBool(&included);
    if (filer->Status() != kStatusOk) return fail(filer->Status());
    if (!included) return kStatusOk;
    bool referenceValid = false;
    filer->ReadBool(&referenceValid);
    if (referenceValid) filer->ReadPoint3(&cache->referencePoint);
    cache->referenceValid = referenceValid ? 1 : 0;
    std::int32_t density = 0;
    filer->ReadInt32(&density);
    if (filer->Status() != kStatusOk) return fail(filer->Status());
    if (density < 0) return fail(kStatusOk);
    cache->isolineDensity = density;
    if (CurveDisplayListRead(&cache->isolines, filer) != kStatusOk) return fail(filer->Status());
    std::int32_t count = 0;
    filer->ReadInt32(&count);
    if (filer->Status() != kStatusOk) return fail(filer->Status());
    if (count < 0) return fail(kStatusOk);
    // Records one by one: a count beyond the data ends at the first record the filer cannot give.
    for (std::int32_t i = 0; i < count; ++i) {
        auto* record = new (std::nothrow) SilhouetteRecord();
        if (!record) {
            filer->SetStatus(kStatusOutOfMemory);
            return fail(filer->Status());
        }
        // Pushed before its fields are read, so that the reset in fail also deletes a half-read
        // record.
        PtrArrayPush(&cache->silhouettes, record);
        std::uint32_t viewId = 0;
        filer->ReadCount(&viewId);
        record->viewId = static_cast<std::int32_t>(viewId);
        filer->ReadPoint3(&record->viewPosition);
        filer->ReadPoint3(&record->viewTarget);
        Point3 up;
        filer->ReadPoint3(&up);
        record->viewUp = Vector3(up.x, up.y, up.z);
        bool perspective = false;
        filer->ReadBool(&perspective);
        record->perspective = perspective ? 1 : 0;
        if (filer->Status() != kStatusOk) return fail(filer->Status());
        if (CurveDisplayListRead(&record->outlines, filer) != kStatusOk) return fail(filer->Status());
    }
    // The kept-edge table: each wire body gives its edge back as a standalone edge.
    PtrArray bodies;
    if (const int status = BodiesRead(filer, &bodies); status != kStatusOk) return fail(status);
    PtrArray edgeTable;
    PtrArrayReset(&edgeTable, bodies.count);
    for (int i = 0; i < bodies.count; ++i) {
        auto* body = static_cast<KernelBody*>(bodies.items[i]);
        // A missing body keeps an empty slot, so the positions named by the records still fit. The
        // edge is copied because its body is deleted on the next line.
        edgeTable.items[i] = body ? KernelEdgeCopy(KernelBodyFirstWireEdge(body)) : nullptr;
        if (body) KernelDeleteEntity(KernelBodyEntity(body));
    }
    edgeTable.count = bodies.count;
    // Resolving comes after all lists and bodies are read, since the edge table follows the lists
    // in the file.
    CurveDisplayListResolveEdges(&cache->isolines, &edgeTable);
    for (int i = 0; i < PtrArrayCount(&cache->silhouettes); ++i) {
        if (SilhouetteRecord* record = SilhouetteAt(cache, i)) CurveDisplayListResolveEdges(&record->outlines, &edgeTable);
    }
    // Edges no record took.
    for (int i = 0; i < edgeTable.count; ++i)
        if (edgeTable.items[i]) KernelDeleteEntity(static_cast<KernelEntity*>(edgeTable.items[i]));
    return kStatusOk;
}

}  // namespace drafter
