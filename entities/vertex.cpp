// Vertices of polylines and meshes.
#include "entities/vertex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "entities/tagged_read.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "database/core/object_services.h"
#include "entities/geometry_helpers.h"
#include "entities/polyline.h"
#include "entities/seq_end.h"
#include "foundation/status.h"

namespace drafter {

namespace vertex_detail {

// Copies the bits of a double into one slot word; memcpy does this without breaking aliasing
// rules, and the assert stops a build whose pointers are narrower than a double. With 64-bit
// words, 1.0 becomes 0x3FF0000000000000. The word is cleared first so that bytes beyond the
// double, if there are any, are defined.
std::uintptr_t RealToWord(double value) {
    static_assert(sizeof(std::uintptr_t) >= sizeof(double));
    std::uintptr_t word = 0;
    std::memcpy(&word, &value, sizeof value);
    return word;
}

// The exact inverse of RealToWord: the word is reinterpreted, not converted, so it must hold bits
// that RealToWord produced.
double WordToReal(std::uintptr_t word) {
    double value = 0.0;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// Exact comparison; a NaN counts as 0.
bool RealIsZero(double value) {
    // Negative zero compares equal to 0.0, so it counts as zero too. There is no tolerance: a tiny
    // nonzero value is still kept as an element.
    return value == 0.0 || std::isnan(value);
}

void WriteReal(FilerStub* filer, std::int16_t code, double value) {
    filer->WriteGroupReal(code, value, -1);
}

}  // namespace vertex_detail

using vertex_detail::RealIsZero;

// ---- EntityVertexBaseImpl -------------------------------------------------------------------------------

EntityVertexBaseImpl::EntityVertexBaseImpl(ApiObject* publicObject) : VertexImplInterface(publicObject) {
    // The flag is added to those the base constructor has already set; assigning it alone would
    // lose them.
    SetFlags(Flags() | kDbFlagSubEntity);
}

ClassDescriptor* EntityVertexBaseImpl::ClassDesc() const {
    return EntityVertexBaseImplClassDesc();
}

// The base holds no position: after the open check the caller's point is handed back as it came
// in. The derived classes that have coordinates override this.
Point3* EntityVertexBaseImpl::VertexGetPosition(Point3* outPoint) {
    VertexCheckOpen();
    return outPoint;
}

// The point is ignored here, but the whole-object assert still runs, so the call counts as a write
// even on a plain base vertex.
int EntityVertexBaseImpl::VertexSetPosition(const Point3&) {
    AssertWriteWhole();
    return kStatusOk;
}

void EntityVertexBaseImpl::VertexCheckOpen() const {
    EntityCheckOpen(this);
}

int EntityVertexBaseImpl::VertexReserved() {
    return kVertexReservedAnswer;
}

std::uint8_t EntityVertexBaseImpl::StoredFlags() const {
    const std::uint32_t word = EntityFlags();
    // The two shifts differ because flag bit 4 has no place in the word. Bits 11 and 12 shifted by
    // 11 give 1 and 2; bits 13 and 14 shifted by 10 give 8 and 16. A word holding 0x5000 therefore
    // reads as 0x12, tangent used plus spline frame.
    return static_cast<std::uint8_t>(((word >> kVertexFlagsLowShift) & 0x03) |
                                     ((word >> kVertexFlagsHighShift) & 0x18));
}

void EntityVertexBaseImpl::StoreFlags(std::uint8_t flags) {
    // Bits outside 0x1B, the class bits among them, are dropped here, so a byte from
    // VertexGetFlags can be passed straight back. For 0x12 the low part gives 0x1000 and the high
    // part 0x4000.
    const std::uint32_t bits = (static_cast<std::uint32_t>(flags & 0x03) << kVertexFlagsLowShift) |
                               (static_cast<std::uint32_t>(flags & 0x18) << kVertexFlagsHighShift);
    // The old four bits are cleared before the new ones go in, and the rest of the word is kept,
    // since it also carries other entity flags such as the presence bits of the derived slots.
    SetEntityFlags((EntityFlags() & ~kVertexEntityFlagsMask) | bits);
}

void EntityVertexBaseImpl::VertexSetFlags(std::uint8_t flags) {
    StoreFlags(flags);
}

std::uint8_t EntityVertexBaseImpl::VertexGetFlags() {
    // The class bits come from the virtual ClassBits and are never stored. A polygon mesh vertex
    // with the spline frame bit reports 0x10 | 0x40 = 0x50.
    return static_cast<std::uint8_t>(StoredFlags() | ClassBits());
}

ObjectId* EntityVertexBaseImpl::GetBlockId(ObjectId* outId) {
    *outId = SubEntityBlockId(this);
    return outId;
}

EntityAccessData* EntityVertexBaseImpl::ResetAccessData() {
    return SubEntityResetAccessData(this);
}

void EntityVertexBaseImpl::AfterClose() {
    SubEntityNotifyOwner(this);
}

// A vertex is a single point, so the box has no size. The position comes through the virtual
// getter, so one body serves the derived classes, including the 2-D vertex with its optional z.
int EntityVertexBaseImpl::GetExtents(Point3* outPair) {
    Point3 position;
    VertexGetPosition(&position);
    outPair[0] = position;
    outPair[1] = position;
    return kStatusOk;
}

std::uint32_t EntityVertexBaseImpl::ClassFlags() const {
    return kSubEntityClassFlags;
}

// Reads in the order WriteBinary writes: entity data, flag byte, position. Each value is stored
// only if its own read succeeded, and the filer's status reports a failure to the caller. Derived
// readers must call this first and then read their own items.
int EntityVertexBaseImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    std::uint8_t flags = 0;
    if (filer->ReadByte(&flags) == kStatusOk) VertexSetFlags(flags);
    Point3 position;
    // The virtual hook lets each class store the point in its own fields. VertexSetPosition would
    // not do here, because EntityVertexPointImpl records a modification in it.
    if (filer->ReadPoint3(&position) == kStatusOk) StorePosition(position);
    return filer->Status();
}

// The base has nowhere to put a position, so a point that was read is dropped. A derived class
// that keeps coordinates must override this, or they are lost on every binary read.
void EntityVertexBaseImpl::StorePosition(const Point3&) {}

int EntityVertexBaseImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    // The byte is written with the class bits included. They do no harm on the way back, as
    // VertexSetFlags ends in StoreFlags, which masks them off.
    filer->WriteByte(VertexGetFlags());
    Point3 position;
    VertexGetPosition(&position);
    filer->WritePoint3(position);
    return filer->Status();
}

