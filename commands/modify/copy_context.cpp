// The copy context (copy_context.h).
#include "commands/modify/copy_context.h"

#include <cmath>
#include <cstring>

#include "commands/modify/prompt_pick_edit.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/object_entity_ops.h"
#include "editing/packed_codec.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"

namespace drafter {

const Point3 kCopyDefaultPoint{0.0, 0.0, 0.0};

namespace {

// The unit vector the uniform scale of CopyContextFromTransform is applied to.
constexpr double kCopyUnitVector[3] = {1.0, 1.0, 1.0};

CopyContext* g_context = nullptr;
Transform34 g_effective{};

void SlotSave(CopyReaderSlot* slot) {
    slot->position = EntityReaderPosition();
    ReaderPositionsSave(slot->contextReals);
}

void SlotRestore(const CopyReaderSlot& slot) {
    EntityReaderSeek(slot.position);
    ReaderPositionsRestore(slot.contextReals);
}

// The start routine: the effective scale of the copies (run at begin and after an inversion).
void CopyStart(CopyContext* c) {
    c->effectiveScale = c->scale;
    c->pendingCopy = kNullObjectId;
}

// Transforms the finished top-level copy in place by the effective transform → status.
int CopyFinish(CopyContext* c, ObjectId copy) {
    c->pendingCopy = kNullObjectId;
    if (copy == kNullObjectId) return kStatusOk;
    ++c->copies;
    c->lastCopy = copy;
    const Transform34& t = CopyContextTransform();
    if ((t.mask & kTransformElementBits) == 0) return kStatusOk;
    // The record's object may still be open (a sequence end is held): release it before the write.
    IgnoreResult(CurrentObjectRelease());
    ApiObject* object = nullptr;
    int status = ObjectOpen(&object, copy, kOpenForWrite, 0);
    if (status != kStatusOk) return status;
    status = ApiEntityTransformBy(static_cast<ApiEntity*>(object), CopyMatrixOf(t));
    if (status != kStatusOk) {
        // A copy left where its source is would be a copy in the wrong place: it goes again.
        IgnoreResult(DbObjectErase(object, 1));
        --c->copies;
        ++c->failures;
    }
    const int closed = ObjectClose(object);
    return status != kStatusOk ? status : closed;
}

// The copy of the current entity: the record appended to its space; a header waits for its sequence end.
void CopyCurrent(CopyContext* c) {
    LegacyEntityRecord& r = EntityRecord();
    const int role = CurrentEntityRole();
    if (r.TypeCode <= 0) return;  // an erased entity is not copied
    if (role == 2 || role == 3) {
        // A vertex, attribute or sequence end: only inside a copy being made.
        if (c->pendingCopy == kNullObjectId) return;
    }
    if (EntityAppendToSpace() != 0) {
        c->pendingCopy = kNullObjectId;
        return;
    }
    const ObjectId made =
        EntityReaderPosition().id != kNullObjectId ? EntityReaderPosition().id : CurrentEntityId();
    SlotSave(&c->target);
    if (role == 1) {
        c->pendingCopy = made;
        return;
    }
    if (role == 3) {
        IgnoreResult(CopyFinish(c, c->pendingCopy));
        return;
    }
    if (role == 0) IgnoreResult(CopyFinish(c, made));
}

int StepBody() {
    CopyContext* c = g_context;
    if (!c) return 0;
    LegacyEntityRecord& r = EntityRecord();
    const bool follows = r.EntitiesFollow != 0;
    CopyReaderSlot here{};
    SlotSave(&here);
    if (follows) c->target = here;
    CopyCurrent(c);
    // The reader goes back to the source: the walk goes on from there.
    c->source = here;
    SlotRestore(here);
    const int remaining = ExtDataRemaining(&c->extData);
    return remaining;
}

}  // namespace

CopyContext* CopyContextCurrent() {
    return g_context;
}

Matrix44 CopyMatrixOf(const Transform34& t) {
    Matrix44 m;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 4; ++col) m.m[r * 4 + col] = t.m[r][col];
    m.m[12] = 0.0;
    m.m[13] = 0.0;
    m.m[14] = 0.0;
    m.m[15] = 1.0;
    return m;
}

void CopyContextBegin(const Point3* base, const Point3* origin, const double* scale, const Vector3* axes) {
    if (g_context) FatalErrorExit("copy context: a context was opened while another is open");
    auto* c = static_cast<CopyContext*>(MemAllocZeroed(sizeof(CopyContext)));
    ExtDataListInit(&c->extData);
    SlotSave(&c->source);
    c->target = c->source;
    TransformFromAxes(&c->transform, origin ? origin : &kCopyDefaultPoint, axes);
    c->scale = scale ? *scale : kCopyDefaultScale;
    if (base) {
        // The base point maps to the origin: each row's translation less its rotation row dotted with it.
        for (int row = 0; row < 3; ++row)
            c->transform.m[row][3] -= c->transform.m[row][0] * base->x + c->transform.m[row][1] * base->y +
                                      c->transform.m[row][2] * base->z;
        UpdateTransformMask(&c->transform);
    }
    c->base = base ? *base : kCopyDefaultPoint;
    g_context = c;
    CopyStart(c);
}

