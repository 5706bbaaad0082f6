// The formatted text entity: snap and grip points, grip moves, transformation and its undo replay,
// extents.
#include <cstdlib>

#include "database/entity/entity_impl.h"
#include "database/filing/memory_filer.h"
#include "database/core/object_model.h"
#include "database/core/object_services.h"
#include "database/core/undo_replay.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/geometry_helpers.h"
#include "foundation/fatal.h"
#include "foundation/path.h"
#include "foundation/status.h"
#include "geometry/matrix.h"
#include "geometry/point_arrays.h"

namespace drafter {

namespace formatted_text_edit_detail {

// Answers the formatted text's snap point, grips and extents, and changes its location, width and
// direction when a grip is dragged or a matrix applied. Grip indices tie two methods together:
// GetEditPoints appends the box corners as 0 to 3 and the location as 4, and MoveEditPoints
// decodes those numbers. TransformBy files its matrix before it touches a field, and PartialUndo
// reads that record back and sends the inverse through TransformBy again. They all work on the
// stored fields and start no new layout, so the extents follow directly from the changed sizes.
[[noreturn]] void EditFatal(int line, int status) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// Whether the location is a grip of its own when wrapping is on (it lies inside a box edge).
bool LocationIsGrip(int attachment) {
    return attachment == kMTextAttachTopCentre || attachment == kMTextAttachMiddleLeft ||
           attachment == kMTextAttachMiddleCentre || attachment == kMTextAttachMiddleRight ||
           attachment == kMTextAttachBottomCentre;
}

// The attachment mirrored left to right (1-3, 4-6, 7-9) or top to bottom (1-7, 2-8, 3-9); values outside
// 1 to 9 stay.
int SwapLeftRight(int attachment) {
    if (attachment < kMTextAttachTopLeft || attachment > kMTextAttachBottomRight) return attachment;
    const int column = (attachment - 1) % 3;
    return attachment + (2 - column) - column;
}
// The same reflection by rows of three: 2 (row 0) becomes 8, 5 stays 5, 9 (row 2) becomes 3.
int SwapTopBottom(int attachment) {
    if (attachment < kMTextAttachTopLeft || attachment > kMTextAttachBottomRight) return attachment;
    const int row = (attachment - 1) / 3;
    return attachment + 3 * ((2 - row) - row);
}

bool MirrorTextOn() {
    return EntityMirrorTextOn() != 0;
}

}  // namespace formatted_text_edit_detail

// ---- Snaps and grips -------------------------------------------------------------------------------------

int EntityFormattedTextImpl::GetSnapPoints(int snapMode, std::uintptr_t, const void*, const void*,
                                           const void*, std::uintptr_t, Point3Array* outPoints) {
    EntityCheckOpen(this);
    if (snapMode != kMTextSnapInsertion) return kStatusBadArgument;
    // The location has to end up as point 0, so an array that already has points gets its first
    // one overwritten and keeps the rest.
    if (Point3ArrayCount(outPoints) == 0) {
        Point3ArrayAppend(outPoints, location_);
    } else {
        Point3ArraySet(outPoints, 0, location_);
    }
    return kStatusOk;
}

int EntityFormattedTextImpl::GetEditPoints(Point3Array* outPoints, IntArray*, IntArray*) {
    EntityCheckOpen(this);
    if (!WrappingOn()) {
        Point3ArrayAppend(outPoints, location_);
        return kStatusOk;
    }
    Point3 corners[kMTextCornerCount];
    BoxCornersCompute(corners);
    // The order appended here is the index order MoveEditPoints relies on; changing it would make
    // a drag act on the wrong edge.
    for (const Point3& corner : corners) Point3ArrayAppend(outPoints, corner);
    if (formatted_text_edit_detail::LocationIsGrip(attachment_)) Point3ArrayAppend(outPoints, location_);
    return kStatusOk;
}

int EntityFormattedTextImpl::MoveEditPoints(const IntArray* indices, const Vector3& offset) {
    // Comes before the early return, so even an empty or null index list needs the text open for
    // writing.
    AssertWriteWhole();
    const std::int32_t n = indices ? IntArrayCount(indices) : 0;
    if (n == 0) return kStatusOk;
    // Without wrapping the location is the sole grip, so the index values don't matter.
    if (!WrappingOn()) {
        location_ = Point3Add(location_, offset);
        return kStatusOk;
    }
    unsigned mask = 0;
    // The limit counts list entries, not index values: a sixth entry is never looked at. A
    // repeated index sets the same bit again.
    for (std::int32_t i = 0; i < n && i < kMTextGripMaskIndices; ++i) {
        const int index = IntArrayGet(indices, i);
        // Only the grips there are count; an index beyond them adds nothing.
        if (index >= 0 && index <= kMTextGripLocation) mask |= 1u << index;
    }
    // The location grip outranks corners picked with it: indices 0 and 4 give an empty mask, which
    // moves the whole text.
    if (mask & (1u << kMTextGripLocation)) mask = 0;
    // The direction is kept at unit length, so this is the signed distance dragged along the text
    // line; the part of the offset across the line doesn't affect the width.
    const double p = Vector3Dot(direction_, offset);
    const Vector3 along = Vector3Scaled(direction_, p);
    switch (mask & 0xF) {
        // Bits 0 to 3 stand for top left, top right, bottom left and bottom right, so 3 is both
        // top corners and 5 both left ones. These cases shift the text by the full offset and
        // leave the width alone.
        case 0:
        case 3:
        case 5:
        case 6:
        case 7:
        case 15:
            location_ = Point3Add(location_, offset);
            break;
        case 1:
        case 4:
            // A left grip: the one on the location moves the text, any other the left edge.
            if ((mask == 1 && attachment_ == kMTextAttachTopLeft) ||
                (mask == 4 && attachment_ == kMTextAttachBottomLeft)) {
                location_ = Point3Add(location_, offset);
                break;
            }
            // A width that would not stay above 0 keeps the text as it is (location and width).
            if (!(width_ - p > 0.0)) break;
            // The location lies on the dragged edge here, so it must follow for the right edge to
            // stay put: with width 10 and p 3, the location moves 3 along the direction and the
            // width becomes 7.
            if (attachment_ == kMTextAttachTopLeft || attachment_ == kMTextAttachBottomLeft) {
                location_ = Point3Add(location_, along);
            }
            width_ -= p;
            break;
        case 2:
        case 8:
            if ((mask == 2 && attachment_ == kMTextAttachTopRight) ||
                (mask == 8 && attachment_ == kMTextAttachBottomRight)) {
                location_ = Point3Add(location_, offset);
                break;
            }
            // The sign is reversed for the right edge: with width 10, p -4 gives 6, while p -10
            // would give 0 and is refused. Written as a negation, the test also refuses a NaN.
            if (!(width_ + p > 0.0)) break;
            if (attachment_ == kMTextAttachTopRight || attachment_ == kMTextAttachBottomRight) {
                location_ = Point3Add(location_, along);
            }
            width_ += p;
            break;
        default:
            // Opposite corners together (9 to 14): nothing.
            break;
    }
    return kStatusOk;
}

// ---- Transformation --------------------------------------------------------------------------------------

int EntityFormattedTextImpl::TransformBy(const Matrix44& matrix) {
    using namespace formatted_text_edit_detail;
    // The matrix is the undo record (a partial record when undo is recorded, else only the write).
    if (UndoSnapshotFiler* filer = DbObjectBeginPartialRecord(this, kUndoKindSetter)) {
        Point3 origin;
        Vector3 x;
        Vector3 y;
        Vector3 z;
        Matrix44GetAxes(&matrix, &origin, &x, &y, &z);
        // 64-bit: the record's class is its 32-bit class token.
        filer->WriteInt32(static_cast<std::int32_t>(ClassTokenOf(EntityFormattedTextImplClassDesc())));
        filer->WriteInt16(kMTextUndoTransform);
        // PartialUndo reads the origin and the x, y and z axes in this same order, so the two must
        // change together.
        filer->WritePoint3(origin);
        filer->WritePoint3(Point3(x.x, x.y, x.z));
        filer->WritePoint3(Point3(y.x, y.y, y.z));
        filer->WritePoint3(Point3(z.x, z.y, z.z));
        if (filer->Status() != kStatusOk) EditFatal(__LINE__, filer->Status());
    }
    Scale3 scale;
    Matrix44ScaleFactors(&scale, &matrix);
    Point3TransformBy(&location_, &matrix);
    Vector3TransformBy(&normal_, &matrix);
    Vector3TransformBy(&direction_, &matrix);
    // Scaling changes the vectors' lengths, and the grip moves need a unit direction. A zero
    // vector is left alone, as it has no direction to normalise.
    if (Vector3Length(normal_) > 0.0) normal_ = Vector3Unit(normal_);
    if (Vector3Length(direction_) > 0.0) direction_ = Vector3Unit(direction_);
    if (scale.sz < 0.0) {
        if (MirrorTextOn()) {
            normal_ = Vector3Scaled(normal_, kMTextMirrorFactor);
        } else {
            // Must be read after the vectors are transformed, since the angle is that of the new
            // direction. A rotation of a half turn gives 3/2 pi, inside the window, so the
            // direction is reversed; a rotation of 0 gives pi/2, outside it, so attachment 1
            // becomes 7.
            const double r = Rotation() + kMTextMirrorAngleOffset;
            if (r > kMTextMirrorWindowLow && r < kMTextMirrorWindowHigh) {
                direction_ = Vector3Scaled(direction_, kMTextMirrorFactor);
                attachment_ = SwapLeftRight(attachment_);
            } else {
                attachment_ = SwapTopBottom(attachment_);
            }
        }
    }
    // The x factor serves all four sizes. Width and height change by the same ratio, which keeps
    // the wrapping decision as it was.
    if (scale.sx != 1.0) {
        width_ *= scale.sx;
        parse_.height *= scale.sx;
        actualWidth_ *= scale.sx;
        actualHeight_ *= scale.sx;
    }
    return kStatusOk;
}

int EntityFormattedTextImpl::PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) {
    using namespace formatted_text_edit_detail;
    if (descriptor != EntityFormattedTextImplClassDesc()) return EntityImpl::PartialUndo(filer, descriptor);
    std::int16_t kind = 0;
    if (filer->ReadInt16(&kind) != kStatusOk) EditFatal(__LINE__, filer->Status());
    // An unknown kind is handed back before any of the matrix is read.
    if (kind != kMTextUndoTransform) return kStatusPartialNotHandled;
    Point3 origin;
    Point3 axes[3];
    filer->ReadPoint3(&origin);
    for (Point3& axis : axes) filer->ReadPoint3(&axis);
    if (filer->Status() != kStatusOk) EditFatal(__LINE__, filer->Status());
    const Vector3 x(axes[0].x, axes[0].y, axes[0].z);
    const Vector3 y(axes[1].x, axes[1].y, axes[1].z);
    const Vector3 z(axes[2].x, axes[2].y, axes[2].z);
    Matrix44 matrix;
    Matrix44FromAxes(&matrix, &origin, &x, &y, &z);
    Matrix44Invert(&matrix);
    // Going through TransformBy also restores the mirrored attachment and the sizes, and lets the
    // replay file a record of its own.
    if (const int status = TransformBy(matrix); status != kStatusOk) EditFatal(__LINE__, status);
    return kStatusOk;
}

// ---- Extents ---------------------------------------------------------------------------------------------

int EntityFormattedTextImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    EntityBoxSetEmpty(outPair);
    Point3 corners[kMTextCornerCount];
    BoxCornersCompute(corners);
    // All four corners are needed, because two opposite ones would not bound a rotated text.
    for (const Point3& corner : corners) EntityBoxGrow(corner, outPair);
    return kStatusOk;
}

}  // namespace drafter
