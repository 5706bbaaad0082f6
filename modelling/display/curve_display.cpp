// Curve display records and lists (curve_display.h).
#include "modelling/display/curve_display.h"

#include <cmath>
#include <new>
#include <vector>

#include "database/filing/filer.h"
#include "foundation/status.h"
#include "modelling/display/bridge_geometry.h"
#include "modelling/display/entity_lists.h"
#include "modelling/kernel/display_kernel.h"

namespace drafter {

namespace {

// Turns kernel edges into light drawing records (segment, circle, arc or sampled polyline) and
// keeps them in lists that can be refined, transformed, copied and filed. A list build makes one
// record per edge; a curve with no simple form is sampled, and its edge can stay with the record
// so that it can be sampled again later. A transform moves the stored points at once, but for a
// kept edge it is only accumulated beside it and applied at the next sampling. Filing puts kept
// edges in a table outside the record, so after a read the edges must be resolved from that table
// before refinement can use them.
CurveApproximateHook g_approximate = nullptr;

// The one route to the approximation: the hook when one is set, else the kernel's own routine,
// with the same arguments and result either way.
KernelStatus Approximate(const KernelEntity* edge, double s, double e, double tolerance, int maxPoints,
                         Point3* points, double* parameters, int* count) {
    return g_approximate ? g_approximate(edge, s, e, tolerance, maxPoints, points, parameters, count)
                         : KernelCurveApproximate(edge, s, e, tolerance, maxPoints, points, parameters, count);
}

// Pointer and count are cleared together, because the loops over a record's points trust
// pointCount without testing the pointer.
void FreePoints(CurveDisplayRecord* record) {
    delete[] record->points;
    record->points = nullptr;
    record->pointCount = 0;
}

// A new array of n points (null when n is 0 or memory ran out).
Point3* NewPoints(int n) {
    return n > 0 ? new (std::nothrow) Point3[static_cast<std::size_t>(n)] : nullptr;
}

// Replaces the points by a copy of n points. The old array goes first, so from must not point into
// the record's own points. When n is 0 or memory runs out the record is left with no points and a
// count of 0, which callers detect by the null pointer.
void SetPoints(CurveDisplayRecord* record, int n, const Point3* from) {
    FreePoints(record);
    Point3* points = NewPoints(n);
    if (!points) return;
    for (int i = 0; i < n; ++i) points[i] = from[i];
    record->points = points;
    record->pointCount = static_cast<std::uint16_t>(n);
}

void DeleteEdge(KernelEntity* edge) {
    if (edge) KernelDeleteEntity(edge);
}

// A missing poll never stops the work.
int PollStops(CurveDisplayPoll* poll) {
    return poll && poll->Poll() ? 1 : 0;
}

// The status a reader answers for bad data: the filer's own when it failed, else an input error stored
// in the filer.
int BadData(FilerBase* filer) {
    // An error already in the filer is kept, so the first cause is what the caller sees.
    if (filer->Status() == kStatusOk) filer->SetStatus(kStatusIoError);
    return filer->Status();
}

}  // namespace

// Returns the previous hook so that a caller can put it back; null returns to the kernel's
// routine. The hook is one global, so it affects the sampling of every list.
CurveApproximateHook CurveDisplayApproximateSet(CurveApproximateHook hook) {
    const CurveApproximateHook old = g_approximate;
    g_approximate = hook;
    return old;
}

// ---- RealsNearRel and transforms ------------------------------------------------------------------------

int RealsNearRel(double a, double b, double factor) {
    // Two values of the same sign are compared relative to their size, with a fixed floor under
    // the scale so that tiny values do not need to match exactly. When the signs differ or one
    // value is zero, only the fixed tolerance counts and factor is not used. A NaN fails the
    // comparisons and gives 0.
    const double difference = std::fabs(a - b);
    if ((a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0)) {
        double scale = std::fabs(a + b) * kRealsNearFactor;
        if (scale < kRealsNearTolerance) scale = kRealsNearTolerance;
        return difference < factor * scale ? 1 : 0;
    }
    return difference < kRealsNearTolerance ? 1 : 0;
}

void KernelTransformLinear(const KernelTransform& t, double out[3][3]) {
    // The mirror negates the third column, that is, z is flipped before the rotation. With an
    // identity rotation, scale 2 and the reflected flag the result is the diagonal 2, 2, -2.
    const double mirror = (t.flags & kKernelTransformReflected) ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = t.scale * t.rotation[i][j] * (j == 2 ? mirror : 1.0);
}

KernelTransform KernelTransformCompose(const KernelTransform& outer, const KernelTransform& inner) {
    // With A = R·M (M the mirror in z when reflected): A' = Ao·Ai, s' = so·si, T' = To + so·Ao·Ti.
    auto proper = [](const KernelTransform& t, double a[3][3]) {
        const double mirror = (t.flags & kKernelTransformReflected) ? -1.0 : 1.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[i][j] = t.rotation[i][j] * (j == 2 ? mirror : 1.0);
    };
    // The mirrors are folded into both matrices before multiplying, since a mirror does not in
    // general commute with a rotation; multiplying the stored rotations alone would go wrong when
    // the inner rotation follows no mirror but the outer one has one.
    double ao[3][3], ai[3][3], a[3][3];
    proper(outer, ao);
    proper(inner, ai);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = ao[i][0] * ai[0][j] + ao[i][1] * ai[1][j] + ao[i][2] * ai[2][j];
    KernelTransform out;
    // Two reflections cancel, hence the exclusive or. When one remains, it is taken out of the
    // product's third column again, so rotation stays a proper rotation and the flag alone carries
    // the mirror.
    const bool reflected = ((outer.flags ^ inner.flags) & kKernelTransformReflected) != 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.rotation[i][j] = a[i][j] * (j == 2 && reflected ? -1.0 : 1.0);
    out.scale = outer.scale * inner.scale;
    const Vector3& ti = inner.translation;
    // The inner translation passes through the outer scale and rotation. With no rotation, outer
    // scale 2 and outer translation x = 1, an inner translation x = 3 gives 1 + 2 * 3 = 7.
    out.translation = Vector3(outer.translation.x + outer.scale * (ao[0][0] * ti.x + ao[0][1] * ti.y + ao[0][2] * ti.z),
                              outer.translation.y + outer.scale * (ao[1][0] * ti.x + ao[1][1] * ti.y + ao[1][2] * ti.z),
                              outer.translation.z + outer.scale * (ao[2][0] * ti.x + ao[2][1] * ti.y + ao[2][2] * ti.z));
    // The scaled flag follows the exact product: scales 2 and 0.5 give 1.0 and no flag. The record
    // reader insists on this same agreement between flag and value.
    out.flags = (reflected ? kKernelTransformReflected : 0) | (out.scale != 1.0 ? kKernelTransformScaled : 0);
    return out;
}

// Fills out in the filed order: rotated, reflected, scaled. Rotation is found by exact comparison
// with the identity, so a matrix that differs by one rounding error counts as rotated; the other
// two come from the stored flags.
void KernelTransformFlags(const KernelTransform& t, bool out[3]) {
    bool rotated = false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (t.rotation[i][j] != (i == j ? 1.0 : 0.0)) rotated = true;
    out[0] = rotated;
    out[1] = (t.flags & kKernelTransformReflected) != 0;
    out[2] = (t.flags & kKernelTransformScaled) != 0;
}

// ---- Records ----------------------------------------------------------------------------------------

void CurveDisplayRecordReset(CurveDisplayRecord* record) {
    // The record owns its points, edge and transform, and all three are released before the
    // assignment overwrites the pointers. The record must have been initialised, or stray pointers
    // would be deleted.
    FreePoints(record);
    DeleteEdge(record->edge);
    delete record->transform;
    *record = CurveDisplayRecord();
}

void CurveDisplayRecordSample(CurveDisplayRecord* record, KernelEntity* edge, double tolerance,
                              const KernelTransform* transform) {
    record->kind = kCurveDisplaySampled;
    // The old points go before anything can fail, so after a failed sampling the record is still
    // of the sampled kind but has no points. The edge and transform of the record are not touched,
    // which lets a refinement pass them in as arguments.
    FreePoints(record);
    KernelEdgeCurve curve;
    double s = 0.0, e = 0.0;
    const KernelStatus read = KernelTrap("edge parameters", [&](KernelStatus* status) {
        if (KernelEdgeCurveOf(edge, &curve) != kModelOk || curve.kind == kKernelCurveNone)
            status->code = kKernelNotDone;
        // The range on the curve itself: a reversed edge's own range [-e, -s] is the curve's [s, e].
        s = curve.start;
        e = curve.end;
    });
    if (read.code != kKernelOk) return;
    std::vector<Point3> points(kCurveSampleMax);
    std::vector<double> parameters(kCurveSampleMax);
    int n = 0;
    const KernelStatus approximated =
        Approximate(edge, s, e, tolerance, kCurveSampleMax, points.data(), parameters.data(), &n);
    // A failed approximation is given the full count, which sends it into the even resampling
    // below.
    if (approximated.code != kKernelOk) n = kCurveSampleMax;
    // Too few points would draw a crude curve, and a count that fills the buffer is not accepted
    // as a finished approximation. Either way the points are replaced by evenly spaced parameters,
    // at the minimum or the maximum count.
    if (n < kCurveSampleMin || n >= kCurveSampleMax) {
        n = n < kCurveSampleMin ? kCurveSampleMin : kCurveSampleMax;
        const KernelStatus resampled = KernelTrap("resample curve", [&](KernelStatus* status) {
            // Dividing by n - 1 includes both ends: with s = 0, e = 3 and n = 4 the parameters are
            // 0, 1, 2, 3. So n must be at least 2.
            for (int i = 0; i < n; ++i)
                if (KernelEdgeEval(edge, s + i * (e - s) / (n - 1), &points[static_cast<std::size_t>(i)]) !=
                    kModelOk) {
                    status->code = kKernelNotDone;
                    return;
                }
        });
        if (resampled.code != kKernelOk) return;
    }
    // Sampling happens in the edge's own space; the transform is applied only to the finished
    // points.
    if (transform)
        for (int i = 0; i < n; ++i) points[static_cast<std::size_t>(i)] = KernelTransformApply(*transform, points[static_cast<std::size_t>(i)]);
    SetPoints(record, n, points.data());
}

// Chooses the record kind from the edge's curve. With keep set the edge is handed over: a sampled
// record holds on to it, and in the other cases it is deleted here. Without keep the edge is only
// read. A null or unreadable edge leaves an empty record.
void CurveDisplayRecordFromEdge(CurveDisplayRecord* record, KernelEntity* edge, double tolerance,
                                int displayValue, int index, int keep) {
    record->kind = kCurveDisplayEmpty;
    record->index = index;
    record->displayValue = static_cast<std::uint16_t>(displayValue);
    FreePoints(record);
    // These pointers are overwritten, not released, so the record must not own an edge or a
    // transform on entry; the list build passes a fresh one.
    record->edge = nullptr;
    record->transform = nullptr;
    record->edgeReference = -1;
    Point3 start, end;
    KernelEdgeCurve curve;
    if (edge && KernelEdgeEndPoints(edge, &start, &end) == kModelOk && KernelEdgeCurveOf(edge, &curve) == kModelOk) {
        int tag = 0;
        // A tag on the edge takes precedence over the caller's display value; both are cut to 16
        // bits.
        if (SubentityTagValue(edge, &tag) == kModelOk) record->displayValue = static_cast<std::uint16_t>(tag);
        if (curve.kind == kKernelCurveNone || curve.kind == kKernelCurveStraight) {
            record->kind = kCurveDisplaySegment;
            const Point3 points[2] = {start, end};
            SetPoints(record, 2, points);
        } else if (curve.kind == kKernelCurveEllipse && curve.ratio == 1.0) {
            // The middle and last entries are filled in below; for an arc the last one is already
            // right.
            Point3 points[3] = {start, end, end};
            int ok = 1;
            // A single vertex means start and end coincide, so the end point could not define the
            // circle and two further points are evaluated instead.
            if (curve.vertices == 1) {
                // A closed circle: the start, then two points a third and two thirds of a turn further on
                // (taken the other way round on an edge that runs against its circle).
                record->kind = kCurveDisplayCircle;
                const double first = curve.start + kCurveCircleTurn * kCurveCircleFirst;
                const double second = curve.start + kCurveCircleTurn * kCurveCircleSecond;
                ok = KernelEdgeEval(edge, curve.reversed ? second : first, &points[1]) == kModelOk &&
                     KernelEdgeEval(edge, curve.reversed ? first : second, &points[2]) == kModelOk;
            } else {
                // An arc: start, the middle of the range, end. The range is the curve's, so a reversed
                // edge's middle needs no negation here.
                record->kind = kCurveDisplayArc;
                ok = KernelEdgeEval(edge, 0.5 * (curve.start + curve.end), &points[1]) == kModelOk;
            }
            // If an evaluation failed, the kind stays circle or arc but the record has no points.
            if (ok) SetPoints(record, 3, points);
        } else {
            CurveDisplayRecordSample(record, edge, tolerance, nullptr);
            // The edge is kept even when sampling gave no points, so a later refinement can try
            // again.
            if (keep) {
                record->edge = edge;
                return;
            }
        }
    }
    if (keep) DeleteEdge(edge);
}

void CurveDisplayRecordRefine(CurveDisplayRecord* record, KernelEntity* edge, double tolerance) {
    // Segments, circles and arcs are exact from their two or three points and need no refinement.
    if (record->kind != kCurveDisplaySampled) return;
    if (record->edge) {
        const double scale = record->transform ? record->transform->scale : kCurveDefaultScale;
        // The tolerance applies to the drawn curve, while sampling works on the untransformed
        // edge. For tolerance 0.1 and scale 2 the edge is sampled to 0.05, which the transform
        // enlarges to 0.1 again.
        CurveDisplayRecordSample(record, record->edge, scale != 0.0 ? tolerance / scale : tolerance,
                                 record->transform);
    } else if (edge) {
        CurveDisplayRecordSample(record, edge, tolerance, nullptr);
    }
}

// Moves the points and, for a kept edge, adds the transform to those already applied. The edge
// itself stays as it was, so the accumulated transform must always describe the way from the edge
// to the current points.
void CurveDisplayRecordTransform(CurveDisplayRecord* record, const KernelTransform& transform) {
    for (int i = 0; i < record->pointCount; ++i) record->points[i] = KernelTransformApply(transform, record->points[i]);
    if (record->edge) {
        if (!record->transform) {
            // The first transform is composed onto a default KernelTransform, which therefore has
            // to be the identity.
            record->transform = new (std::nothrow) KernelTransform();
            if (!record->transform) return;
        }
        *record->transform = KernelTransformCompose(transform, *record->transform);
    }
}

// A deep copy. The old contents are released first, so record and from must be different records.
// When memory for points or transform runs out the record is reset, so no half copy remains.
int CurveDisplayRecordCopy(CurveDisplayRecord* record, const CurveDisplayRecord* from) {
    CurveDisplayRecordReset(record);
    record->kind = from->kind;
    record->index = from->index;
    record->displayValue = from->displayValue;
    record->edgeReference = from->edgeReference;
    if (from->pointCount > 0) {
        SetPoints(record, from->pointCount, from->points);
        if (!record->points) {
            CurveDisplayRecordReset(record);
            return kModelNoMemory;
        }
    }
    // The edge is copied, not shared, since each record deletes its own on reset.
    if (from->edge) record->edge = KernelEdgeCopy(from->edge);
    if (from->transform) {
        record->transform = new (std::nothrow) KernelTransform(*from->transform);
        if (!record->transform) {
            CurveDisplayRecordReset(record);
            return kModelNoMemory;
        }
    }
    return kModelOk;
}

// The order and widths of the fields here must match CurveDisplayRecordRead exactly.
int CurveDisplayRecordWrite(const CurveDisplayRecord* record, FilerBase* filer, PtrArray* edgeTable) {
    filer->WriteByte(record->kind);
    filer->WriteInt32(record->index);
    filer->WriteUInt16(record->displayValue);
    // A kept edge goes into the caller's edge table (filed after the lists as a body record) and the
    // record refers to its position; without a table the reference is -1. The points travel either way,
    // so the record reads back as drawn and refines later from its edge.
    std::int32_t reference = -1;
    if (record->edge && edgeTable) {
        // The count before the push is the position the edge will get: 0 in an empty table. The
        // table only borrows the edge; the record still owns it.
        reference = PtrArrayCount(edgeTable);
        PtrArrayPush(edgeTable, record->edge);
    }
    filer->WriteInt32(reference);
    const std::uint16_t count = record->pointCount;
    filer->WriteUInt16(count);
    for (int i = 0; i < count; ++i) filer->WritePoint3(record->points[i]);
    filer->WriteBool(record->transform != nullptr);
    if (record->transform) {
        const KernelTransform& t = *record->transform;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) filer->WriteDouble(t.rotation[i][j]);
        filer->WritePoint3(Point3(t.translation.x, t.translation.y, t.translation.z));
        filer->WriteDouble(t.scale);
        bool flags[3];
        KernelTransformFlags(t, flags);
        for (bool f : flags) filer->WriteBool(f);
    }
    return filer->Status();
}

