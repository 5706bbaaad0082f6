// The paper-space viewport entity.
#include "entities/viewport_entity.h"

#include <algorithm>
#include <cmath>

#include "entities/tagged_read.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_root.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "entities/geometry_helpers.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

namespace entity_viewport_detail {

// Implements a rectangle on the paper layout, held as centre, width and height, plus a link to a
// table record whose position in its table serves as the viewport's number. Corners, extents and
// transforms are all worked out from the centre and size, so no corner is stored. The number is
// looked up through the link at each request, and setting a number replaces the link. The binary
// form stores the link itself, while the group-code form stores the number and finds the link
// again on reading. At close, an erase or unerase of the entity is carried over to the linked
// record, and the two hooks held here let higher layers supply the status and clear the display.
ViewportStatusHook g_statusHook = nullptr;
ViewportEraseDisplayHook g_eraseDisplayHook = nullptr;

// The caller passes its own __LINE__, since using the macro in here would report this function's
// line for every failure. It does not return, so callers need no code after it.
[[noreturn]] void ViewportFatal(int line, int code) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(code));
}

// Opens the linked record for write (erased records too), erases or unerases it and closes it; failures
// are fatal reports.
void LinkedRecordErase(ObjectId link, int flag) {
    ApiObject* record = nullptr;
    if (const int status = ObjectOpen(&record, link, kOpenForWrite, 1); status != kStatusOk) {
        ViewportFatal(__LINE__, status);
    }
    if (const int status = DbObjectErase(record, flag); status != kStatusOk) {
        // The record is closed before the report, and the status of that close is dropped so that
        // the erase failure is the one reported.
        ObjectClose(record);
        ViewportFatal(__LINE__, status);
    }
    if (const int status = ObjectClose(record); status != kStatusOk) ViewportFatal(__LINE__, status);
}

}  // namespace entity_viewport_detail

// ---- Services of higher layers ------------------------------------------------------------------------

ViewportStatusHook ViewportStatusHookSet(ViewportStatusHook hook) {
    // The previous hook is handed back so that a caller can put it back later; passing null
    // uninstalls the hook, and ViewportStatus then answers 0.
    const ViewportStatusHook previous = entity_viewport_detail::g_statusHook;
    entity_viewport_detail::g_statusHook = hook;
    return previous;
}

std::int16_t ViewportStatus(int number) {
    return entity_viewport_detail::g_statusHook ? entity_viewport_detail::g_statusHook(number) : 0;
}

ViewportEraseDisplayHook ViewportEraseDisplayHookSet(ViewportEraseDisplayHook hook) {
    const ViewportEraseDisplayHook previous = entity_viewport_detail::g_eraseDisplayHook;
    entity_viewport_detail::g_eraseDisplayHook = hook;
    return previous;
}

// ---- EntityViewportImpl -------------------------------------------------------------------------------

EntityViewportImpl::EntityViewportImpl(ApiObject* publicObject) : EntityImpl(publicObject) {}

ClassDescriptor* EntityViewportImpl::ClassDesc() const {
    return EntityViewportImplClassDesc();
}

// Called before the field changes by the setters of the corners and the number; the height, width
// and centre setters and TransformBy use AssertWriteWhole instead.
void EntityViewportImpl::AssertWriteOnly() {
    DbObjectNotifyWriter(this, 0, 0, kUndoKindSetter);
}

std::int16_t EntityViewportImpl::ViewportGetNumber() {
    EntityCheckOpen(this);
    if (viewportLinkId_ == kNullObjectId) return 0;
    ApiTableRecord* record = nullptr;
    // The last argument also admits erased records, so a viewport whose record was erased with it
    // can still tell its number.
    if (ObjectOpenAsTableRecord(&record, viewportLinkId_, kOpenForRead, 1) != kStatusOk) return 0;
    int index = 0;
    if (TableRecordImpl* impl = TableRecordImplOf(record)) index = TableRecordIndex(impl);
    if (const int status = ObjectClose(record); status != kStatusOk) {
        entity_viewport_detail::ViewportFatal(__LINE__, status);
    }
    // Zero stands for "no number", so a negative index is folded into it and callers need to test
    // only for 0.
    return static_cast<std::int16_t>(index < 0 ? 0 : index);
}