// Writes the entity's groups and then the vertex marker. Derived writers call this first and add
// their own marker after it; ReadGroupCodes expects the subsections in that same order.
int EntityVertexBaseImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kVertexSubclassMarker);
    return filer->Status();
}

int EntityVertexBaseImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    // Nothing under the base marker is kept, so the callback ignores the items. The subsection
    // still has to be read so that a derived reader goes on to its own marker.
    return TaggedSubsectionRead(filer, kVertexSubclassMarker, [](const TypedValue&) {});
}

EntityVertexBaseImpl* EntityVertexOf(DbObjectImpl* impl) {
    if (!impl) return nullptr;
    // The face record's class descends from the vertex's in the model but its implementation does not
    // stand on the vertex base: it must never be taken for a vertex.
    if (impl->ClassDesc() == EntityPolyFaceRecordImplClassDesc()) return nullptr;
    // KindCast checks the class through its descriptor before the pointer is narrowed, so the
    // static_cast relies on the face record having been turned away above.
    return static_cast<EntityVertexBaseImpl*>(
        KindCast(static_cast<ObjectBase*>(impl), EntityVertexBaseImplClassDesc()));
}

// ---- EntityVertex2dImpl ---------------------------------------------------------------------------------

EntityVertex2dImpl::EntityVertex2dImpl(ApiObject* publicObject) : EntityVertexBaseImpl(publicObject) {
    // Clears the presence bits of the derived slots, so a new vertex starts with all five optional
    // elements absent and each of them reads as 0.
    SetEntityFlags(EntityFlags() & ~kEntityDerivedSlotMask);
}