// Reads the fields in the order they were written and checks them before use. After a failure the
// record may be partly filled, and the caller has to reset it.
int CurveDisplayRecordRead(CurveDisplayRecord* record, FilerBase* filer) {
    CurveDisplayRecordReset(record);
    std::uint8_t kind = 0;
    std::int32_t index = 0, reference = -1;
    std::uint16_t value = 0, count = 0;
    filer->ReadByte(&kind);
    filer->ReadInt32(&index);
    filer->ReadUInt16(&value);
    filer->ReadInt32(&reference);
    filer->ReadUInt16(&count);
    if (filer->Status() != kStatusOk) return filer->Status();
    // -1 is the only negative reference allowed. The upper limit cannot be checked here, because
    // the edge table is not known yet; CurveDisplayListResolveEdges does that.
    if (kind > kCurveDisplaySampled || reference < -1) return BadData(filer);
    record->kind = kind;
    record->index = index;
    record->displayValue = value;
    record->edgeReference = reference;
    if (count > 0) {
        // The count is 16 bits wide, so a bad one can ask for at most 65535 points.
        record->points = NewPoints(count);
        if (!record->points) {
            filer->SetStatus(kStatusOutOfMemory);
            return filer->Status();
        }
        record->pointCount = count;
        for (int i = 0; i < count; ++i)
            if (filer->ReadPoint3(&record->points[i]) != kStatusOk || filer->Status() != kStatusOk)
                return filer->Status() != kStatusOk ? filer->Status() : BadData(filer);
    }
    bool hasTransform = false;
    filer->ReadBool(&hasTransform);
    if (filer->Status() != kStatusOk) return filer->Status();
    if (hasTransform) {
        KernelTransform t;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) filer->ReadDouble(&t.rotation[i][j]);
        Point3 translation;
        filer->ReadPoint3(&translation);
        t.translation = Vector3(translation.x, translation.y, translation.z);
        filer->ReadDouble(&t.scale);
        bool flags[3] = {false, false, false};
        for (bool& f : flags) filer->ReadBool(&f);
        if (filer->Status() != kStatusOk) return filer->Status();
        // flags[0] has no bit of its own: it is only compared with what the matrix says.
        t.flags = (flags[1] ? kKernelTransformReflected : 0) | (flags[2] ? kKernelTransformScaled : 0);
        bool expected[3];
        KernelTransformFlags(t, expected);
        // The flags must tell what the values say; a scale must be a positive number.
        if (expected[0] != flags[0] || flags[2] != (t.scale != 1.0) || !(t.scale > 0.0) || !std::isfinite(t.scale))
            return BadData(filer);
        record->transform = new (std::nothrow) KernelTransform(t);
        if (!record->transform) filer->SetStatus(kStatusOutOfMemory);
    }
    return filer->Status();
}

