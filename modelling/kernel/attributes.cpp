// The program's attributes on kernel entities.
#include "modelling/kernel/attributes.h"

#include <Standard.hxx>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <cstring>

#include "modelling/display/bridge_geometry.h"
#include "modelling/kernel/kernel_internal.h"

namespace drafter {
namespace {

// Keeps program data on kernel edges, faces and vertices: sets of points with two tangents, and
// integer tags. Attributes are linked into chains, and a map in the entity's owner holds the head
// of each chain under the entity's shape. Attaching, finding and detaching go through that map and
// pick an attribute by the class id that Identity(0) returns; attaching replaces one of the same
// class. The chain functions copy, merge and delete whole chains, and the record functions turn a
// single attribute into one line of text and back.
template <class T>
T* BlockNew(int n) {
    // A count of 0 or less and a failed allocation both give null. The block is raw storage with
    // no constructor run, so it must be filled before it is read.
    if (n <= 0) return nullptr;
    try {
        return static_cast<T*>(Standard::Allocate(sizeof(T) * static_cast<std::size_t>(n)));
    } catch (...) {
        return nullptr;
    }
}

void BlockFree(void* block) {
    if (block) Standard::Free(block);
}

bool IsZero(const Vector3& v) {
    return std::fabs(v.x) <= kPointSetZeroTolerance && std::fabs(v.y) <= kPointSetZeroTolerance &&
           std::fabs(v.z) <= kPointSetZeroTolerance;
}

}  // namespace

// --- ProgramAttributeBase ------------------------------------------------------------------------------

void* ProgramAttributeBase::operator new(std::size_t size) {
    return Standard::Allocate(size);
}

void ProgramAttributeBase::operator delete(void* block) {
    Standard::Free(block);
}

// Level 0 or the class's own depth asks for its own id, another positive level names a depth, and
// a negative level counts steps up. For a point set, -1 gives kProgramAttributeBaseId, -2 gives
// kAttributeKernelBaseId and -3 gives -1, because each class adds 1 before it passes the question
// up.
int ProgramAttributeBase::Identity(int level) const {
    if (level == 0 || level == kProgramAttributeBaseDepth) return kProgramAttributeBaseId;
    if (level > kProgramAttributeBaseDepth) return -1;
    // The kernel's attribute base: depth 1, nothing above it.
    const int parentLevel = level < 0 ? level + 1 : level;
    return parentLevel == 0 || parentLevel == 1 ? kAttributeKernelBaseId : -1;
}

const char* ProgramAttributeBase::ClassName() const {
    return "ProgramAttributeBase";
}

std::size_t ProgramAttributeBase::Size() const {
    return sizeof(ProgramAttributeBase);
}

ProgramAttributeBase* ProgramAttributeBase::Duplicate() const {
    try {
        return new ProgramAttributeBase();
    } catch (...) {
        return nullptr;
    }
}

void ProgramAttributeBase::Transform(const KernelTransform&) {}

// --- PointSetAttribute ---------------------------------------------------------------------------------

PointSetAttribute::PointSetAttribute() = default;

PointSetAttribute::PointSetAttribute(int count, const Point3* points, const Vector3* tangents,
                                     double tolerance)
    : tolerance_(tolerance) {
    points_ = BlockNew<Point3>(count);
    // count_ is set only when the block exists, so a set never claims points it cannot hold;
    // AttributeRecordRead compares the count to notice a failed allocation.
    if (points_) {
        count_ = count;
        std::memcpy(static_cast<void*>(points_), points, sizeof(Point3) * static_cast<std::size_t>(count));
    }
    if (tangents) {
        tangents_ = BlockNew<Vector3>(2);
        if (tangents_) {
            tangents_[0] = tangents[0];
            tangents_[1] = tangents[1];
        }
    }
}

PointSetAttribute::~PointSetAttribute() {
    BlockFree(points_);
    BlockFree(tangents_);
}

int PointSetAttribute::Identity(int level) const {
    if (level == 0 || level == kPointSetAttributeDepth) return kPointSetAttributeId;
    if (level > kPointSetAttributeDepth) return -1;
    return ProgramAttributeBase::Identity(level < 0 ? level + 1 : level);
}

const char* PointSetAttribute::ClassName() const {
    return "PointSetAttribute";
}

std::size_t PointSetAttribute::Size() const {
    return sizeof(PointSetAttribute);
}

ProgramAttributeBase* PointSetAttribute::Duplicate() const {
    PointSetAttribute* copy = nullptr;
    try {
        copy = new PointSetAttribute();
    } catch (...) {
        return nullptr;
    }
    copy->CopyFrom(*this);
    return copy;
}

void PointSetAttribute::Transform(const KernelTransform& transform) {
    for (int i = 0; i < count_; ++i) points_[i] = KernelTransformApply(transform, points_[i]);
    if (!tangents_) return;
    // A tangent is a direction, so it is moved as the difference of two transformed points, which
    // cancels any translation. A shift by (10,0,0) takes the tip of tangent (1,0,0) to (11,0,0)
    // and the origin to (10,0,0), leaving (1,0,0).
    const Point3 origin = KernelTransformApply(transform, Point3());
    for (int i = 0; i < 2; ++i) {
        // A zero tangent means none was given, so it stays as stored.
        if (IsZero(tangents_[i])) continue;
        const Point3 tip =
            KernelTransformApply(transform, Point3(tangents_[i].x, tangents_[i].y, tangents_[i].z));
        tangents_[i] = Vector3(tip.x - origin.x, tip.y - origin.y, tip.z - origin.z);
    }
}

void PointSetAttribute::CopyFrom(const PointSetAttribute& other) {
    // Copying onto itself would hand memcpy overlapping ranges.
    if (&other == this) return;
    // The old block is reused when the counts match. Otherwise the count follows the new block,
    // and drops to 0 if that could not be made, which keeps the memcpy below in bounds.
    if (count_ != other.count_) {
        BlockFree(points_);
        points_ = BlockNew<Point3>(other.count_);
        count_ = points_ ? other.count_ : 0;
    }
    if (count_ > 0)
        std::memcpy(static_cast<void*>(points_), other.points_,
                    sizeof(Point3) * static_cast<std::size_t>(count_));
    if (other.tangents_) {
        if (!tangents_) tangents_ = BlockNew<Vector3>(2);
        if (tangents_) {
            tangents_[0] = other.tangents_[0];
            tangents_[1] = other.tangents_[1];
        }
    } else {
        // The source has no tangents, so the old ones must go or the copy would keep stale
        // directions.
        BlockFree(tangents_);
        tangents_ = nullptr;
    }
    tolerance_ = other.tolerance_;
}

void PointSetAttribute::SetTangentAt(int i, const Vector3& vector) {
    // i must be 0 or 1. The first call makes both slots and zeroes them, so the one not set reads
    // as no tangent.
    if (!tangents_) {
        tangents_ = BlockNew<Vector3>(2);
        if (!tangents_) return;
        tangents_[0] = tangents_[1] = Vector3();
    }
    tangents_[i] = vector;
}

PointSetAttribute* PointSetAttributeOf(ProgramAttributeBase* attribute) {
    return attribute && attribute->Identity(0) == kPointSetAttributeId
               ? static_cast<PointSetAttribute*>(attribute)
               : nullptr;
}

// --- TagAttribute --------------------------------------------------------------------------------------

int TagAttribute::Identity(int level) const {
    if (level == 0 || level == kTagAttributeDepth) return kTagAttributeId;
    if (level > kTagAttributeDepth) return -1;
    return ProgramAttributeBase::Identity(level < 0 ? level + 1 : level);
}

const char* TagAttribute::ClassName() const {
    return "TagAttribute";
}

std::size_t TagAttribute::Size() const {
    return sizeof(TagAttribute);
}

ProgramAttributeBase* TagAttribute::Duplicate() const {
    try {
        return new TagAttribute(value_);
    } catch (...) {
        return nullptr;
    }
}

void TagAttributeSetValue(TagAttribute* tag, int value) {
    if (tag->value_ == value) return;
    tag->value_ = value;
}

int TagAttributeCopyTo(const TagAttribute* tag, KernelEntity* entity) {
    // The entity gets its own copy, which KernelAttributeAttach owns from here on and deletes if
    // it refuses it; the tag itself stays where it is.
    ProgramAttributeBase* copy = tag->Duplicate();
    if (!copy) return kModelFailed;
    return KernelAttributeAttach(entity, copy);
}

TagAttribute* TagAttributeOf(ProgramAttributeBase* attribute) {
    return attribute && attribute->Identity(0) == kTagAttributeId ? static_cast<TagAttribute*>(attribute)
                                                                  : nullptr;
}

// --- Chains --------------------------------------------------------------------------------------------

void KernelAttributeChainDelete(ProgramAttributeBase* chain) {
    while (chain) {
        ProgramAttributeBase* next = chain->Next();
        delete chain;
        chain = next;
    }
}

ProgramAttributeBase* KernelAttributeChainDuplicate(const ProgramAttributeBase* chain) {
    ProgramAttributeBase* head = nullptr;
    ProgramAttributeBase* tail = nullptr;
    for (; chain; chain = chain->Next()) {
        ProgramAttributeBase* copy = chain->Duplicate();
        // An attribute that cannot be copied is left out and the rest keep their order, so the
        // result can be shorter than the source.
        if (!copy) continue;
        if (tail)
            tail->SetNext(copy);
        else
            head = copy;
        tail = copy;
    }
    return head;
}

namespace {
ProgramAttributeBase* ChainFind(ProgramAttributeBase* chain, int classId) {
    for (; chain; chain = chain->Next())
        if (chain->Identity(0) == classId) return chain;
    return nullptr;
}
}  // namespace

ProgramAttributeBase* KernelAttributeChainMerge(ProgramAttributeBase* chain, ProgramAttributeBase* incoming) {
    // The incoming chain is used up: each attribute either moves to the front of chain or is
    // deleted because its class is already there. Merging a point set and a tag into a chain
    // holding only a tag deletes the new tag and returns the point set followed by the old tag.
    while (incoming) {
        ProgramAttributeBase* next = incoming->Next();
        incoming->SetNext(nullptr);
        if (ChainFind(chain, incoming->Identity(0))) {
            delete incoming;
        } else {
            incoming->SetNext(chain);
            chain = incoming;
        }
        incoming = next;
    }
    return chain;
}

// --- Attributes of a sub-entity ------------------------------------------------------------------------

namespace {
bool CarriesAttributes(const KernelEntity* entity) {
    // Only edges, faces and vertices that have an owner and a shape qualify, because the owner's
    // map is keyed by the shape.
    return entity && entity->owner && !entity->shape.IsNull() &&
           (entity->kind == kKernelKindEdge || entity->kind == kKernelKindFace ||
            entity->kind == kKernelKindVertex);
}
}  // namespace

ProgramAttributeBase* KernelAttributeFind(KernelEntity* entity, int classId) {
    if (!CarriesAttributes(entity)) return nullptr;
    Standard_Address* found = entity->owner->attributes.ChangeSeek(entity->shape);
    return found ? ChainFind(static_cast<ProgramAttributeBase*>(*found), classId) : nullptr;
}

int KernelAttributeAttach(KernelEntity* entity, ProgramAttributeBase* attribute) {
    if (!attribute) return kModelFailed;
    // The attribute is taken over even on failure, so the caller must not use or delete it after a
    // refusal.
    if (!CarriesAttributes(entity)) {
        delete attribute;
        return kModelFailed;
    }
    // This comes before the lookup because detaching the last attribute unbinds the map entry, and
    // a pointer found earlier would be stale. The attribute passed in must not already be on this
    // entity, or it would be deleted here.
    delete KernelAttributeDetach(entity, attribute->Identity(0));
    Standard_Address* found = entity->owner->attributes.ChangeSeek(entity->shape);
    attribute->SetNext(found ? static_cast<ProgramAttributeBase*>(*found) : nullptr);
    if (found)
        *found = attribute;
    else
        entity->owner->attributes.Bind(entity->shape, attribute);
    return kModelOk;
}

ProgramAttributeBase* KernelAttributeDetach(KernelEntity* entity, int classId) {
    if (!CarriesAttributes(entity)) return nullptr;
    Standard_Address* found = entity->owner->attributes.ChangeSeek(entity->shape);
    if (!found) return nullptr;
    ProgramAttributeBase* previous = nullptr;
    for (auto* a = static_cast<ProgramAttributeBase*>(*found); a; previous = a, a = a->Next()) {
        if (a->Identity(0) != classId) continue;
        // In mid-chain the previous link skips over it, at the head the map takes the next one,
        // and a chain left empty loses its map entry instead of keeping a null head.
        if (previous)
            previous->SetNext(a->Next());
        else if (a->Next())
            *found = a->Next();
        else
            entity->owner->attributes.UnBind(entity->shape);
        // The caller now owns it; with the link cleared, deleting it as a chain cannot reach the
        // attributes that stayed.
        a->SetNext(nullptr);
        return a;
    }
    return nullptr;
}

// --- Fit data of an edge -------------------------------------------------------------------------------

ProgramAttributeBase* KernelEdgeAttribute(KernelEntity* edge) {
    if (!edge || edge->kind != kKernelKindEdge) return nullptr;
    return KernelAttributeFind(edge, kPointSetAttributeId);
}

int KernelEdgeAttach(KernelEntity* edge, ProgramAttributeBase* attribute) {
    if (!edge || edge->kind != kKernelKindEdge) {
        delete attribute;
        return kModelFailed;
    }
    return KernelAttributeAttach(edge, attribute);
}

ProgramAttributeBase* KernelEdgeDetach(KernelEntity* edge) {
    if (!edge || edge->kind != kKernelKindEdge) return nullptr;
    return KernelAttributeDetach(edge, kPointSetAttributeId);
}

// --- Attribute records ---------------------------------------------------------------------------------

namespace {

void PutInt(std::string* out, long long v) {
    char buffer[32];
    // Each number ends in a blank that separates it from the next; AttributeRecordWrite turns the
    // last one into the line end.
    const int n = std::snprintf(buffer, sizeof buffer, "%lld ", v);
    out->append(buffer, static_cast<std::size_t>(n));
}
void PutReal(std::string* out, double v) {
    char buffer[40];
    // 17 significant digits bring a finite double back exactly when read.
    const int n = std::snprintf(buffer, sizeof buffer, "%.17g ", v);
    out->append(buffer, static_cast<std::size_t>(n));
}
void PutVector(std::string* out, double x, double y, double z) {
    PutReal(out, x);
    PutReal(out, y);
    PutReal(out, z);
}

// One token of a record line: blanks skipped, at most 63 characters, never past the line's end.
bool Token(const char** at, const char* end, char (&token)[64]) {
    const char* p = *at;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    std::size_t n = 0;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') {
        if (n + 1 >= sizeof token) return false;
        token[n++] = *p++;
    }
    token[n] = '\0';
    *at = p;
    return n > 0;
}
bool GetInt(const char** at, const char* end, long long* v) {
    char token[64];
    if (!Token(at, end, token)) return false;
    char* stop = nullptr;
    *v = std::strtoll(token, &stop, 10);
    // The whole token must be a number: 12x and 1.5 are refused. A number too large comes back as
    // the limit of long long, which the 32-bit range checks in AttributeRecordRead then refuse.
    return *stop == '\0';
}
bool GetReal(const char** at, const char* end, double* v) {
    char token[64];
    if (!Token(at, end, token)) return false;
    char* stop = nullptr;
    *v = std::strtod(token, &stop);
    // strtod also accepts inf and nan, and gives infinity for 1e999; the finite test refuses all
    // three.
    return *stop == '\0' && std::isfinite(*v);
}
bool GetVector(const char** at, const char* end, double* v) {
    return GetReal(at, end, &v[0]) && GetReal(at, end, &v[1]) && GetReal(at, end, &v[2]);
}

}  // namespace