ClassDescriptor* EntityVertex2dImpl::ClassDesc() const {
    return EntityVertex2dImplClassDesc();
}

int EntityVertex2dImpl::ElementPresent(int element) const {
    return EntitySlotPresent(kEntitySlotDerived + element);
}

// The presence test has to come first: an absent element has no slot word to decode, and 0 is what
// absence means.
double EntityVertex2dImpl::ElementGet(int element) const {
    if (!ElementPresent(element)) return 0.0;
    return vertex_detail::WordToReal(EntitySlotWord(kEntitySlotDerived + element));
}

int EntityVertex2dImpl::ElementSet(int element, double value) {
    const int slot = kEntitySlotDerived + element;
    // Zero is stored by removing the slot, which keeps the rule that a present element is nonzero.
    // Setting a bulge of 0.5 creates its slot; setting it to 0 later takes the slot away and
    // ElementGet returns 0 again. Removing cannot run out of memory, so this path reports success.
    if (RealIsZero(value)) {
        EntityRemoveSlot(slot);
        return kStatusOk;
    }
    return EntityStoreSlot(slot, vertex_detail::RealToWord(value));
}

Point3* EntityVertex2dImpl::VertexGetPosition(Point3* outPoint) {
    *outPoint = Point3(x_, y_, ElementGet(kVertex2dZ));
    return outPoint;
}

int EntityVertex2dImpl::VertexSetPosition(const Point3& point) {
    x_ = point.x;
    y_ = point.y;
    // Only z can fail, as it may need a new slot; x and y are already stored by then. A z of 0
    // removes the element, so a flat vertex carries no slot for it.
    return ElementSet(kVertex2dZ, point.z);
}

int EntityVertex2dImpl::VertexGetType() {
    VertexCheckOpen();
    const std::uint8_t flags = StoredFlags();
    // The order settles which type wins when several bits are set: with both 16 and 8 stored, the
    // answer is 1.
    if (flags & kVertexFlagSplineFrame) return 1;
    if (flags & kVertexFlagSplineFitExtra) return 2;
    if (flags & kVertexFlagCurveFitExtra) return 3;
    return 0;
}

void EntityVertex2dImpl::VertexSetType(int type) {
    AssertWriteWhole();
    // The tangent bit is independent of the type and must survive a change of type. With 0x12
    // stored, type 2 gives 0x02 | 0x08 = 0x0A. A type outside 1 to 3 leaves just the tangent bit.
    std::uint8_t flags = static_cast<std::uint8_t>(StoredFlags() & kVertexFlagTangentUsed);
    if (type == 1) flags |= kVertexFlagSplineFrame;
    if (type == 2) flags |= kVertexFlagSplineFitExtra;
    if (type == 3) flags |= kVertexFlagCurveFitExtra;
    VertexSetFlags(flags);
}

double EntityVertex2dImpl::VertexGetStartWidth() {
    VertexCheckOpen();
    return ElementGet(kVertex2dStartWidth);
}

void EntityVertex2dImpl::VertexSetStartWidth(double width) {
    // Refused before the assert, so a rejected width records nothing. A NaN passes this test and
    // then removes the element in ElementSet.
    if (width < 0.0) return;
    AssertWriteWhole();
    ElementSet(kVertex2dStartWidth, width);
}

double EntityVertex2dImpl::VertexGetEndWidth() {
    VertexCheckOpen();
    return ElementGet(kVertex2dEndWidth);
}

void EntityVertex2dImpl::VertexSetEndWidth(double width) {
    AssertWriteWhole();
    ElementSet(kVertex2dEndWidth, width);
}

double EntityVertex2dImpl::VertexGetBulge() {
    VertexCheckOpen();
    return ElementGet(kVertex2dBulge);
}

void EntityVertex2dImpl::VertexSetBulge(double bulge) {
    AssertWriteWhole();
    ElementSet(kVertex2dBulge, bulge);
}

int EntityVertex2dImpl::VertexGetTangentUsed() {
    VertexCheckOpen();
    return (StoredFlags() & kVertexFlagTangentUsed) != 0;
}

