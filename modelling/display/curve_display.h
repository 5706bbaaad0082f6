// Curve display records and lists: the polylines a kernel-backed model entity draws.
//
// Each displayed kernel edge (an edge of a face or wire, an outline or an isoline) becomes one
// CurveDisplayRecord: a segment (2 points), a full circle (3 points on it), a circular arc (start, middle,
// end) or a curve sampled into 6 to 500 points. A CurveDisplayList holds the records sampled with one
// chordal tolerance; its owner (the body display cache, body_cache.h) builds it from edges, refines it when
// the tolerance changes, transforms it with the entity, copies and files it.
//
// Ownership: a list owns its records, a record its points, its kept edge (a standalone kernel edge, deleted
// with KernelDeleteEntity) and its accumulated transform. Records are made by a build, a copy or a read,
// and freed by clearing. A list that is not valid draws nothing and is rebuilt by its owner.
#pragma once

#include <cstdint>

#include "foundation/small_array.h"
#include "geometry/point_vector.h"
#include "modelling/kernel/kernel.h"
#include "modelling/kernel/topology.h"

namespace drafter {

class FilerBase;

// ---- Module constants ----------------------------------------------------------------------------------

// Record kinds (filed: never change).
constexpr std::uint8_t kCurveDisplayEmpty = 0;
constexpr std::uint8_t kCurveDisplaySegment = 1;
constexpr std::uint8_t kCurveDisplayCircle = 2;
constexpr std::uint8_t kCurveDisplayArc = 3;
constexpr std::uint8_t kCurveDisplaySampled = 4;

// The bounds of a sampled curve: fewer points from the kernel are resampled to the minimum, more than
// the maximum (or a failed approximation) to the maximum.
constexpr int kCurveSampleMin = 6;
constexpr int kCurveSampleMax = 500;
// The points of a closed circle after its start: the curve points at K·f1 and K·f2 past the start.
constexpr double kCurveCircleTurn = 6.28318530717958647692;  // K
constexpr double kCurveCircleFirst = 1.0 / 3.0;               // f1
constexpr double kCurveCircleSecond = 2.0 / 3.0;              // f2
// The tolerance of an empty or freshly read list, and the scale of a kept edge without a transform.
constexpr double kCurveListDefaultTolerance = 1.0e30;
constexpr double kCurveDefaultScale = 1.0;
// RealsNearRel: the relative factor h and the absolute tolerance T.
constexpr double kRealsNearFactor = 1.0e-3;  // h
constexpr double kRealsNearTolerance = 1.0e-10;  // T

// ---- Records and lists ---------------------------------------------------------------------------------

struct CurveDisplayRecord {
    std::uint8_t kind = kCurveDisplayEmpty;
    std::int32_t index = 0;
    std::uint16_t displayValue = 0;
    std::uint16_t pointCount = 0;
    Point3* points = nullptr;
    // The kept standalone edge (sampled records built with keep), owned.
    KernelEntity* edge = nullptr;
    // The transform applied since sampling (records that keep an edge), owned; null until the first one.
    KernelTransform* transform = nullptr;
    // After a read: the position of the kept edge in the reader's edge table, -1 for none (resolved by
    // CurveDisplayListResolveEdges).
    std::int32_t edgeReference = -1;
};

struct CurveDisplayList {
    PtrArray records;  // CurveDisplayRecord*, owned (null slots allowed)
    std::int32_t valid = 0;
    double tolerance = kCurveListDefaultTolerance;

