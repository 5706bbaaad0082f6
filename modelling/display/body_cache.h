// The body display cache: what a kernel-backed model entity keeps to draw its body again and again
// without asking the kernel.
//
// A BodyCache holds the polylines of the edges of the body's faces and wires, the isolines of its faces at
// a density, one list of outline (silhouette) curves per view it was drawn in (the most recently drawn
// view last) and the tolerance the body was last faceted with for shaded display. The entity's
// view-independent draw calls BodyCacheUpdate, then draws the lists; its view-dependent draw calls
// BodyCacheViewUpdate, then draws BodyCacheViewList. An update asks the kernel only when the tolerance,
// the view or the density changed; a break (kernel status 1004) leaves the affected list not valid and
// silent, so that the next draw builds it again. Kernel failures print the list's message (623, 1 to 3)
// once per update.
//
// The cache follows its entity: BodyCacheTransform after the body was transformed (installed behind the
// kernel's cache seam, kernel.h), BodyCacheCopy for copies, BodyCacheWrite / BodyCacheRead in the file-like
// filers. The drawing contexts come in through BodyDrawContext and BodyViewContext (adapters over the
// display's graphics contexts: body_draw_context.h).
#pragma once

#include <cstdint>

#include "foundation/small_array.h"
#include "geometry/point_vector.h"
#include "modelling/display/curve_display.h"
#include "modelling/kernel/kernel.h"

namespace drafter {

class FilerBase;

// ---- Module constants ----------------------------------------------------------------------------------

// The facet tolerance of a fresh or reset cache (unset: the next shaded update facets).
constexpr double kBodyCacheDefaultFacetTolerance = -1.0;
// F: the looser factor of the tolerance comparisons; g: the isolines' tolerance factor; C: the sign
// threshold of the view direction comparison.
constexpr double kBodyCacheTolerancePlay = 100.0;  // F
constexpr double kBodyCacheIsolineFactor = 2.0;     // g
constexpr double kBodyCacheDirectionSign = 1.0e-12;  // C
// Tolerance kinds of the contexts: curves and facets.
constexpr int kBodyToleranceCurve = 1;
constexpr int kBodyToleranceFacet = 4;
// Messages (group 623): outlines, isolines, facets.
constexpr int kBodyCacheMessageGroup = 623;
constexpr int kBodyCacheOutlineMessage = 1;
constexpr int kBodyCacheIsolineMessage = 2;
constexpr int kBodyCacheFacetMessage = 3;
// The capacity the writer reserves in its kept-edge table.
constexpr int kBodyCacheEdgeTableReserve = 500;

// ---- Drawing contexts ----------------------------------------------------------------------------------

// The view-independent context: a poll (CurveDisplayPoll), the display mode (1, 2 or 5 wire display; 3
// or 4 shaded), the tolerance of a kind at a point and the isoline density (below 1: none).
class BodyDrawContext : public CurveDisplayPoll {
public:
    virtual int DisplayMode() = 0;
    virtual double Tolerance(int kind, const Point3& at) = 0;
    virtual int IsolineDensity() = 0;
};

// The view-dependent context: poll, display mode, the curve tolerance at a point, whether a view id still
// exists, and the current view's id, position, target, up direction and projection.
class BodyViewContext : public CurveDisplayPoll {
public:
    virtual int DisplayMode() = 0;
    virtual double Tolerance(int kind, const Point3& at) = 0;
    virtual int ViewExists(std::int32_t viewId) = 0;
    virtual std::int32_t ViewId() = 0;
    virtual Point3 ViewPosition() = 0;
    virtual Point3 ViewTarget() = 0;
    virtual Vector3 ViewUp() = 0;
    virtual int ViewPerspective() = 0;
};

// ---- The cache -----------------------------------------------------------------------------------------

struct SilhouetteRecord {
    std::int32_t viewId = 0;
    Point3 viewPosition;
    Point3 viewTarget;
    Vector3 viewUp;
    std::int32_t perspective = 0;
    CurveDisplayList outlines;  // records keep their kernel edges
};

struct BodyCache {
    std::int32_t referenceValid = 0;
    Point3 referencePoint;
    double facetTolerance = kBodyCacheDefaultFacetTolerance;
    std::int32_t isolineDensity = 0;
    CurveDisplayList faceEdges;
    CurveDisplayList wireEdges;
    CurveDisplayList isolines;
    PtrArray silhouettes;  // SilhouetteRecord*, owned; the most recently used view last

    BodyCache() = default;
    BodyCache(const BodyCache&) = delete;
    BodyCache& operator=(const BodyCache&) = delete;
    ~BodyCache();
};

void BodyCacheInit(BodyCache* cache);
void BodyCacheReset(BodyCache* cache);
void BodyCacheFree(BodyCache* cache);
// 0, or 6 when a record could not be copied (the cache is then reset).
int BodyCacheCopy(BodyCache* cache, const BodyCache* from);
// BodyCacheTransform (the kernel's cache seam) is declared in modelling/kernel/kernel.h.
void BodyCacheSetValue(BodyCache* cache, int displayValue);
void BodyCacheUpdate(BodyCache* cache, KernelBody* body, BodyDrawContext* context, int displayValue);
void BodyCacheViewUpdate(BodyCache* cache, KernelBody* body, BodyViewContext* context, int displayValue);
// The outlines of the most recently drawn view; a shared empty list when there is none.
const CurveDisplayList* BodyCacheViewList(const BodyCache* cache);
// Filing: the filer's status.
int BodyCacheWrite(const BodyCache* cache, FilerBase* filer, int include);
int BodyCacheRead(BodyCache* cache, FilerBase* filer);

// 1 when the nine elements are exactly the identity's.
int Matrix33IsIdentity(const double m[3][3]);
// The u and v isoline counts of a face at a density: 0 and 0 for a planar face (its edges show it).
void BodyCacheIsolineCounts(KernelEntity* face, int density, int* uCount, int* vCount);

// Test seam: the number of kernel computations the updates asked for so far (edge collections, isolines
// and outlines of a face, facetings).
long BodyCacheKernelCalls();

}  // namespace drafter