int CopyContextStep() {
    return StepBody();
}

int CopyContextStepEntry() {
    return StepBody();
}

int CurrentEntityTransformInPlace(const Matrix44& matrix) {
    const int role = CurrentEntityRole();
    if (role == 2 || role == 3 || EntityRecord().TypeCode <= 0 || !EntityRecord().CurrentObject)
        return kWalkStepWritten;
    IgnoreResult(CurrentObjectOpenWrite());
    IgnoreResult(CurrentObjectTransformBy(matrix));
    CurrentObjectCloseWrite();
    // The object is written: the record is not read again before the walker loads the next entity.
    return kWalkStepWritten;
}

int CopyContextTransformInPlace() {
    return CurrentEntityTransformInPlace(CopyMatrixOf(CopyContextTransform()));
}

int CopyContextStepFrom(const CopyReaderSlot* positions, CopyReaderSlot* target) {
    if (!g_context || !positions) return 0;
    if (target) *target = *positions;
    SlotRestore(*positions);
    if (EntityReadHere() != 0) return 0;
    return StepBody();
}

const Transform34& CopyContextTransform() {
    TransformSetIdentity(&g_effective);
    if (!g_context) return g_effective;
    const CopyContext& c = *g_context;
    Point3 moved;
    TransformPointSparse(&moved, &c.base, &c.transform, 1);
    g_context->transformedBase = moved;
    const double s = c.effectiveScale;
    Transform34 scaling;
    TransformSetIdentity(&scaling);
    scaling.m[0][0] = s;
    scaling.m[1][1] = s;
    scaling.m[2][2] = s;
    scaling.m[0][3] = moved.x * (1.0 - s);
    scaling.m[1][3] = moved.y * (1.0 - s);
    scaling.m[2][3] = moved.z * (1.0 - s);
    UpdateTransformMask(&scaling);
    ComposeTransforms(&g_effective, &c.transform, &scaling);
    UpdateTransformMask(&g_effective);
    return g_effective;
}

void CopyContextInvert() {
    if (!g_context) return;
    InvertTransform(&g_context->transform, &g_context->transform);
    CopyStart(g_context);
}

void CopyContextTargetBuffer() {
    if (g_context) SlotRestore(g_context->target);
}

void CopyContextTrailerGet(void* out) {
    if (g_context && out) std::memcpy(out, g_context->trailer, kCopyTrailerBytes);
}

double CopyContextScale() {
    return g_context ? g_context->effectiveScale : kCopyDefaultScale;
}

void CopyContextEnd() {
    if (!g_context) return;
    ObjectPairRelease(&g_context->extData);
    MemFree(g_context);
    g_context = nullptr;
}

int CopyContextFromTransform(const Transform34& matrix) {
    Transform34 t = matrix;
    Vector3 axes[2] = {{t.m[0][0], t.m[1][0], t.m[2][0]}, {t.m[0][1], t.m[1][1], t.m[2][1]}};
    for (Vector3& a : axes) {
        const double length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        if (length > 0.0) a = Vector3{a.x / length, a.y / length, a.z / length};
    }
    const Point3 origin{t.m[0][3], t.m[1][3], t.m[2][3]};
    t.mask = static_cast<std::uint16_t>(t.mask & ~kTransformAnalysed);
    double det = 0.0;
    const std::uint16_t mask = TransformAnalyse(&t, &det);
    if ((mask & kTransformNonSimilar) || det < 0.0) return 0;
    // TransformAnalyse lifts a determinant below its least magnitude to that least value: that is zero.
    const double exact = t.m[0][0] * (t.m[1][1] * t.m[2][2] - t.m[1][2] * t.m[2][1]) -
                         t.m[0][1] * (t.m[1][0] * t.m[2][2] - t.m[1][2] * t.m[2][0]) +
                         t.m[0][2] * (t.m[1][0] * t.m[2][1] - t.m[1][1] * t.m[2][0]);
    if (exact < 0.0) return 0;
    const double scale = std::pow(exact, kCopyScaleExponent) * kCopyUnitVector[0];
    CopyContextBegin(nullptr, &origin, &scale, axes);
    return 1;
}

int CopyContextFromTransformEntry(const Transform34& matrix) {
    return CopyContextFromTransform(matrix);
}

}  // namespace drafter