    CurveDisplayList();
    // Copy construction: a deep copy (CurveDisplayListCopy).
    CurveDisplayList(const CurveDisplayList& other);
    CurveDisplayList& operator=(const CurveDisplayList&) = delete;
    ~CurveDisplayList();
};

// The break test of a drawing context: 1 when the work should stop now.
class CurveDisplayPoll {
public:
    virtual ~CurveDisplayPoll() = default;
    virtual int Poll() = 0;
};

// ---- Record operations -----------------------------------------------------------------------------

// Fills a fresh record from a kernel edge. With keep the caller hands the edge over: a record that does
// not keep it deletes it at once.
void CurveDisplayRecordFromEdge(CurveDisplayRecord* record, KernelEntity* edge, double tolerance,
                                int displayValue, int index, int keep);
// Makes the record a sampled record of the edge's curve (points transformed when a transform is given).
void CurveDisplayRecordSample(CurveDisplayRecord* record, KernelEntity* edge, double tolerance,
                              const KernelTransform* transform);
// Resamples a sampled record at a new tolerance (its kept edge, else the edge given); other kinds stay.
void CurveDisplayRecordRefine(CurveDisplayRecord* record, KernelEntity* edge, double tolerance);
void CurveDisplayRecordTransform(CurveDisplayRecord* record, const KernelTransform& transform);
// Deep copy; 0, or 6 when memory ran out (the record is then reset).
int CurveDisplayRecordCopy(CurveDisplayRecord* record, const CurveDisplayRecord* from);
void CurveDisplayRecordReset(CurveDisplayRecord* record);
int CurveDisplayRecordWrite(const CurveDisplayRecord* record, FilerBase* filer, PtrArray* edgeTable);
int CurveDisplayRecordRead(CurveDisplayRecord* record, FilerBase* filer);

// ---- List operations -------------------------------------------------------------------------------

void CurveDisplayListInit(CurveDisplayList* list);
void CurveDisplayListDestroy(CurveDisplayList* list);
void CurveDisplayListClear(CurveDisplayList* list, int valid);
void CurveDisplayListCopy(CurveDisplayList* list, const CurveDisplayList* from);
// One record per edge (the array's count without trailing nulls), numbered from firstIndex by indexStep.
// A poll that says stop clears the list (not valid) and ends the build. Without append the list is
// cleared first.
void CurveDisplayListBuild(CurveDisplayList* list, const PtrArray* edges, double tolerance, int displayValue,
                           int firstIndex, int indexStep, CurveDisplayPoll* poll1, CurveDisplayPoll* poll2,
                           int keep, int append);
void CurveDisplayListBuildFromKernelList(CurveDisplayList* list, const KernelEntityList* kernelList,
                                         double tolerance, int displayValue, int firstIndex, int indexStep,
                                         CurveDisplayPoll* poll1, CurveDisplayPoll* poll2, int keep,
                                         int append);
// When valid: record i refined with edge i (none beyond the array), the tolerance stored.
void CurveDisplayListRefine(CurveDisplayList* list, const PtrArray* edges, double tolerance);
void CurveDisplayListTransform(CurveDisplayList* list, const KernelTransform& transform);
void CurveDisplayListSetValue(CurveDisplayList* list, int displayValue);
int CurveDisplayListWrite(const CurveDisplayList* list, FilerBase* filer, PtrArray* edgeTable);
int CurveDisplayListRead(CurveDisplayList* list, FilerBase* filer);
// Gives every record its kept edge from the table read back (none for -1 or a position beyond it); the
// record then owns the table's entry, which is cleared.
void CurveDisplayListResolveEdges(CurveDisplayList* list, PtrArray* edgeTable);
// The number of records (null slots included up to the last record).
int CurveDisplayListCount(const CurveDisplayList* list);
CurveDisplayRecord* CurveDisplayListAt(const CurveDisplayList* list, int i);

// The relative comparison of two doubles (tolerances and view values).
int RealsNearRel(double a, double b, double factor);

// ---- Kernel transforms ---------------------------------------------------------------------------------

// outer after inner: p -> outer(inner(p)).
KernelTransform KernelTransformCompose(const KernelTransform& outer, const KernelTransform& inner);
// The 3 x 3 part (rotation, with the reflection folded in, times the scale).
void KernelTransformLinear(const KernelTransform& t, double out[3][3]);
// The three property flags as filed: rotated (3 x 3 part not the identity), reflected, scaled.
void KernelTransformFlags(const KernelTransform& t, bool out[3]);

// ---- Test seam -----------------------------------------------------------------------------------------

// Stands in for the kernel's curve approximation (KernelCurveApproximate); null restores it.
using CurveApproximateHook = KernelStatus (*)(const KernelEntity* edge, double s, double e, double tolerance,
                                              int maxPoints, Point3* points, double* parameters, int* count);
CurveApproximateHook CurveDisplayApproximateSet(CurveApproximateHook hook);

}  // namespace drafter