void EntityVertex2dImpl::VertexSetTangentUsed(int used) {
    // A flag setter: no assert and no undo, as VertexSetFlags.
    const std::uint8_t flags = StoredFlags();
    VertexSetFlags(
        static_cast<std::uint8_t>(used ? flags | kVertexFlagTangentUsed : flags & ~kVertexFlagTangentUsed));
}

double EntityVertex2dImpl::VertexGetTangent() {
    VertexCheckOpen();
    return ElementGet(kVertex2dTangent);
}

void EntityVertex2dImpl::VertexSetTangent(double tangent) {
    AssertWriteWhole();
    ElementSet(kVertex2dTangent, tangent);
}

// The 2-D setter neither asserts nor records, so it can serve the binary reader directly.
void EntityVertex2dImpl::StorePosition(const Point3& point) {
    VertexSetPosition(point);
}

int EntityVertex2dImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityVertexBaseImpl::ReadBinary(filer); status != kStatusOk) return status;
    double first = 0.0;
    if (filer->ReadDouble(&first) != kStatusOk) return filer->Status();
    double startWidth = first;
    double endWidth = -first;
    // The sign of the first real tells how many reals follow. A first real of -2.5 means both
    // widths are 2.5 and the next real is already the bulge; 0 or a positive value means the end
    // width comes next. Taking the wrong branch would shift every later value by one real.
    if (first >= 0.0 || std::isnan(first)) {
        if (filer->ReadDouble(&endWidth) != kStatusOk) return filer->Status();
    } else {
        startWidth = -first;
    }
    double bulge = 0.0;
    double tangent = 0.0;
    filer->ReadDouble(&bulge);
    filer->ReadDouble(&tangent);
    // The elements are set only after all reals are in, so a failed read leaves widths, bulge and
    // tangent as they were. The flags and the position have already been stored by the base
    // reader.
    if (filer->Status() != kStatusOk) return filer->Status();
    const double values[] = {startWidth, endWidth, bulge, tangent};
    const int elements[] = {kVertex2dStartWidth, kVertex2dEndWidth, kVertex2dBulge, kVertex2dTangent};
    for (int i = 0; i < 4; ++i) {
        // Zeros are passed on as well: ElementSet removes the slot then, so an element left over
        // from before the read does not survive it.
        if (const int status = ElementSet(elements[i], values[i]); status != kStatusOk) return status;
    }
    return filer->Status();
}

int EntityVertex2dImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityVertexBaseImpl::WriteBinary(filer); status != kStatusOk) return status;
    const double startWidth = ElementGet(kVertex2dStartWidth);
    const double endWidth = ElementGet(kVertex2dEndWidth);
    // Widths of 3 and 3 are written as the single real -3; 3 and 5 as two reals. Equal widths of 0
    // need the two-real form, because negative zero would not be recognised as negative by the
    // reader.
    if (startWidth > 0.0 && endWidth == startWidth) {
        filer->WriteDouble(-startWidth);
    } else {
        filer->WriteDouble(startWidth);
        filer->WriteDouble(endWidth);
    }
    filer->WriteDouble(ElementGet(kVertex2dBulge));
    filer->WriteDouble(ElementGet(kVertex2dTangent));
    return filer->Status();
}