// ---- Lists ------------------------------------------------------------------------------------------

CurveDisplayList::CurveDisplayList() = default;

CurveDisplayList::CurveDisplayList(const CurveDisplayList& other) {
    CurveDisplayListCopy(this, &other);
}

CurveDisplayList::~CurveDisplayList() {
    CurveDisplayListDestroy(this);
}

// Sets the state only; records already in the list are neither released nor removed.
void CurveDisplayListInit(CurveDisplayList* list) {
    list->valid = 0;
    list->tolerance = kCurveListDefaultTolerance;
}

int CurveDisplayListCount(const CurveDisplayList* list) {
    return PtrArrayCount(&list->records);
}

// Null for an index out of range and also for an empty slot, which a failed allocation can leave
// behind.
CurveDisplayRecord* CurveDisplayListAt(const CurveDisplayList* list, int i) {
    return i >= 0 && i < PtrArrayCount(&list->records) ? static_cast<CurveDisplayRecord*>(list->records.items[i])
                                                        : nullptr;
}

// Deletes the records with all they own and returns the tolerance to its default. Callers that
// want another tolerance must set it after this call.
void CurveDisplayListClear(CurveDisplayList* list, int valid) {
    const int n = PtrArrayCount(&list->records);
    for (int i = 0; i < n; ++i) {
        auto* record = static_cast<CurveDisplayRecord*>(list->records.items[i]);
        if (!record) continue;
        CurveDisplayRecordReset(record);
        delete record;
    }
    PtrArrayReset(&list->records, -1);
    list->valid = valid;
    list->tolerance = kCurveListDefaultTolerance;
}