int EntityViewportImpl::ViewportSetNumber(int number) {
    AssertWriteOnly();
    // Starts as null and stays so when there is no database, the table does not open or the
    // position has no record. The old link is then replaced by null and the answer is still
    // kStatusOk, so a caller that must know whether the number was found has to read it back.
    ObjectId id = kNullObjectId;
    ApiDatabase* database = Database();
    ApiViewportNumberTable* table = nullptr;
    if (database && ApiDatabaseOpenSpecialTable(database, &table, kOpenForRead) == kStatusOk) {
        if (SymbolTableImpl* impl = SymbolTableImplOf(table)) {
            if (impl->SymbolTableIdAtPosition(number, &id) != kStatusOk) id = kNullObjectId;
        }
        if (const int status = ObjectClose(table); status != kStatusOk) {
            entity_viewport_detail::ViewportFatal(__LINE__, status);
        }
    }
    viewportLinkId_ = id;
    return kStatusOk;
}

// With centre (10, 5), width 4 and height 2 the first corner is (8, 4) and the second (12, 6). The
// z does not come from the centre.
int EntityViewportImpl::ViewportGetFirstCorner(Point3* outPoint) {
    EntityCheckOpen(this);
    *outPoint = Point3(centre_.x - width_ / 2, centre_.y - height_ / 2, kViewportDefaultSize);
    return kStatusOk;
}

int EntityViewportImpl::ViewportSetFirstCorner(const Point3& point) {
    AssertWriteOnly();
    // Moves the rectangle without resizing it: a 4 by 2 viewport given first corner (0, 0) gets
    // centre (2, 1), and its second corner lands on (4, 2). Setting both corners in turn therefore
    // does not span a new rectangle; the later call decides the position. The centre's z is left
    // alone.
    centre_.x = point.x + width_ / 2;
    centre_.y = point.y + height_ / 2;
    return kStatusOk;
}

int EntityViewportImpl::ViewportGetSecondCorner(Point3* outPoint) {
    EntityCheckOpen(this);
    *outPoint = Point3(centre_.x + width_ / 2, centre_.y + height_ / 2, kViewportDefaultSize);
    return kStatusOk;
}

int EntityViewportImpl::ViewportSetSecondCorner(const Point3& point) {
    AssertWriteOnly();
    centre_.x = point.x - width_ / 2;
    centre_.y = point.y - height_ / 2;
    return kStatusOk;
}

double EntityViewportImpl::ViewportGetHeight() {
    EntityCheckOpen(this);
    return height_;
}

// The centre stays fixed, so both corners move: raising the height from 2 to 6 shifts each by 2 in
// y. To keep a corner in place, set the size first and the corner afterwards.
int EntityViewportImpl::ViewportSetHeight(double height) {
    AssertWriteWhole();
    height_ = height;
    return kStatusOk;
}

double EntityViewportImpl::ViewportGetWidth() {
    EntityCheckOpen(this);
    return width_;
}

int EntityViewportImpl::ViewportSetWidth(double width) {
    AssertWriteWhole();
    width_ = width;
    return kStatusOk;
}

Point3 EntityViewportImpl::ViewportGetCentre() {
    EntityCheckOpen(this);
    return centre_;
}

int EntityViewportImpl::ViewportSetCentre(const Point3& centre) {
    AssertWriteWhole();
    centre_ = centre;
    return kStatusOk;
}

// The placeholders: the getter answers the fixed value after the open check; the setter ignores its value.
#define DRAFTER_VIEWPORT_PLACEHOLDER(Name, Type, ArgType, Value) \
    Type EntityViewportImpl::ViewportGet##Name() {               \
        EntityCheckOpen(this);                                   \
        return Value;                                            \
    }                                                            \
    int EntityViewportImpl::ViewportSet##Name(ArgType) {         \
        return kStatusOk;                                        \
    }