int EntityVertex2dImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityVertexBaseImpl::WriteGroupCodes(filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, kVertex2dSubclassMarker);
    // The owner's defaults: widths and elevation of a 2-D polyline that opens for read.
    double ownerStart = 0.0;
    double ownerEnd = 0.0;
    double ownerZ = 0.0;
    const ObjectId ownerId = static_cast<ObjectId>(SlotWord(0));
    // Without an owner to open, the defaults stay 0 and the vertex writes its widths whenever they
    // are not 0.
    if (Node() && ownerId != kNullObjectId) {
        ApiObject* owner = nullptr;
        if (ObjectOpenEntity(ownerId, &owner, kOpenForRead, 0, 0) == kStatusOk && owner) {
            if (EntityPolyline2dImpl* polyline = EntityPolyline2dOf(ObjectImpl(owner))) {
                ownerStart = polyline->PolylineGetStartWidth();
                ownerEnd = polyline->PolylineGetEndWidth();
                ownerZ = polyline->PolylineGetElevation();
            }
            // Closed only on the path where the open succeeded. The defaults were copied into
            // locals, so nothing refers to the polyline after this.
            ObjectClose(owner);
        }
    }
    // The third coordinate is the polyline's elevation, not the vertex's own optional z; the group
    // reader correspondingly takes only x and y from this point.
    const double point[3] = {x_, y_, ownerZ};
    filer->WriteGroupPoint(kGroupCodeVertexPoint, point, -1);
    const double startWidth = ElementGet(kVertex2dStartWidth);
    const double endWidth = ElementGet(kVertex2dEndWidth);
    // A width is left out only when it equals the owner's default, because the reader fills a
    // missing one from the owner. On a polyline with a default of 0.5, a vertex of width 0 must
    // write the 0, or it would come back as 0.5. A nonzero variant writes every group regardless.
    if (variant || startWidth != ownerStart)
        vertex_detail::WriteReal(filer, kGroupCodeVertexStartWidth, startWidth);
    if (variant || endWidth != ownerEnd) vertex_detail::WriteReal(filer, kGroupCodeVertexEndWidth, endWidth);
    const double bulge = ElementGet(kVertex2dBulge);
    // Bulge, flags and tangent do not depend on the owner: the reader starts them at 0, so they
    // can be left out exactly when they are 0.
    if (variant || bulge != 0.0) vertex_detail::WriteReal(filer, kGroupCodeVertexBulge, bulge);
    const std::uint8_t flags = VertexGetFlags();
    if (variant || flags != 0)
        filer->WriteGroupInt16(kGroupCodeVertexFlags, static_cast<std::int16_t>(flags));
    const double tangent = ElementGet(kVertex2dTangent);
    if (variant || tangent != 0.0) vertex_detail::WriteReal(filer, kGroupCodeVertexTangent, tangent);
    return filer->Status();
}

int EntityVertex2dImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityVertexBaseImpl::ReadGroupCodes(filer) != kStatusOk) return filer->Status();
    // Widths the file leaves out are the owner's defaults: the polyline the vertex is read for.
    double startWidth = 0.0;
    double endWidth = 0.0;
    // The defaults must be fetched before the subsection is read, so that groups 40 and 41 in the
    // file override them. If the owner cannot be opened, missing widths become 0.
    if (const ObjectId ownerId = TaggedReadOwner(); ownerId != kNullObjectId) {
        ApiObject* owner = nullptr;
        if (ObjectOpenEntity(ownerId, &owner, kOpenForRead, 0, 0) == kStatusOk && owner) {
            if (EntityPolyline2dImpl* polyline = EntityPolyline2dOf(ObjectImpl(owner))) {
                startWidth = polyline->PolylineGetStartWidth();
                endWidth = polyline->PolylineGetEndWidth();
            }
            ObjectClose(owner);
        }
    }
    double bulge = 0.0;
    double tangent = 0.0;
    int flags = 0;
    // Values are gathered in locals and applied after the loop, so the groups may come in whatever
    // order. x and y are the exception and are stored directly.
    const int status = TaggedSubsectionRead(filer, kVertex2dSubclassMarker, [&](const TypedValue& item) {
        switch (item.code) {
            case kGroupCodeVertexPoint:
                x_ = item.value.point[0];
                y_ = item.value.point[1];
                break;
            case kGroupCodeVertexStartWidth:
                startWidth = item.value.real;
                break;
            case kGroupCodeVertexEndWidth:
                endWidth = item.value.real;
                break;
            case kGroupCodeVertexBulge:
                bulge = item.value.real;
                break;
            case kGroupCodeVertexFlags:
                flags = static_cast<std::uint16_t>(item.value.int16);
                break;
            case kGroupCodeVertexTangent:
                tangent = item.value.real;
                break;
            default:
                break;
        }
    });
    // Runs even when group 70 was missing, which clears the stored bits; that matches the writer,
    // which leaves the group out for 0.
    StoreFlags(static_cast<std::uint8_t>(flags));
    // Setting stops at the first element that fails, and that failure takes precedence over the
    // subsection's own status.
    if (ElementSet(kVertex2dStartWidth, startWidth) != kStatusOk || ElementSet(kVertex2dEndWidth, endWidth) != kStatusOk ||
        ElementSet(kVertex2dBulge, bulge) != kStatusOk || ElementSet(kVertex2dTangent, tangent) != kStatusOk)
        return kStatusOutOfMemory;
    return status;
}