void CurveDisplayListDestroy(CurveDisplayList* list) {
    CurveDisplayListClear(list, 0);
    PtrArrayResize(&list->records, 0);
}

void CurveDisplayListCopy(CurveDisplayList* list, const CurveDisplayList* from) {
    CurveDisplayListClear(list, 0);
    const int n = PtrArrayCount(&from->records);
    for (int i = 0; i < n; ++i) {
        const auto* source = static_cast<const CurveDisplayRecord*>(from->records.items[i]);
        CurveDisplayRecord* record = source ? new (std::nothrow) CurveDisplayRecord() : nullptr;
        if (record && CurveDisplayRecordCopy(record, source) != kModelOk) {
            delete record;
            record = nullptr;
        }
        // A null is pushed for an empty source slot or a failed copy, so positions stay the same
        // as in the source; refinement pairs records and edges by position.
        PtrArrayPush(&list->records, record);
    }
    list->valid = from->valid;
    list->tolerance = from->tolerance;
}

// Makes one record per edge, in order, numbered from firstIndex in steps of indexStep: 10 and 5
// give 10, 15, 20. With keep set all the edges pass out of the caller's hands, whether or not the
// build finishes.
void CurveDisplayListBuild(CurveDisplayList* list, const PtrArray* edges, double tolerance, int displayValue,
                           int firstIndex, int indexStep, CurveDisplayPoll* poll1, CurveDisplayPoll* poll2,
                           int keep, int append) {
    const int n = PtrArrayCount(edges);
    if (!append) CurveDisplayListClear(list, 0);
    int index = firstIndex;
    for (int i = 0; i < n; ++i) {
        if (PollStops(poll1) || PollStops(poll2)) {
            // The edges not reached are still the caller's to hand over when keep is set.
            if (keep)
                for (int j = i; j < n; ++j) DeleteEdge(static_cast<KernelEntity*>(edges->items[j]));
            // A stopped build leaves an empty, invalid list; with append set, the records from
            // before this call go too. Edges already handled were either deleted or belong to
            // records cleared here.
            CurveDisplayListClear(list, 0);
            return;
        }
        auto* edge = static_cast<KernelEntity*>(edges->items[i]);
        auto* record = new (std::nothrow) CurveDisplayRecord();
        if (record) {
            CurveDisplayRecordFromEdge(record, edge, tolerance, displayValue, index, keep);
        } else if (keep) {
            DeleteEdge(edge);
        }
        // Pushed even when null, and the index advances as well, so later edges keep their
        // position and number.
        PtrArrayPush(&list->records, record);
        index += indexStep;
    }
    list->valid = 1;
    list->tolerance = tolerance;
}