// Each line expands to one getter and setter pair and must agree with the header's declarations.
// The argument type is given apart from the value type because points and vectors are returned by
// value but taken by reference.
DRAFTER_VIEWPORT_PLACEHOLDER(ViewTarget, Point3, const Point3&, Point3())
DRAFTER_VIEWPORT_PLACEHOLDER(ViewDirection, Vector3, const Vector3&, Vector3())
DRAFTER_VIEWPORT_PLACEHOLDER(ViewHeight, double, double, kViewportDefaultSize)
DRAFTER_VIEWPORT_PLACEHOLDER(LensLength, double, double, kViewportDefaultSize)
DRAFTER_VIEWPORT_PLACEHOLDER(FrontClip, double, double, kViewportDefaultSize)
DRAFTER_VIEWPORT_PLACEHOLDER(BackClip, double, double, kViewportDefaultSize)
DRAFTER_VIEWPORT_PLACEHOLDER(ViewMode, std::int32_t, std::int32_t, 0)
DRAFTER_VIEWPORT_PLACEHOLDER(CircleSides, std::int32_t, std::int32_t, 0)
DRAFTER_VIEWPORT_PLACEHOLDER(FastZoom, std::int32_t, std::int32_t, 0)
DRAFTER_VIEWPORT_PLACEHOLDER(UcsIcon, std::int32_t, std::int32_t, 0)
DRAFTER_VIEWPORT_PLACEHOLDER(SnapOn, std::int32_t, std::int32_t, 0)
DRAFTER_VIEWPORT_PLACEHOLDER(GridOn, std::int32_t, std::int32_t, 0)
DRAFTER_VIEWPORT_PLACEHOLDER(SnapStyle, std::int32_t, std::int32_t, 0)
DRAFTER_VIEWPORT_PLACEHOLDER(HiddenLines, std::int32_t, std::int32_t, 0)
DRAFTER_VIEWPORT_PLACEHOLDER(SnapIsoPair, std::int16_t, std::int16_t, 0)
DRAFTER_VIEWPORT_PLACEHOLDER(TwistAngle, double, double, kViewportDefaultSize)
DRAFTER_VIEWPORT_PLACEHOLDER(SnapBase, Point3, const Point3&, Point3())
DRAFTER_VIEWPORT_PLACEHOLDER(SnapSpacing, Vector3, const Vector3&, Vector3())
DRAFTER_VIEWPORT_PLACEHOLDER(GridSpacing, Vector3, const Vector3&, Vector3())
DRAFTER_VIEWPORT_PLACEHOLDER(ViewState, std::int16_t, std::int16_t, 0)
#undef DRAFTER_VIEWPORT_PLACEHOLDER

int EntityViewportImpl::GetExtents(Point3* outPair) {
    EntityCheckOpen(this);
    ViewportGetFirstCorner(&outPair[0]);
    // Both ends of the box start at the first corner, so that growing it by the second works from
    // a real point and not from whatever the caller's array held. The array must have room for two
    // points.
    outPair[1] = outPair[0];
    Point3 second;
    ViewportGetSecondCorner(&second);
    EntityBoxGrow(second, outPair);
    return kStatusOk;
}

void EntityViewportImpl::AfterClose() {
    if (DbObjectErasedInOpen(this)) {
        // The number is needed for the display hook, and it also decides whether anything follows
        // the erase: with 0 neither the record nor the display is touched.
        if (const int number = ViewportGetNumber(); number != 0) {
            entity_viewport_detail::LinkedRecordErase(viewportLinkId_, 1);
            if (entity_viewport_detail::g_eraseDisplayHook) {
                entity_viewport_detail::g_eraseDisplayHook(PublicObject(), number);
            }
        }
    } else if (DbObjectUnerasedInOpen(this) && viewportLinkId_ != kNullObjectId) {
        // A viewport without a record has nothing to bring back.
        entity_viewport_detail::LinkedRecordErase(viewportLinkId_, 0);
    }
    // Runs on each path, after the linked record has been brought into step with the entity.
    EntityImpl::AfterClose();
}

// The fields carry no tags, so their order here must match WriteBinary exactly; a change to one
// needs the same change in the other.
int EntityViewportImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    filer->ReadPoint3(&centre_);
    filer->ReadDouble(&width_);
    filer->ReadDouble(&height_);
    return filer->ReadHardPointerId(&viewportLinkId_);
}

int EntityViewportImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    filer->WritePoint3(centre_);
    filer->WriteDouble(width_);
    filer->WriteDouble(height_);
    return filer->WriteHardPointerId(viewportLinkId_);
}

int EntityViewportImpl::InPaperSpace() {
    HandleNode* node = Node();
    // An entity without a handle node has no owner to compare, so the currently active space
    // decides instead.
    if (!node) return PaperSpaceActive() ? 1 : 0;
    const ObjectId paper = DatabaseSpaceBlockRecordId(Database(), kSpaceBlockRecordSecond);
    if (paper == kNullObjectId) return 0;
    const HandleNode* owner = HandleNodeResolve(ObjectIdToNode(EntityGetOwnerId(this)));
    // The null test keeps two ids that both fail to resolve from counting as the same block.
    return owner != nullptr && owner == HandleNodeResolve(ObjectIdToNode(paper));
}

int EntityViewportImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kViewportEntitySubclassMarker);
    const int number = ViewportGetNumber();
    filer->WriteGroupPoint(kViewportCodeCentre, centre_.Data(), -1);
    filer->WriteGroupReal(kViewportCodeWidth, width_, -1);
    filer->WriteGroupReal(kViewportCodeHeight, height_, -1);
    // The status comes from the installed hook at the time of writing and is not kept in the
    // entity, which is why reading does not look for it.
    if (filer->Variant() || InPaperSpace())
        filer->WriteGroupInt16(kViewportCodeStatus, ViewportStatus(number));
    filer->WriteGroupInt16(kViewportCodeNumber, static_cast<std::int16_t>(number));
    return filer->Status();
}

int EntityViewportImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    int number = 0;
    const int status = TaggedSubsectionRead(filer, kViewportEntitySubclassMarker, [&](const TypedValue& item) {
        // Items are matched by code, so their order does not matter; a repeated code takes the
        // last value, and a missing one leaves the field as it was.
        if (item.code == kViewportCodeCentre) centre_ = TaggedPoint(item);
        if (item.code == kViewportCodeWidth) width_ = item.value.real;
        if (item.code == kViewportCodeHeight) height_ = item.value.real;
        // The number is only collected inside the loop; the lookup waits until the subsection has
        // been read. A missing, zero or negative number leaves the existing link in place.
        if (item.code == kViewportCodeNumber) number = item.value.int16;
    });
    // The status is the display's to give; the number links the viewport to its record of the drawing.
    if (number > 0) viewportLinkId_ = TaggedRecordIdAtPosition(kRecordKindViewportNumber, number);
    return status;
}

int ViewportEntitySetNumber(ApiObject* viewport, int number) {
    // A null object and an object of another kind both end up as a null impl and get the same
    // answer.
    auto* impl = viewport ? KindCast<EntityViewportImpl>(ObjectImpl(viewport)) : nullptr;
    if (!impl) return kStatusBadArgument;
    return impl->ViewportSetNumber(number);
}

DbObjectImpl* EntityViewportImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityViewportImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

int EntityViewportImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    // Absolute values keep the size from turning negative under a mirror: a scale of -1 in x moves
    // the centre but leaves the width as it was.
    const double ax = std::fabs(matrix.At(0, 0));
    const double ay = std::fabs(matrix.At(1, 1));
    const double reach = std::max(1.0, std::max(ax, ay));
    // The stored form has no angle, so only matrices that keep the sides along the axes are
    // accepted. The tolerance grows with the scale, with 1 as its floor, so rounding in a large
    // scale is not taken for a turn. A quarter turn fails because its off-diagonal terms are 1 and
    // its diagonal is 0; a scale that flattens x or y fails as well. This test must come before
    // the first field changes.
    if (std::fabs(matrix.At(1, 0)) > GeomTolerance * reach || std::fabs(matrix.At(0, 1)) > GeomTolerance * reach ||
        ax <= GeomTolerance || ay <= GeomTolerance) {
        return kStatusBadArgument;
    }
    // Scaling by 2 in x and 3 in y about the origin takes centre (10, 5) and size 4 by 2 to centre
    // (20, 15) and size 8 by 6.
    Point3TransformBy(&centre_, &matrix);
    width_ *= ax;
    height_ *= ay;
    return kStatusOk;
}

}  // namespace drafter