void AttributeRecordWrite(const ProgramAttributeBase* attribute, int owner, std::string* out) {
    const auto* set = dynamic_cast<const PointSetAttribute*>(attribute);
    const auto* tag = dynamic_cast<const TagAttribute*>(attribute);
    if (!set && !tag) return;
    // A record starts with five integers: the save id, its version, the base's id and version, and
    // the owner number. A set of 2 points has 19 tokens: these 5, the count, 6 point reals, 6
    // tangent reals and the tolerance.
    PutInt(out, set ? kPointSetAttributeSaveId : kTagAttributeSaveId);
    PutInt(out, kAttributeSaveVersion);
    PutInt(out, kProgramAttributeBaseSaveId);
    PutInt(out, kProgramAttributeBaseSaveVersion);
    PutInt(out, owner);
    if (tag) {
        PutInt(out, tag->Value());
    } else {
        PutInt(out, set->FitPointCount());
        for (int i = 0; i < set->FitPointCount(); ++i) {
            const Point3 p = set->FitPointAt(i);
            PutVector(out, p.x, p.y, p.z);
        }
        // Both tangents always travel (a set without a block writes zero vectors, which restore as given
        // nothing).
        for (int i = 0; i < 2; ++i) {
            const Vector3 t = set->TangentAt(i);
            PutVector(out, t.x, t.y, t.z);
        }
        PutReal(out, set->Tolerance());
    }
    // The blank after the last token becomes the line end, so one record is exactly one line.
    out->back() = '\n';
}