// Collects the entities in a temporary array and builds from that. With keep set they end up in
// records or deleted, so the caller must not use or delete them through the kernel list
// afterwards.
void CurveDisplayListBuildFromKernelList(CurveDisplayList* list, const KernelEntityList* kernelList,
                                         double tolerance, int displayValue, int firstIndex, int indexStep,
                                         CurveDisplayPoll* poll1, CurveDisplayPoll* poll2, int keep,
                                         int append) {
    PtrArray edges;
    const int n = kernelList ? KernelEntityListCount(kernelList) : 0;
    for (int i = 0; i < n; ++i) PtrArrayPush(&edges, KernelEntityListItem(kernelList, i));
    CurveDisplayListBuild(list, &edges, tolerance, displayValue, firstIndex, indexStep, poll1, poll2, keep,
                          append);
    PtrArrayResize(&edges, 0);
}

void CurveDisplayListRefine(CurveDisplayList* list, const PtrArray* edges, double tolerance) {
    if (!list->valid) return;
    const int n = PtrArrayCount(&list->records);
    const int edgeCount = edges ? PtrArrayCount(edges) : 0;
    for (int i = 0; i < n; ++i) {
        auto* record = static_cast<CurveDisplayRecord*>(list->records.items[i]);
        if (!record) continue;
        // Record i goes with edge i. Records past the end of edges get null and are refined only
        // if they kept their own edge.
        CurveDisplayRecordRefine(record, i < edgeCount ? static_cast<KernelEntity*>(edges->items[i]) : nullptr,
                                 tolerance);
    }
    list->tolerance = tolerance;
}