// ---- Vertices with a world position ---------------------------------------------------------------------

Point3* EntityVertexPointImpl::VertexGetPosition(Point3* outPoint) {
    VertexCheckOpen();
    *outPoint = position_;
    return outPoint;
}

int EntityVertexPointImpl::VertexSetPosition(const Point3& point) {
    AssertWriteWhole();
    position_ = point;
    return kStatusOk;
}

int EntityVertexPointImpl::VertexGetType() {
    VertexCheckOpen();
    const std::uint8_t flags = StoredFlags();
    // The curve-fit bit plays no part in these classes: a vertex with only that bit set reports
    // type 0.
    if (flags & kVertexFlagSplineFrame) return 1;
    if (flags & kVertexFlagSplineFitExtra) return 2;
    return 0;
}

void EntityVertexPointImpl::VertexSetType(int type) {
    AssertWriteWhole();
    // Unlike the 2-D version, the chosen type replaces all stored bits, the tangent bit included.
    // An unknown type leaves the flags alone, though the assert has already run.
    switch (type) {
        case 0:
            VertexSetFlags(0);
            break;
        case 1:
            VertexSetFlags(kVertexFlagSplineFrame);
            break;
        case 2:
            VertexSetFlags(kVertexFlagSplineFitExtra);
            break;
        default:
            break;
    }
}

void EntityVertexPointImpl::StorePosition(const Point3& point) {
    // A read is not a modification: the position is stored without recording.
    position_ = point;
}

int EntityVertexPointImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = EntityVertexBaseImpl::WriteGroupCodes(filer); status != kStatusOk) return status;
    const int variant = filer->Variant();
    filer->WriteGroupText(kGroupCodeSubclass, SubclassMarker());
    filer->WriteGroupPoint(kGroupCodeVertexPoint, position_.Data(), -1);
    // The variant form also carries groups these vertices have no values for, so zeros are
    // written: widths and bulge before the flags, tangent and the four indices 71 to 74 after
    // them.
    if (variant) {
        vertex_detail::WriteReal(filer, kGroupCodeVertexStartWidth, 0.0);
        vertex_detail::WriteReal(filer, kGroupCodeVertexEndWidth, 0.0);
        vertex_detail::WriteReal(filer, kGroupCodeVertexBulge, 0.0);
    }
    // VertexGetFlags already includes the class bits, so the second OR does not change the value.
    // A 3-D vertex on the spline frame writes 0x10 | 0x20 = 48. The group is written even without
    // a variant.
    const auto flags = static_cast<std::uint8_t>(VertexGetFlags() | ClassBits());
    filer->WriteGroupInt16(kGroupCodeVertexFlags, static_cast<std::int16_t>(flags));
    if (variant) {
        vertex_detail::WriteReal(filer, kGroupCodeVertexTangent, 0.0);
        for (int i = 0; i < 4; ++i)
            filer->WriteGroupInt16(static_cast<std::int16_t>(kGroupCodeVertexIndexFirst + i), 0);
    }
    return filer->Status();
}

int EntityVertexPointImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityVertexBaseImpl::ReadGroupCodes(filer) != kStatusOk) return filer->Status();
    int flags = 0;
    const int status = TaggedSubsectionRead(filer, SubclassMarker(), [&](const TypedValue& item) {
        // The position changes as soon as its group is met, while the flags wait until the
        // subsection ends. Without a group 10 the old position stays.
        if (item.code == kGroupCodeVertexPoint) position_ = TaggedPoint(item);
        if (item.code == kGroupCodeVertexFlags) flags = static_cast<std::uint16_t>(item.value.int16);
    });
    // The class's own bits are written with the flags; the class holds them itself.
    StoreFlags(static_cast<std::uint8_t>(flags & ~ClassBits()));
    return status;
}