int AttributeRecordRead(const char** at, const char* end, ProgramAttributeBase** out, int* owner) {
    *out = nullptr;
    *owner = -1;
    // p is a working cursor; *at moves past the record only on success, so after a refusal the
    // caller's position is unchanged.
    const char* p = *at;
    while (p < end && (*p == '\n' || *p == '\r' || *p == ' ')) ++p;
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
    long long id = 0, version = 0, baseId = 0, baseVersion = 0, index = 0, value = 0;
    // The sixth integer is read the same way for both classes: it is the value of a tag or the
    // point count of a set.
    if (!GetInt(&p, lineEnd, &id) || !GetInt(&p, lineEnd, &version) || !GetInt(&p, lineEnd, &baseId) ||
        !GetInt(&p, lineEnd, &baseVersion) || !GetInt(&p, lineEnd, &index) || !GetInt(&p, lineEnd, &value))
        return kModelFailed;
    // Owner numbers start at 1. The ranges are checked while the numbers are still wide, so the
    // later casts to int lose nothing.
    if (version != kAttributeSaveVersion || baseId != kProgramAttributeBaseSaveId ||
        baseVersion != kProgramAttributeBaseSaveVersion || index < 1 || index > INT32_MAX ||
        value < INT32_MIN || value > INT32_MAX)
        return kModelFailed;
    ProgramAttributeBase* made = nullptr;
    if (id == kTagAttributeSaveId) {
        made = new TagAttribute(static_cast<int>(value));
    } else if (id == kPointSetAttributeSaveId) {
        // Every point is three tokens of at least two bytes each: a count the line cannot hold is refused
        // before anything is allocated.
        if (value < 0 || value > (lineEnd - p) / 6) return kModelFailed;
        const int count = static_cast<int>(value);
        std::vector<Point3> points(static_cast<std::size_t>(count));
        double v[3];
        for (int i = 0; i < count; ++i) {
            if (!GetVector(&p, lineEnd, v)) return kModelFailed;
            points[static_cast<std::size_t>(i)] = Point3(v[0], v[1], v[2]);
        }
        Vector3 tangents[2];
        // Both tangents are expected even when they are zero, because the writer puts them in
        // every point set record.
        for (auto& t : tangents) {
            if (!GetVector(&p, lineEnd, v)) return kModelFailed;
            t = Vector3(v[0], v[1], v[2]);
        }
        double tolerance = 0;
        if (!GetReal(&p, lineEnd, &tolerance)) return kModelFailed;
        made = new PointSetAttribute(count, points.data(), tangents, tolerance);
        if (count > 0 && static_cast<PointSetAttribute*>(made)->FitPointCount() != count) {
            delete made;
            return kModelFailed;
        }
    } else {
        return kModelFailed;
    }
    char rest[64];
    // A further token refuses the record, and the object already made has to be deleted because it
    // was not handed out yet.
    if (Token(&p, lineEnd, rest)) {
        delete made;
        return kModelFailed;
    }
    *at = lineEnd < end ? lineEnd + 1 : lineEnd;
    *out = made;
    *owner = static_cast<int>(index);
    return kModelOk;
}


}  // namespace drafter