void CurveDisplayListTransform(CurveDisplayList* list, const KernelTransform& transform) {
    if (!list->valid) return;
    const int n = PtrArrayCount(&list->records);
    for (int i = 0; i < n; ++i)
        if (auto* record = static_cast<CurveDisplayRecord*>(list->records.items[i]))
            CurveDisplayRecordTransform(record, transform);
    // The deviation of the points from the curve grows with the scale, so the tolerance follows:
    // 0.01 under a scale of 10 becomes 0.1.
    list->tolerance *= transform.scale;
}

// Sets the value on every record present, including those whose value came from an edge tag.
void CurveDisplayListSetValue(CurveDisplayList* list, int displayValue) {
    if (!list->valid) return;
    const int n = PtrArrayCount(&list->records);
    for (int i = 0; i < n; ++i)
        if (auto* record = static_cast<CurveDisplayRecord*>(list->records.items[i]))
            record->displayValue = static_cast<std::uint16_t>(displayValue);
}

int CurveDisplayListWrite(const CurveDisplayList* list, FilerBase* filer, PtrArray* edgeTable) {
    filer->WriteBool(list->valid != 0);
    if (!list->valid) return filer->Status();
    // Null slots are not filed: the count is of the records present.
    const int n = PtrArrayCount(&list->records);
    // The count is filed ahead of the records, so it is taken in a pass of its own. Three slots
    // with one null file as 2, and the records after the gap move up one position when read back.
    std::int32_t count = 0;
    for (int i = 0; i < n; ++i)
        if (list->records.items[i]) ++count;
    filer->WriteInt32(count);
    for (int i = 0; i < n && filer->Status() == kStatusOk; ++i)
        if (const auto* record = static_cast<const CurveDisplayRecord*>(list->records.items[i]))
            CurveDisplayRecordWrite(record, filer, edgeTable);
    return filer->Status();
}