ClassDescriptor* EntityVertex3dImpl::ClassDesc() const {
    return EntityVertex3dImplClassDesc();
}
// The writer and the reader of EntityVertexPointImpl both ask for this marker, so the two sides
// cannot disagree about the name of the subsection.
const char* EntityVertex3dImpl::SubclassMarker() const {
    return kVertex3dSubclassMarker;
}

ClassDescriptor* EntityMeshVertexImpl::ClassDesc() const {
    return EntityMeshVertexImplClassDesc();
}
const char* EntityMeshVertexImpl::SubclassMarker() const {
    return kMeshVertexSubclassMarker;
}

ClassDescriptor* EntityFaceMeshVertexImpl::ClassDesc() const {
    return EntityFaceMeshVertexImplClassDesc();
}
const char* EntityFaceMeshVertexImpl::SubclassMarker() const {
    return kFaceMeshVertexSubclassMarker;
}

// ---- Makers ---------------------------------------------------------------------------------------------

DbObjectImpl* EntityVertexBaseImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityVertexBaseImpl>(object);
}
DbObjectImpl* EntityVertex2dImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityVertex2dImpl>(object);
}
DbObjectImpl* EntityVertex3dImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityVertex3dImpl>(object);
}
DbObjectImpl* EntityMeshVertexImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityMeshVertexImpl>(object);
}
DbObjectImpl* EntityFaceMeshVertexImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityFaceMeshVertexImpl>(object);
}

// ---- Transforms -----------------------------------------------------------------------------------------

int EntityVertex2dImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    EntityPlaneMap map;
    // The matrix is reduced to a plane map, which supplies everything needed below: the image of a
    // point, the width factor, the mirror state and the image of an angle.
    EntityPlaneMapFromPlaneMatrix(matrix, &map);
    const Point3 p = EntityPlaneMapPoint(map, Point3(x_, y_, ElementGet(kVertex2dZ)));
    x_ = p.x;
    y_ = p.y;
    // A vertex in the plane stays without a z of rounding dust.
    const double reach = std::max(1.0, std::max(std::fabs(p.x), std::fabs(p.y)));
    // The cutoff grows with the coordinates, since rounding error does too: for x = 200 and y = 50
    // it is 200 times GeomTolerance, and it never drops below GeomTolerance itself. A z within it
    // becomes 0, which removes the element.
    int status = ElementSet(kVertex2dZ, std::fabs(p.z) <= GeomTolerance * reach ? 0.0 : p.z);
    const double widths[2] = {ElementGet(kVertex2dStartWidth), ElementGet(kVertex2dEndWidth)};
    if (status == kStatusOk) status = ElementSet(kVertex2dStartWidth, widths[0] * map.scale);
    if (status == kStatusOk) status = ElementSet(kVertex2dEndWidth, widths[1] * map.scale);
    // The sign of a bulge gives the direction in which the arc turns, and a mirror reverses that.
    // The size stays as it is.
    if (status == kStatusOk && map.mirrored) status = ElementSet(kVertex2dBulge, -ElementGet(kVertex2dBulge));
    // An absent tangent is skipped, not treated as angle 0: a rotation would turn 0 into a nonzero
    // angle and create an element the vertex never had.
    if (status == kStatusOk && ElementPresent(kVertex2dTangent)) {
        status = ElementSet(kVertex2dTangent, EntityPlaneMapAngle(map, ElementGet(kVertex2dTangent)));
    }
    return status;
}

int EntityVertexPointImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    // The point is transformed in place, so the assert has to come before it, while the old
    // position is still there to be recorded.
    Point3TransformBy(&position_, &matrix);
    return kStatusOk;
}

}  // namespace drafter
