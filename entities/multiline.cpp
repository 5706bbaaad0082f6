// The multiline entity: data, style view, property operations, filing and listing.
#include "entities/multiline.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "database/api/api_annotation.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/tables/header_vars.h"
#include "database/tables/mline_style_impl.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"

namespace drafter {

namespace multiline_detail {

// Both hooks start null, which means the built-in behaviour: no conversion on import, and the
// standard style looked up in the current database. They are process-wide, so whoever sets one
// should put back the value the setter returned.
ExchangeImportConvertingHook gConvertingHook = nullptr;
MlineStandardStyleHook gStandardStyleHook = nullptr;

// Goes through the style cache, so the style stays open for read after the return and the pointer
// belongs to the cache. A later query for another style id releases the held style; don't keep
// this pointer across such a call.
MlineStyleImpl* StyleImplOf(ObjectId id) {
    ApiMlineStyle* style = MlineStyleCacheOpen(id);
    if (!style) return nullptr;
    return static_cast<MlineStyleImpl*>(FactoryImplOf(style));
}

// The binary filing calls used below carry triples as Point3, so directions, miters and the normal
// pass through this pair of conversions on their way in and out.
Vector3 VectorOf(const Point3& p) {
    return Vector3(p.x, p.y, p.z);
}

Point3 PointOf(const Vector3& v) {
    return Point3(v.x, v.y, v.z);
}

// Tagged reading: the items of one record, gathered before anything is stored.
struct TaggedItems {
    // The initial values stand for items the record does not contain. The counts start at 0, so a
    // record without them yields a multiline with no vertices.
    ObjectId styleId = kNullObjectId;
    double scale = kMlineDefaultScale;
    int justification = kMlineDefaultJustification;
    int flags = 0;
    int vertexCount = 0;
    int elementCount = 0;
    Point3 basePoint;
    Vector3 normal = kEntityDefaultNormal;
    std::vector<Point3> positions;
    std::vector<Vector3> directions;
    std::vector<Vector3> miters;
    // The counts and parameters of all vertices run together here in reading order: for each
    // vertex, one count per element. They are split up again only when the vertices are built.
    std::vector<int> counts;
    std::vector<double> parameters;
};

// Takes one item; false for a code outside the multiline's list.
bool TakeItem(const TypedValue& item, TaggedItems* in) {
    // The pointer is formed for every item but read only in the point and vector cases, where the
    // value really holds three reals.
    const double* p = item.value.point;
    switch (item.code) {
        // Accepted but not stored, since a false return would end the gathering. The style is
        // taken from its id rather than its name, and fill data is not kept by this entity.
        case kMlineCodeStyleName:
        case kMlineCodeFillParameter:
        case kMlineCodeFillCount:
            return true;
        case kMlineCodeBasePoint:
            in->basePoint = Point3(p[0], p[1], p[2]);
            return true;
        case kMlineCodePosition:
            in->positions.emplace_back(p[0], p[1], p[2]);
            return true;
        case kMlineCodeDirection:
            in->directions.emplace_back(p[0], p[1], p[2]);
            return true;
        case kMlineCodeMiter:
            in->miters.emplace_back(p[0], p[1], p[2]);
            return true;
        case kMlineCodeScale:
            in->scale = item.value.real;
            return true;
        case kMlineCodeParameter:
            in->parameters.push_back(item.value.real);
            return true;
        case kMlineCodeJustification:
            in->justification = item.value.int16;
            return true;
        case kMlineCodeFlags:
            in->flags = item.value.int16;
            return true;
        case kMlineCodeVertexCount:
            in->vertexCount = item.value.int16;
            return true;
        case kMlineCodeElementCount:
            in->elementCount = item.value.int16;
            return true;
        case kMlineCodeParameterCount:
            // The position in this list is what ties a count to its vertex and element, so even a
            // count of 0 has to be pushed.
            in->counts.push_back(item.value.int16);
            return true;
        case kMlineCodeNormal:
            in->normal = Vector3(p[0], p[1], p[2]);
            return true;
        case kMlineCodeStyleId:
            in->styleId = item.value.id;
            return true;
        default:
            return false;
    }
}

// A group code filer checks the marker itself through AtSubclass. With any other filer the next
// item is consumed and must be a subclass item with non-null text equal to the marker.
int AcceptMultilineMarker(FilerStub* filer) {
    if (GroupCodeFiler* reader = KindCast<GroupCodeFiler>(filer)) return reader->AtSubclass(kMultilineSubclassMarker);
    TypedValueNode item{};
    return filer->ReadNext(&item) == kStatusOk && item.item.code == kGroupCodeSubclass && item.item.value.text &&
           std::strcmp(item.item.value.text, kMultilineSubclassMarker) == 0;
}

}  // namespace multiline_detail

// ---- Seams ----------------------------------------------------------------------------------------------

ExchangeImportConvertingHook ExchangeImportConvertingHookSet(ExchangeImportConvertingHook hook) {
    // Returns the previous hook so that a caller can install its own for a while and restore the
    // old one afterwards.
    const ExchangeImportConvertingHook old = multiline_detail::gConvertingHook;
    multiline_detail::gConvertingHook = hook;
    return old;
}

int ExchangeImportConverting() {
    // Without a hook the answer is 0, and ReadGroupCodes then takes the counts, parameters and
    // style id from the record.
    return multiline_detail::gConvertingHook ? multiline_detail::gConvertingHook() : 0;
}

MlineStandardStyleHook MlineStandardStyleHookSet(MlineStandardStyleHook hook) {
    const MlineStandardStyleHook old = multiline_detail::gStandardStyleHook;
    multiline_detail::gStandardStyleHook = hook;
    return old;
}

int MlineStandardStyle(ObjectId* outId) {
    // An installed hook replaces the whole lookup, and its status is returned unchanged.
    if (multiline_detail::gStandardStyleHook) return multiline_detail::gStandardStyleHook(outId);
    const DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    if (!db) return kMlineStatusNoStandardStyle;
    ObjectId dictionaryId = kNullObjectId;
    // The multiline style dictionary is reached through an id kept in the header variables. A
    // failed lookup and a null id both end in the same status, so callers have one failure to
    // handle.
    if (HeaderVarsGetId(db->HeaderVariables(), kHeaderPosDictionaries, &dictionaryId) != kStatusOk ||
        dictionaryId == kNullObjectId) {
        return kMlineStatusNoStandardStyle;
    }
    ApiObject* object = nullptr;
    if (ObjectOpenTyped(&object, dictionaryId, kOpenForRead, 0, ApiDictionaryClassDesc()) != kStatusOk) {
        return kMlineStatusNoStandardStyle;
    }
    // The lookup writes to a local, so outId changes only when a non-null id was found. The status
    // starts as the failure and is turned to ok in that one case, which lets both outcomes share
    // the close below.
    ObjectId found = kNullObjectId;
    int status = kMlineStatusNoStandardStyle;
    if (ApiDictionaryGetIdAt(static_cast<ApiDictionary*>(object), kMlineStandardStyleName, &found) ==
            kStatusOk &&
        found != kNullObjectId) {
        *outId = found;
        status = kStatusOk;
    }
    if (ObjectClose(object) != kStatusOk) FatalReport("%s", "multiline style dictionary close failed");
    return status;
}

// Opens the style on its own rather than through the cache, so it has to close it again before
// returning. A name longer than size - 1 characters is cut, a null name gives an empty string, and
// on a failed open the buffer is left untouched.
int CopyObjectName(ObjectId styleId, char* buffer, int size) {
    ApiMlineStyle* style = nullptr;
    const int status = ObjectOpenAsMultilineStyle(&style, styleId, kOpenForRead, 0);
    if (status != kStatusOk) return status;
    const char* name = static_cast<MlineStyleImpl*>(FactoryImplOf(style))->GetName();
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", name ? name : "");
    if (ObjectClose(style) != kStatusOk) FatalReport("%s", "multiline style close failed");
    return kStatusOk;
}

// Returns the style open for read and held by the cache; callers must not close it. Repeated
// queries on one style therefore cost a single open. Null comes back for the null id or when the
// open fails.
ApiMlineStyle* MlineStyleCacheOpen(ObjectId id) {
    if (id == kNullObjectId) return nullptr;
    if (ApiObject* held = MlineStyleCacheHeld()) {
        // The id starts as null and the requested id is known not to be null, so a held object
        // that reports no id cannot match and is released.
        ObjectId heldId = kNullObjectId;
        DbObjectGetId(held, &heldId);
        if (heldId == id) return static_cast<ApiMlineStyle*>(held);
        // The old style is let go before the new one is opened, as a single style is held at a
        // time. If the open below then fails, the previous style is no longer held either.
        MlineStyleCacheRelease();
    }
    ApiMlineStyle* style = nullptr;
    if (ObjectOpenAsMultilineStyle(&style, id, kOpenForRead, 0) != kStatusOk) return nullptr;
    MlineStyleCacheHold(style);
    return style;
}

// ---- Locations ------------------------------------------------------------------------------------------

bool MlineLocationEqual(const MultilineLocation& a, const MultilineLocation& b) {
    // Segment and element must match exactly; only the distance has a tolerance, because it is a
    // computed real.
    return a.segment == b.segment && a.element == b.element &&
           std::fabs(a.distance - b.distance) < kMlineParamTolerance;
}

bool MlineLocationBefore(const MultilineLocation& a, const MultilineLocation& b) {
    // Orders by segment first and by distance only within one segment, with no tolerance. The
    // element plays no part, so locations on different elements can be compared.
    return a.segment < b.segment || (a.segment == b.segment && a.distance < b.distance);
}

bool MlineLocationAfter(const MultilineLocation& a, const MultilineLocation& b) {
    return MlineLocationBefore(b, a);
}

bool MlineLocationBeforeOrEqual(const MultilineLocation& a, const MultilineLocation& b) {
    // The tolerance applies only within one segment. When a lies half a tolerance beyond b, this
    // is true and MlineLocationAfter(a, b) is true as well, so the strict and the tolerant tests
    // are not opposites of each other.
    return a.segment < b.segment ||
           (a.segment == b.segment && a.distance < b.distance + kMlineParamTolerance);
}

bool MlineLocationAfterOrEqual(const MultilineLocation& a, const MultilineLocation& b) {
    return MlineLocationBeforeOrEqual(b, a);
}

// ---- The style view -------------------------------------------------------------------------------------

int MultilineStyleView::SetStyleId(ObjectId id) {
    // The open serves only as a test that the id names a multiline style that can be read. The
    // stored id changes after that test succeeds, so a failure leaves the view on its former
    // style.
    ApiMlineStyle* style = nullptr;
    const int status = ObjectOpenAsMultilineStyle(&style, id, kOpenForRead, 0);
    if (status != kStatusOk) return status;
    styleId_ = id;
    if (ObjectClose(style) != kStatusOk) FatalReport("%s", "multiline style close failed");
    return kStatusOk;
}

// Each generated query opens the style through the cache on every call and falls back to the given
// default when that fails. The answers follow the style as it stands now, because nothing is
// copied into the view.
#define DRAFTER_MLINE_VIEW_QUERY(Type, Name, Getter, Default)            \
    Type MultilineStyleView::Name() const {                               \
        const MlineStyleImpl* s = multiline_detail::StyleImplOf(styleId_); \
        return s ? s->Getter() : Default;                                 \
    }
DRAFTER_MLINE_VIEW_QUERY(int, StyleElementCount, ElementCount, 0)
DRAFTER_MLINE_VIEW_QUERY(const char*, StyleName, GetName, "")
DRAFTER_MLINE_VIEW_QUERY(int, StyleShowMiters, GetShowMiters, 0)
DRAFTER_MLINE_VIEW_QUERY(int, StyleStartLineCap, GetStartLineCap, 0)
DRAFTER_MLINE_VIEW_QUERY(int, StyleStartOuterArc, GetStartOuterArc, 0)
DRAFTER_MLINE_VIEW_QUERY(int, StyleStartInnerArcs, GetStartInnerArcs, 0)
DRAFTER_MLINE_VIEW_QUERY(double, StyleStartAngle, GetStartAngle, kMlineStyleDefaultAngle)
DRAFTER_MLINE_VIEW_QUERY(int, StyleEndLineCap, GetEndLineCap, 0)
DRAFTER_MLINE_VIEW_QUERY(int, StyleEndOuterArc, GetEndOuterArc, 0)
DRAFTER_MLINE_VIEW_QUERY(int, StyleEndInnerArcs, GetEndInnerArcs, 0)
DRAFTER_MLINE_VIEW_QUERY(double, StyleEndAngle, GetEndAngle, kMlineStyleDefaultAngle)
DRAFTER_MLINE_VIEW_QUERY(int, StyleFillColor, GetFillColor, 0)
DRAFTER_MLINE_VIEW_QUERY(int, StyleFilled, GetFilled, 0)
#undef DRAFTER_MLINE_VIEW_QUERY

int MultilineStyleView::StyleElement(int index, double* outOffset, int* outColour, int* outLinetype) const {
    const MlineStyleImpl* s = multiline_detail::StyleImplOf(styleId_);
    if (!s) return kStatusBadArgument;
    return s->GetElement(index, outOffset, outColour, outLinetype);
}

// Appends the indices of all elements lying at the offset of the given one, including that element
// itself. With offsets 0.5, 0 and 0.5, element 0 yields 0 and 2. The output is not cleared first,
// so pass an empty vector to get just this group.
int MultilineStyleView::ElementsAtOffset(int element, std::vector<int>* out) const {
    const MlineStyleImpl* s = multiline_detail::StyleImplOf(styleId_);
    if (!s) return kStatusBadArgument;
    double offset = 0.0;
    // An index the style rejects stops here with the style's own status, before anything is
    // appended.
    if (const int status = s->GetElement(element, &offset, nullptr, nullptr); status != kStatusOk) return status;
    for (int i = 0; i < s->ElementCount(); ++i) {
        double other = 0.0;
        s->GetElement(i, &other, nullptr, nullptr);
        if (std::fabs(other - offset) < kMlineParamTolerance) out->push_back(i);
    }
    return kStatusOk;
}

// ---- The entity -----------------------------------------------------------------------------------------

EntityMultilineImpl::EntityMultilineImpl(ApiObject* publicObject) : MultilineImplInterface(publicObject) {}

EntityMultilineImpl::~EntityMultilineImpl() = default;

ClassDescriptor* EntityMultilineImpl::ClassDesc() const {
    return EntityMultilineImplClassDesc();
}

// The point where element e meets vertex v: the vertex position moved along the miter by the first
// parameter of the element. Position (5, 0, 0), miter (0, 1, 0) and parameter 2 give (5, 2, 0). An
// element without parameters falls back to the vertex position. v must be a valid index, since the
// vertex is fetched before List tests it.
Point3 EntityMultilineImpl::Corner(int v, int e) const {
    const MultilineVertex& vertex = vertices_[static_cast<std::size_t>(v)];
    const std::vector<double>* list = List(v, e);
    if (!list || list->empty()) return vertex.position;
    return Point3Add(vertex.position, Vector3Scaled(vertex.miter, (*list)[0]));
}

// The parameter list of one element at one vertex, or null when either index is out of range. The
// pointer leads into vertices_, so it is void once vertices are added or cleared. The overload
// without arguments is unrelated and prints the entity.
const std::vector<double>* EntityMultilineImpl::List(int v, int e) const {
    if (v < 0 || v >= static_cast<int>(vertices_.size()) || e < 0) return nullptr;
    const MultilineVertex& vertex = vertices_[static_cast<std::size_t>(v)];
    if (e >= static_cast<int>(vertex.parameters.size())) return nullptr;
    return &vertex.parameters[static_cast<std::size_t>(e)];
}

int EntityMultilineImpl::MultilineSetStyle(const ObjectId* styleId) {
    // A null pointer is passed on as the null id, so the outcome is whatever status the style open
    // gives for that id.
    return MlineSetStyle(styleId ? *styleId : kNullObjectId);
}

int EntityMultilineImpl::MultilineSetJustification(std::int16_t justification) {
    // Justification is held and filed as a single byte, hence the narrowing from the 16-bit
    // argument.
    return MlineSetJustification(static_cast<std::int8_t>(justification));
}

int EntityMultilineImpl::MultilineSetScale(double scale) {
    return MlineSetScale(scale);
}

int EntityMultilineImpl::MultilineSetNormal(const Vector3& normal) {
    return MlineSetNormal(normal);
}

// ---- The public class's operations known by shape --------------------------------------------------------

int EntityMultilineImpl::MultilineQueryB(std::uintptr_t vertexQuery) {
    EntityCheckOpen(this);
    // The argument is the address of an MlineVertexQuery: its index is read and its position
    // filled in. An index out of range still returns ok, with the base point as the position,
    // because MlineVertexAt answers that way.
    auto* query = reinterpret_cast<MlineVertexQuery*>(vertexQuery);
    if (!query) return kStatusBadArgument;
    query->position = MlineVertexAt(query->index);
    return kStatusOk;
}

int EntityMultilineImpl::MultilineQueryC() {
    return MlineVertexCount();
}

int EntityMultilineImpl::MultilineQueryD(std::uintptr_t outPlane) {
    EntityCheckOpen(this);
    if (!outPlane) return kStatusBadArgument;
    // The integer argument is the address of a Plane owned by the caller, which is overwritten.
    MlinePlane(reinterpret_cast<Plane*>(outPlane));
    return kStatusOk;
}

int EntityMultilineImpl::MultilineQueryE(std::uintptr_t outNormal) {
    EntityCheckOpen(this);
    if (!outNormal) return kStatusBadArgument;
    MlineNormal(reinterpret_cast<Vector3*>(outNormal));
    return kStatusOk;
}

int EntityMultilineImpl::MultilineGetValueA() {
    return MlineIsClosed();
}

int EntityMultilineImpl::MultilineGetValueB() {
    return MlineStartCapsSuppressed();
}

int EntityMultilineImpl::MultilineSetValueB(std::uintptr_t flag) {
    // Any non-zero word counts as on.
    return MlineSetStartCapsSuppressed(flag != 0 ? 1 : 0);
}

int EntityMultilineImpl::MultilineGetValueC() {
    return MlineEndCapsSuppressed();
}

int EntityMultilineImpl::MultilineSetValueC(std::uintptr_t flag) {
    return MlineSetEndCapsSuppressed(flag != 0 ? 1 : 0);
}

// ---- Multiline operations ---------------------------------------------------------------------------------

int EntityMultilineImpl::MlineSetJustification(std::int8_t justification) {
    view_.SetJustification(justification);
    return kStatusOk;
}

int EntityMultilineImpl::MlineSetScale(double scale) {
    view_.SetScale(scale);
    return kStatusOk;
}

// Setting a style also clears every flag, including the closed bit and both cap-suppression bits.
// Set the cap flags after the style, or they are lost. When the style cannot be opened, neither
// the style nor the flags change.
int EntityMultilineImpl::MlineSetStyle(ObjectId styleId) {
    if (const int status = view_.SetStyleId(styleId); status != kStatusOk) return status;
    flags_ = 0;
    return kStatusOk;
}

int EntityMultilineImpl::MlineSetNormal(const Vector3& normal) {
    // A vector shorter than the tolerance has no dependable direction to scale up, so it is kept
    // as given; any other is made unit length. (0, 0, 5) is stored as (0, 0, 1).
    normal_ = Vector3IsShorter(normal, GeomTolerance) ? normal : Vector3Unit(normal);
    return kStatusOk;
}

int EntityMultilineImpl::SetFlag(std::uint16_t flag, int on) {
    // Must come before the change, so that the object is recorded in its old state.
    AssertWriteWhole();
    // The bit operations are carried out in int, hence the cast back to the 16-bit field. Only the
    // named bit changes; the others keep their values.
    flags_ = static_cast<std::uint16_t>(on ? (flags_ | flag) : (flags_ & ~flag));
    return kStatusOk;
}

int EntityMultilineImpl::MlineIsClosed() {
    EntityCheckOpen(this);
    return (flags_ & kMlineFlagClosed) ? 1 : 0;
}

int EntityMultilineImpl::MlineSetStartCapsSuppressed(int on) {
    return SetFlag(kMlineFlagStartCapsOff, on);
}

int EntityMultilineImpl::MlineStartCapsSuppressed() {
    EntityCheckOpen(this);
    return (flags_ & kMlineFlagStartCapsOff) ? 1 : 0;
}

int EntityMultilineImpl::MlineSetEndCapsSuppressed(int on) {
    return SetFlag(kMlineFlagEndCapsOff, on);
}

int EntityMultilineImpl::MlineEndCapsSuppressed() {
    EntityCheckOpen(this);
    return (flags_ & kMlineFlagEndCapsOff) ? 1 : 0;
}

int EntityMultilineImpl::MlineVertexCount() {
    EntityCheckOpen(this);
    return static_cast<int>(vertices_.size());
}

Point3 EntityMultilineImpl::MlineVertexAt(int index) {
    EntityCheckOpen(this);
    // An index out of range, and so any index on an entity without vertices, gives the base point
    // rather than an error. Callers that need to tell the two apart must compare with
    // MlineVertexCount first.
    if (index < 0 || index >= static_cast<int>(vertices_.size())) return basePoint_;
    return vertices_[static_cast<std::size_t>(index)].position;
}

Plane* EntityMultilineImpl::MlinePlane(Plane* outPlane) {
    EntityCheckOpen(this);
    *outPlane = PlaneOf();
    return outPlane;
}

Vector3* EntityMultilineImpl::MlineNormal(Vector3* outNormal) {
    EntityCheckOpen(this);
    *outNormal = normal_;
    return outNormal;
}

// ---- Filing ---------------------------------------------------------------------------------------------

int EntityMultilineImpl::WriteBinary(FilerBase* filer) {
    // The order and width of every item from here on must match ReadBinary exactly, as the binary
    // form has no codes by which a reader could find its place again.
    if (EntityImplWriteBinary(this, filer) != kStatusOk) return filer->Status();
    // The number of lists filed per vertex comes from the style, not from the vertex. Taking it
    // once keeps the count in the header and the loops below in agreement.
    const int m = view_.StyleElementCount();
    filer->WriteHardPointerId(view_.GetStyleId());
    filer->WriteDouble(view_.GetScale());
    filer->WriteInt8(view_.GetJustification());
    filer->WritePoint3(basePoint_);
    filer->WritePoint3(multiline_detail::PointOf(normal_));
    filer->WriteInt16(static_cast<std::int16_t>(flags_));
    filer->WriteInt8(static_cast<std::int8_t>(m));
    if (const int status = filer->WriteInt32(static_cast<std::int32_t>(vertices_.size())); status != kStatusOk) {
        return status;
    }
    for (std::size_t v = 0; v < vertices_.size(); ++v) {
        const MultilineVertex& vertex = vertices_[v];
        filer->WritePoint3(vertex.position);
        filer->WritePoint3(multiline_detail::PointOf(vertex.direction));
        filer->WritePoint3(multiline_detail::PointOf(vertex.miter));
        for (int e = 0; e < m; ++e) {
            const std::vector<double>* list = List(static_cast<int>(v), e);
            // A vertex with fewer lists than the style has elements files a 0 for each missing
            // one, so every vertex still has exactly m groups.
            const int k = list ? static_cast<int>(list->size()) : 0;
            filer->WriteInt16(static_cast<std::int16_t>(k));
            for (int j = 0; j < k; ++j) filer->WriteDouble((*list)[static_cast<std::size_t>(j)]);
            // The fill count. No fill parameters are kept, yet the slot has to be written because
            // the reader expects a second count after each parameter list.
            filer->WriteInt16(0);
        }
        if (filer->Status() != kStatusOk) return filer->Status();
    }
    return filer->Status();
}

int EntityMultilineImpl::ReadBinary(FilerBase* filer) {
    // Cleared before anything is read, so a failed read cannot leave the old vertices beside a new
    // entity header.
    vertices_.clear();
    if (EntityImplReadBinary(this, filer) != kStatusOk) return filer->Status();
    // The fixed part goes into locals first, so that the counts can be tested before the style,
    // scale, base point, normal and flags are replaced.
    ObjectId styleId = kNullObjectId;
    double scale = kMlineDefaultScale;
    std::int8_t justification = kMlineDefaultJustification;
    Point3 base;
    Point3 normal;
    std::int16_t flags = 0;
    std::int8_t m = 0;
    std::int32_t n = 0;
    filer->ReadHardPointerId(&styleId);
    filer->ReadDouble(&scale);
    filer->ReadInt8(&justification);
    filer->ReadPoint3(&base);
    filer->ReadPoint3(&normal);
    filer->ReadInt16(&flags);
    filer->ReadInt8(&m);
    if (const int status = filer->ReadInt32(&n); status != kStatusOk) return status;
    // A damaged count would make every vertex read fail or allocate without end.
    if (m < 0 || m > kMlineMaxElements || n < 0) return kMlineStatusInvalidCount;
    // The id is stored without the test open made by SetStyleId, so reading does not depend on the
    // style being available at this moment.
    view_.SetStyleIdField(styleId);
    view_.SetScale(scale);
    view_.SetJustification(justification);
    basePoint_ = base;
    // Taken as filed; the scaling to unit length done by MlineSetNormal is not repeated here.
    normal_ = multiline_detail::VectorOf(normal);
    flags_ = static_cast<std::uint16_t>(flags);
    for (std::int32_t v = 0; v < n; ++v) {
        MultilineVertex vertex;
        Point3 direction;
        Point3 miter;
        filer->ReadPoint3(&vertex.position);
        filer->ReadPoint3(&direction);
        filer->ReadPoint3(&miter);
        vertex.direction = multiline_detail::VectorOf(direction);
        vertex.miter = multiline_detail::VectorOf(miter);
        if (filer->Status() != kStatusOk) return filer->Status();
        // Creates all m lists up front, so indexing by element is valid below and an element with
        // no parameters still has an empty list that List can return.
        vertex.parameters.resize(static_cast<std::size_t>(m));
        for (int e = 0; e < m; ++e) {
            std::int16_t k = 0;
            if (const int status = filer->ReadInt16(&k); status != kStatusOk) return status;
            // A negative count means the position in the data can no longer be relied on, so the
            // vertices read so far are dropped too.
            if (k < 0) {
                vertices_.clear();
                return kMlineStatusInvalidCount;
            }
            for (int j = 0; j < k; ++j) {
                double value = 0.0;
                if (const int status = filer->ReadDouble(&value); status != kStatusOk) return status;
                vertex.parameters[static_cast<std::size_t>(e)].push_back(value);
            }
            std::int16_t f = 0;
            if (const int status = filer->ReadInt16(&f); status != kStatusOk) return status;
            if (f < 0) {
                vertices_.clear();
                return kMlineStatusInvalidCount;
            }
            // Fill parameters are read and thrown away to bring the filer to the next count. For
            // the sequence 2, 0.5, 0.0, 1, 7.0 the list becomes 0.5 and 0.0, while 7.0 is skipped.
            for (int j = 0; j < f; ++j) {
                double dropped = 0.0;
                if (const int status = filer->ReadDouble(&dropped); status != kStatusOk) return status;
            }
        }
        // A vertex joins the entity only once all its lists have been read, so vertices_ never
        // holds a half-filled one.
        vertices_.push_back(std::move(vertex));
    }
    return filer->Status();
}

int EntityMultilineImpl::WriteGroupCodes(FilerStub* filer) {
    if (EntityImplWriteTagged(this, filer) != kStatusOk) return filer->Status();
    filer->WriteGroupText(kGroupCodeSubclass, kMultilineSubclassMarker);
    char name[kMlineListNameSize + 1] = {};
    // Needs the style to open: if it doesn't, writing stops here with that status, after the
    // entity header and the marker have gone out. A name too long for the buffer is cut to fit.
    if (const int status = CopyObjectName(view_.GetStyleId(), name, sizeof name); status != kStatusOk) {
        return status;
    }
    const int m = view_.StyleElementCount();
    // A local copy, because WriteGroupId takes the address of an id.
    const ObjectId styleId = view_.GetStyleId();
    filer->WriteGroupText(kMlineCodeStyleName, name);
    filer->WriteGroupId(kMlineCodeStyleId, &styleId);
    filer->WriteGroupReal(kMlineCodeScale, view_.GetScale(), -1);
    filer->WriteGroupInt16(kMlineCodeJustification, view_.GetJustification());
    filer->WriteGroupInt16(kMlineCodeFlags, static_cast<std::int16_t>(flags_));
    filer->WriteGroupInt16(kMlineCodeVertexCount, static_cast<std::int16_t>(vertices_.size()));
    filer->WriteGroupInt16(kMlineCodeElementCount, static_cast<std::int16_t>(m));
    filer->WriteGroupPoint(kMlineCodeBasePoint, basePoint_.Data(), -1);
    filer->WriteGroupPoint(kMlineCodeNormal, normal_.Data(), -1);
    // The reader has no vertex or element numbers to go by, so the order carries the meaning:
    // position, direction and miter, then for each element a count followed by its parameters.
    for (std::size_t v = 0; v < vertices_.size(); ++v) {
        const MultilineVertex& vertex = vertices_[v];
        filer->WriteGroupPoint(kMlineCodePosition, vertex.position.Data(), -1);
        filer->WriteGroupPoint(kMlineCodeDirection, vertex.direction.Data(), -1);
        filer->WriteGroupPoint(kMlineCodeMiter, vertex.miter.Data(), -1);
        for (int e = 0; e < m; ++e) {
            const std::vector<double>* list = List(static_cast<int>(v), e);
            const int k = list ? static_cast<int>(list->size()) : 0;
            filer->WriteGroupInt16(kMlineCodeParameterCount, static_cast<std::int16_t>(k));
            for (int j = 0; j < k; ++j) {
                filer->WriteGroupReal(kMlineCodeParameter, (*list)[static_cast<std::size_t>(j)], -1);
            }
            // Always 0, as no fill parameters are kept; TakeItem accepts this code and ignores it.
            filer->WriteGroupInt16(kMlineCodeFillCount, 0);
        }
    }
    return kStatusOk;
}

// Works in three stages: gather all items, test that they fit together, then store. Apart from the
// common entity header, which is read first, a record that is refused leaves the entity as it was.
int EntityMultilineImpl::ReadGroupCodes(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    if (!multiline_detail::AcceptMultilineMarker(filer)) {
        // A filer failure is reported as such; only a filer still in good order makes this an
        // unexpected group code.
        return filer->Status() != kStatusOk ? filer->Status() : kStatusUnexpectedGroupCode;
    }
    multiline_detail::TaggedItems in;
    for (;;) {
        TypedValueNode node{};
        // Marks the node as empty before the read, so a read that returns ok without delivering an
        // item also ends the loop.
        node.item.code = kNoGroupCode;
        if (filer->ReadNext(&node) != kStatusOk || node.item.code == kNoGroupCode) break;
        // An item outside the multiline's list ends the gathering; what was taken up to then goes
        // on to the checks below.
        if (!multiline_detail::TakeItem(node.item, &in)) {
            TypedValueNode after{};
            filer->ReadNext(&after);
            break;
        }
    }
    // Both conditions are needed: the hook must ask for conversion and the filer must report
    // output mode 0. Otherwise the record is taken as it stands.
    const bool converting = ExchangeImportConverting() && filer->OutputMode() == 0;
    if (converting) {
        ObjectId standard = kNullObjectId;
        if (MlineStandardStyle(&standard) != kStatusOk) {
            return kMlineStatusNoStandardStyle;
        }
        // In a conversion the style, element count and scale from the record are replaced, and its
        // counts and parameters go unused. The two lists per vertex are worked out from the miter,
        // direction and justification instead.
        in.styleId = standard;
        in.elementCount = 2;
        in.scale = kMlineDefaultScale;
    } else {
        // Counts the lists cannot satisfy are refused before anything is stored.
        if (in.vertexCount < 0 || in.elementCount < 0 || in.elementCount > kMlineMaxElements) {
            return kMlineStatusInvalidCount;
        }
        // One count is needed per vertex and element, and the counts together say how many
        // parameters must exist. Three vertices with two elements need 6 counts; if each is 2, at
        // least 12 parameters. Surplus values are allowed and ignored.
        const std::size_t lists = static_cast<std::size_t>(in.vertexCount) * static_cast<std::size_t>(in.elementCount);
        if (in.counts.size() < lists) return kMlineStatusInvalidCount;
        std::size_t needed = 0;
        for (std::size_t i = 0; i < lists; ++i) {
            // Tested before the cast below, which would turn a negative count into a huge unsigned
            // number.
            if (in.counts[i] < 0) return kMlineStatusInvalidCount;
            needed += static_cast<std::size_t>(in.counts[i]);
        }
        if (in.parameters.size() < needed) return kMlineStatusInvalidCount;
    }
    // A negative vertex count can get this far only in a conversion, where the checks above are
    // skipped; it is treated as no vertices.
    const std::size_t n = static_cast<std::size_t>(in.vertexCount < 0 ? 0 : in.vertexCount);
    if (in.positions.size() < n || in.directions.size() < n || in.miters.size() < n) {
        return kMlineStatusInvalidCount;
    }
    view_.SetStyleIdField(in.styleId);
    view_.SetScale(in.scale);
    view_.SetJustification(static_cast<std::int8_t>(in.justification));
    flags_ = static_cast<std::uint16_t>(in.flags);
    basePoint_ = in.basePoint;
    normal_ = in.normal;
    vertices_.clear();
    // PlaneOf takes no arguments and sees only the members, so it has to come after the new base
    // point and normal are stored. The conversion below measures its angles in this plane.
    const Plane plane = PlaneOf();
    // Two cursors through the gathered flat lists. They advance in the order the items were
    // written, vertex by vertex and element by element, and the checks above guarantee that they
    // stay within bounds.
    std::size_t nextCount = 0;
    std::size_t nextParameter = 0;
    for (std::size_t v = 0; v < n; ++v) {
        MultilineVertex vertex;
        vertex.position = in.positions[v];
        vertex.direction = in.directions[v];
        vertex.miter = in.miters[v];
        vertex.parameters.resize(static_cast<std::size_t>(in.elementCount));
        for (int e = 0; e < in.elementCount; ++e) {
            std::vector<double>& list = vertex.parameters[static_cast<std::size_t>(e)];
            if (converting) {
                // Parameters are measured along the miter, so an offset square to the line has to
                // be divided by the sine of the angle between miter and direction. At 90 degrees
                // the sine is 1 and nothing changes; at 45 degrees an offset of 0.5 becomes 0.5 /
                // 0.7071, about 0.7071.
                const double s = MlineBoundedSine(AngleInPlane(vertex.miter, plane),
                                                  AngleInPlane(vertex.direction, plane));
                // The shift of both elements for the justification. Any value other than top or
                // zero takes the last branch, so an unknown justification is laid out like bottom.
                const double j = in.justification == kMlineJustifyTop    ? 0.0
                                 : in.justification == kMlineJustifyZero ? kMlineHalf
                                                                         : kMlineDefaultScale;
                const double elementOffset = e == 0 ? 0.0 : kMlineSecondElement;
                // Each converted list has two entries: the offset along the miter, which Corner
                // reads as entry 0, and a second entry of 0.
                list.push_back((j + elementOffset) * in.scale / s);
                list.push_back(0.0);
            } else {
                const int k = in.counts[nextCount++];
                for (int i = 0; i < k; ++i) list.push_back(in.parameters[nextParameter++]);
            }
        }
        vertices_.push_back(std::move(vertex));
    }
    const int status = filer->Status();
    // Running out of data is the normal way for the gathering loop to end, so it is reported as
    // success; any other filer status is passed on.
    return status == kStatusEndOfData ? kStatusOk : status;
}

// ---- Draw services and small helpers ----------------------------------------------------------------

namespace multiline_detail {
MlineDrawServices g_drawServices;
}  // namespace multiline_detail

// Replaces the whole set of services at once and returns the old set, so a caller can restore it.
MlineDrawServices MlineDrawServicesSet(const MlineDrawServices& services) {
    const MlineDrawServices old = multiline_detail::g_drawServices;
    multiline_detail::g_drawServices = services;
    return old;
}

Point3 MlineListPoint(const Point3& p) {
    const MlineDrawServices& draw = MlineDrawServicesGet();
    // Without a conversion service the point is returned unchanged, in world coordinates.
    return draw.pointWorldToUcs ? draw.pointWorldToUcs(p) : p;
}

// The sine of the angle from direction to miter, kept away from zero so that dividing by it stays
// finite where the two are nearly parallel.
double MlineBoundedSine(double miterAngle, double directionAngle) {
    double s = std::sin(NormalizeAngle(miterAngle - directionAngle));
    if (s > kMlineSineBoundNegative && s < kMlineSineBoundPositive) {
        // The sign is kept, so the offset stays on its side of the line: a tiny negative sine
        // becomes the negative bound, while exactly 0 takes the positive one.
        s = s >= 0.0 ? kMlineSineBoundPositive : kMlineSineBoundNegative;
    }
    return s;
}

// ---- Listing --------------------------------------------------------------------------------------------

int EntityMultilineImpl::List() {
    EntityCheckOpen(this);
    std::string line = MsgTextOr(kMlineMessageGroup, kMlineMsgHead, "Justification = ");
    switch (view_.GetJustification()) {
        case kMlineJustifyTop:
            line += MsgTextOr(kMlineMessageGroup, kMlineMsgTop, "Top");
            break;
        case kMlineJustifyZero:
            line += MsgTextOr(kMlineMessageGroup, kMlineMsgZero, "Zero");
            break;
        case kMlineJustifyBottom:
            line += MsgTextOr(kMlineMessageGroup, kMlineMsgBottom, "Bottom");
            break;
        // An unknown justification adds no word; the label stays and the listing carries on with
        // the scale.
        default:
            break;
    }
    char scale[64];
    std::snprintf(scale, sizeof scale, "%.4f", view_.GetScale());
    line += MsgTextOr(kMlineMessageGroup, kMlineMsgScale, ", Scale = ");
    line += scale;
    line += kMlineListStyleLabel;
    char name[kMlineListNameSize + 1] = {};
    // Copied into a local buffer, which also cuts a long name to fit. The name is empty when the
    // style cannot be opened or has no name of its own, and the placeholder is printed then.
    std::snprintf(name, sizeof name, "%s", view_.StyleName());
    line += name[0] ? name : MsgTextOr(kMlineMessageGroup, kMlineMsgNoName, "(none)");
    ConsolePrint("%s\n", line.c_str());
    for (std::size_t v = 0; v < vertices_.size(); ++v) {
        // Converted for display only; the stored position is not changed. Vertices are numbered
        // from 0, the same index that MlineVertexAt takes.
        const Point3 p = MlineListPoint(vertices_[v].position);
        ConsolePrint("%s %d: (%.4f, %.4f, %.4f)\n",
                     MsgTextOr(kMlineVertexMessageGroup, kMlineMsgVertex, "Vertex"), static_cast<int>(v), p.x,
                     p.y, p.z);
    }
    return kStatusOk;
}

DbObjectImpl* EntityMultilineImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityMultilineImpl>(object);
}

}  // namespace drafter