// Replaces the list by the filed one, or leaves it empty and invalid on failure. The tolerance is
// not filed, so a list read back has the default one. Kept edges are still only references at this
// point.
int CurveDisplayListRead(CurveDisplayList* list, FilerBase* filer) {
    CurveDisplayListClear(list, 0);
    bool valid = false;
    filer->ReadBool(&valid);
    if (filer->Status() != kStatusOk) return filer->Status();
    // An invalid list was filed as this one flag, so nothing more may be read for it.
    if (!valid) return kStatusOk;
    std::int32_t count = 0;
    filer->ReadInt32(&count);
    if (filer->Status() != kStatusOk) return filer->Status();
    if (count < 0) return BadData(filer);
    // Records are read one by one (never allocated by the count): a count beyond what the filer holds
    // ends in the filer's status at the first record it cannot give.
    for (std::int32_t i = 0; i < count; ++i) {
        auto* record = new (std::nothrow) CurveDisplayRecord();
        if (!record) {
            filer->SetStatus(kStatusOutOfMemory);
            break;
        }
        if (CurveDisplayRecordRead(record, filer) != kStatusOk) {
            CurveDisplayRecordReset(record);
            delete record;
            break;
        }
        PtrArrayPush(&list->records, record);
    }
    if (filer->Status() != kStatusOk) {
        // One bad record discards the whole list; the filer still holds the status to return.
        CurveDisplayListClear(list, 0);
        return filer->Status();
    }
    list->valid = 1;
    return kStatusOk;
}

// Gives each record the edge its filed reference points to. The caller fills the table in the
// order in which writing built it.
void CurveDisplayListResolveEdges(CurveDisplayList* list, PtrArray* edgeTable) {
    const int n = PtrArrayCount(&list->records);
    const int tableCount = edgeTable ? PtrArrayCount(edgeTable) : 0;
    for (int i = 0; i < n; ++i) {
        auto* record = static_cast<CurveDisplayRecord*>(list->records.items[i]);
        if (!record) continue;
        const int reference = record->edgeReference;
        // Cleared whether or not the edge is found, so a second call has no effect on these
        // records.
        record->edgeReference = -1;
        // With a table of three edges, references 0 to 2 are taken and 3 is ignored.
        if (reference < 0 || reference >= tableCount) continue;
        DeleteEdge(record->edge);
        record->edge = static_cast<KernelEntity*>(edgeTable->items[reference]);
        // Ownership moves to the record, and the empty slot keeps the edge from being deleted
        // twice. Edges still in the table afterwards remain the caller's.
        edgeTable->items[reference] = nullptr;
    }
}

}  // namespace drafter
