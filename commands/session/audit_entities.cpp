// The entity step of the drawing audit and the paper-space viewport checks.
#include "commands/session/audit_entities.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "database/core/api_object.h"
#include "database/entity/entity_impl.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "commands/session/audit_checks.h"
#include "commands/view/viewport_settings.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/view_services.h"

namespace drafter {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

std::vector<std::pair<ObjectId, int>> g_lastErrorList;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kAuditGroupEntities, item, fallback);
}

std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Field instructions of the entity types: an op code and a field.
enum FieldOp : std::uint8_t { kOpPoint = 1, kOpReal = 2, kOpAngle = 3, kOpIndex = 6, kOpExtrusion = 15 };
enum Field : std::uint8_t {
    kFP1,
    kFP2,
    kFP3,
    kFP4,
    kFCenter,
    kFTextPoint,
    kFRadius,
    kFTextHeight,
    kFWidthFactor,
    kFStartAngle,
    kFEndAngle,
    kFRotation,
    kFInsertRotation,
    kFScale0,
    kFScale1,
    kFScale2,
    kFStartWidth,
    kFEndWidth,
    kFBulge,
    kFSpanWidth,
    kFSpanHeight,
    kFNone,
};
struct FieldInstruction {
    FieldOp op;
    Field field;
};
struct TypeFields {
    EntityTypeCode type;
    FieldInstruction fields[8];
};

// Per entity type its field instructions (a list ends at the first kFNone field).
constexpr TypeFields kTypeFields[] = {
    {kTypeCodeLine, {{kOpPoint, kFP1}, {kOpPoint, kFP2}, {kOpExtrusion, kFNone}}},
    {kTypeCodeOldLine, {{kOpPoint, kFP1}, {kOpPoint, kFP2}, {kOpExtrusion, kFNone}}},
    {kTypeCodePoint, {{kOpPoint, kFP1}, {kOpExtrusion, kFNone}}},
    {kTypeCodeCircle, {{kOpPoint, kFCenter}, {kOpReal, kFRadius}, {kOpExtrusion, kFNone}}},
    {kTypeCodeArc,
     {{kOpPoint, kFCenter},
      {kOpReal, kFRadius},
      {kOpAngle, kFStartAngle},
      {kOpAngle, kFEndAngle},
      {kOpExtrusion, kFNone}}},
    {kTypeCodeShape, {{kOpPoint, kFP1}, {kOpAngle, kFRotation}, {kOpExtrusion, kFNone}}},
    {kTypeCodeText,
     {{kOpPoint, kFTextPoint},
      {kOpReal, kFTextHeight},
      {kOpReal, kFWidthFactor},
      {kOpAngle, kFRotation},
      {kOpExtrusion, kFNone}}},
    {kTypeCodeTrace,
     {{kOpPoint, kFP1}, {kOpPoint, kFP2}, {kOpPoint, kFP3}, {kOpPoint, kFP4}, {kOpExtrusion, kFNone}}},
    {kTypeCodeSolid,
     {{kOpPoint, kFP1}, {kOpPoint, kFP2}, {kOpPoint, kFP3}, {kOpPoint, kFP4}, {kOpExtrusion, kFNone}}},
    {kTypeCodeFace, {{kOpPoint, kFP1}, {kOpPoint, kFP2}, {kOpPoint, kFP3}, {kOpPoint, kFP4}}},
    {kTypeCodeBlockRef,
     {{kOpPoint, kFP1},
      {kOpAngle, kFInsertRotation},
      {kOpReal, kFScale0},
      {kOpReal, kFScale1},
      {kOpReal, kFScale2},
      {kOpExtrusion, kFNone}}},
    {kTypeCodePolyline, {{kOpReal, kFStartWidth}, {kOpReal, kFEndWidth}}},
    {kTypeCodeVertex, {{kOpPoint, kFP1}, {kOpReal, kFBulge}}},
    {kTypeCodeViewport, {{kOpPoint, kFCenter}, {kOpReal, kFSpanWidth}, {kOpReal, kFSpanHeight}}},
};

const TypeFields* FieldsOf(EntityTypeCode type) {
    for (const TypeFields& row : kTypeFields)
        if (row.type == type) return &row;
    return nullptr;
}

Point3* PointOf(LegacyEntityRecord& r, Field f) {
    switch (f) {
        case kFP1:
            return &r.P1;
        case kFP2:
            return &r.P2;
        case kFP3:
            return &r.P3;
        case kFP4:
            return &r.P4;
        case kFCenter:
            return &r.Center;
        case kFTextPoint:
            return &r.TextPoint;
        default:
            return nullptr;
    }
}

double* RealOf(LegacyEntityRecord& r, Field f) {
    switch (f) {
        case kFRadius:
            return &r.Radius;
        case kFTextHeight:
            return &r.TextHeight;
        case kFWidthFactor:
            return &r.WidthFactor;
        case kFStartAngle:
            return &r.StartAngle;
        case kFEndAngle:
            return &r.EndAngle;
        case kFRotation:
            return &r.Rotation;
        case kFInsertRotation:
            return &r.InsertRotation;
        case kFScale0:
            return &r.Scale[0];
        case kFScale1:
            return &r.Scale[1];
        case kFScale2:
            return &r.Scale[2];
        case kFStartWidth:
            return &r.DefaultStartWidth;
        case kFEndWidth:
            return &r.DefaultEndWidth;
        case kFBulge:
            return &r.Bulge;
        case kFSpanWidth:
            return &r.SpanWidth;
        case kFSpanHeight:
            return &r.SpanHeight;
        default:
            return nullptr;
    }
}

// One problem: counted, its line reported; in fix mode the repair's line too and the repair counted.
struct Tally {
    AuditRunState* state;
    int found = 0;
    int fixed = 0;
    void Problem(const std::string& line) {
        ++state->errorsFound;
        ++found;
        AuditReportLine(state, line.c_str(), 0);
    }
    bool Fix(const char* line) {
        if (!(state->flags & kAuditFlagFix)) return false;
        ++state->errorsFixed;
        ++fixed;
        AuditReportLine(state, line, 0);
        return true;
    }
    int Result() const {
        return fixed ? kAuditEntityRepaired : found ? kAuditEntityProblem : kAuditEntityClean;
    }
};

int AuditLayerField(Tally* t, LegacyEntityRecord& r) {
    int count = t->state->layerCount;
    if (count < 0) {
        LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableLayer);
        if (!handle || handle->tableId == kNullObjectId) return 0;
        count = LegacyTableCount(handle);
    }
    if (r.LayerIndex >= 0 && r.LayerIndex < count) return 0;
    t->Problem(Format(Text(42, "Layer %d does not exist.\n"), r.LayerIndex));
    if (t->Fix(Text(43, "Layer set to 0.\n"))) r.LayerIndex = 0;
    return 1;
}

int LinetypeDefinedInTable(int index) {
    LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableLinetype);
    if (!handle || handle->tableId == kNullObjectId) return 1;
    if (index >= LegacyTableCount(handle)) return 0;
    LegacyTableEntry entry{};
    if (LegacyTableFetch(handle, index, &entry) != 0) return 0;
    return (entry.flags & 0x80) ? 0 : 1;
}

// A planar entity's points lie in its plane: their height is the elevation, checked on its own and the
// one the entity is written back with, so only x and y are the point's.
bool PointsArePlanar(int type) {
    switch (type) {
        case kTypeCodeCircle:
        case kTypeCodeArc:
        case kTypeCodeShape:
        case kTypeCodeText:
        case kTypeCodeTrace:
        case kTypeCodeSolid:
        case kTypeCodeBlockRef:
            return true;
        default:
            return false;
    }
}

void AuditPointField(Tally* t, Point3* p, bool planar) {
    if (std::isfinite(p->x) && std::isfinite(p->y) && (planar || std::isfinite(p->z))) return;
    t->Problem(Text(38, "The point is not a number.\n"));
    if (t->Fix(Text(39, "Point set to the origin.\n"))) *p = Point3{};
}

void AuditRealField(Tally* t, double* v, int labelItem, const char* labelFallback) {
    if (std::isfinite(*v)) return;
    t->Problem(Format(Text(40, "The value %s is not a number.\n"), Text(labelItem, labelFallback)));
    if (t->Fix(Text(41, "Value set to 0.\n"))) *v = 0.0;
}

double NormalisedAngle(double a) {
    double n = std::fmod(a, kTwoPi);
    if (n < 0) n += kTwoPi;
    if (n >= kTwoPi) n = 0.0;
    return n;
}

void AuditAngleField(Tally* t, double* v) {
    AuditRealField(t, v, 35, "Angle");
    if (!std::isfinite(*v)) return;
    const double n = NormalisedAngle(*v);
    // A full turn stored as 2 pi (an arc's end) is the same angle.
    if (std::fabs(*v - n) < kAuditAngleTolerance || std::fabs(*v - kTwoPi) < kAuditAngleTolerance) return;
    t->Problem(Format(Text(36, "The angle %g is outside 0 to 2 pi.\n"), *v));
    if (t->Fix(Text(37, "Angle normalised.\n"))) *v = n;
}

void AuditExtrusion(Tally* t, LegacyEntityRecord& r) {
    double* n = r.Normal;
    if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) {
        t->Problem(Text(29, "The extrusion direction is not a number.\n"));
        if (t->Fix(Text(30, "Extrusion direction set to the default.\n"))) {
            n[0] = kDefaultNormal.x, n[1] = kDefaultNormal.y, n[2] = kDefaultNormal.z;
        }
        return;
    }
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (std::fabs(length - 1.0) < kAuditExtrusionTolerance) return;
    t->Problem(Format(Text(31, "The extrusion direction has the length %g.\n"), length));
    if (length >= kAuditExtrusionTolerance) {
        if (t->Fix(Text(33, "Extrusion direction made unit length.\n"))) {
            n[0] /= length, n[1] /= length, n[2] /= length;
        }
    } else if (t->Fix(Text(32, "Extrusion direction set to the default.\n"))) {
        n[0] = kDefaultNormal.x, n[1] = kDefaultNormal.y, n[2] = kDefaultNormal.z;
    }
}

int LinetypeDefined(const AuditRunState* state, int index) {
    if (!state->linetypesTaken) return LinetypeDefinedInTable(index);
    return index >= 0 && index < static_cast<int>(state->linetypeDefined.size()) &&
           state->linetypeDefined[index];
}

// The tables the entity step reads for every entity, taken once.
void TablesTake(AuditRunState* state) {
    LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    state->layerCount = layers && layers->tableId != kNullObjectId ? LegacyTableCount(layers) : -1;
    state->linetypeDefined.clear();
    state->linetypesTaken = 0;
    LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
    if (!linetypes || linetypes->tableId == kNullObjectId) return;
    const int count = LegacyTableCount(linetypes);
    for (int i = 0; i < count; ++i) state->linetypeDefined.push_back(LinetypeDefinedInTable(i) ? 1 : 0);
    state->linetypesTaken = 1;
}

int ViewportLayoutIsPaper() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy && copy->values[kHeaderPosLayoutMode] == 0;
}

}  // namespace

const std::vector<std::pair<ObjectId, int>>& AuditLastErrorList() {
    return g_lastErrorList;
}

void AuditErrorListAdd(AuditRunState* state, ObjectId entity, int space) {
    if (entity == kNullObjectId) return;
    for (const auto& listed : state->errorList)
        if (listed.first == entity) return;
    state->errorList.emplace_back(entity, space);
}

ObjectId AuditSequenceContext(AuditSequence* context) {
    const LegacyEntityRecord& r = EntityRecord();
    const EntityTypeCode type = static_cast<EntityTypeCode>(std::abs(r.TypeCode));
    if (type == kTypeCodePolyline || (type == kTypeCodeBlockRef && r.EntitiesFollow)) {
        context->header = CurrentEntityId();
        context->headerType = type;
        context->polylineFlags = r.PolylineFlags;
        context->open = 1;
        context->children = 0;
        return context->header;
    }
    if (type == kTypeCodeVertex || type == kTypeCodeAttribute || type == kTypeCodeSeqEnd) {
        if (context->open) return context->header;
        return CurrentEntityId();
    }
    context->open = 0;
    return CurrentEntityId();
}

int AuditSequenceChecks(AuditRunState* state, AuditSequence* context) {
    const LegacyEntityRecord& r = EntityRecord();
    const EntityTypeCode type = static_cast<EntityTypeCode>(std::abs(r.TypeCode));
    Tally t{state};
    if (type == kTypeCodeVertex || type == kTypeCodeAttribute) {
        const EntityTypeCode expected = type == kTypeCodeVertex ? kTypeCodePolyline : kTypeCodeBlockRef;
        if (!context->open || context->headerType != expected)
            t.Problem(Text(85, "A vertex or attribute follows no polyline or block reference.\n"));
        else
            ++context->children;
    } else if (type == kTypeCodeSeqEnd) {
        if (!context->open || CurrentObjectRecord() != context->header)
            t.Problem(Text(84, "The sequence end does not close its polyline or block reference.\n"));
        context->open = 0;
    }
    return t.found ? 1 : 0;
}

namespace {

// The colour the entity's object stores. The entity record reads a stored colour above 256 as by layer,
// which would hide the damage from the audit; "not yet assigned" is no damage and reads as the record's.
int StoredColor(const LegacyEntityRecord& r) {
    if (!r.CurrentObject || !DbObjectIsOpen(r.CurrentObject)) return r.Color;
    EntityImpl* entity = EntityImplOf(ObjectImpl(r.CurrentObject));
    if (!entity) return r.Color;
    const int stored = EntityGetColorIndex(entity);
    return stored == static_cast<int>(kEntityColorUnset) ? r.Color : stored;
}

}  // namespace

int AuditEntity(AuditRunState* state, int mode, const AuditEntityCallbacks* callbacks) {
    LegacyEntityRecord& r = EntityRecord();
    Tally t{state};
    const int fixedBefore = state->errorsFixed;
    const bool erased = r.TypeCode < 0;
    const int type = std::abs(static_cast<int>(r.TypeCode));
    // 1. The type code.
    if (type == 0 || type > 26 || type == 10) {
        if (erased)
            t.Problem(Format(Text(7, "An erased entity has the type %d, which is not valid.\n"), type));
        else
            t.Problem(Format(Text(6, "Entity type %d is not valid.\n"), type));
        if (state->flags & kAuditFlagFix) {
            ++state->errorsFixed;
            if (callbacks && callbacks->remove)
                callbacks->remove();
            else if (mode == kAuditModeInPlace)
                CurrentEntityDbErase();
            return kAuditEntityRepaired;
        }
        return kAuditEntityProblem;
    }
    const bool object = type == kTypeCodeObjectEntity;
    // 2. Layer.
    AuditLayerField(&t, r);
    // 3. Colour (as stored: the record reads a colour above 256 as by layer).
    const int color = StoredColor(r);
    if (color < 0 || color > 256) {
        t.Problem(Format(Text(8, "Colour %d is out of range.\n"), color));
        if (t.Fix(Text(9, "Colour set to by layer.\n"))) r.Color = 256;
    }
    // 4. Linetype.
    if (r.LinetypeIndex < 0 ||
        (r.LinetypeIndex <= kLinetypeIndexLast && !LinetypeDefined(state, r.LinetypeIndex))) {
        t.Problem(Format(Text(10, "Linetype %d is not defined.\n"), r.LinetypeIndex));
        if (t.Fix(Text(11, "Linetype set to by layer.\n"))) r.LinetypeIndex = kLinetypeIndexByLayer;
    }
    // 5. The entities-follow flag.
    if (!object) {
        if (r.EntitiesFollow && type != kTypeCodeBlockRef && type != kTypeCodePolyline) {
            t.Problem(Text(12, "The entity has the flag of following sub-entities, but takes none.\n"));
            if (t.Fix(Text(13, "Flag cleared.\n"))) r.EntitiesFollow = 0;
        } else if (!r.EntitiesFollow && type == kTypeCodePolyline) {
            t.Problem(Text(14, "The polyline lacks the flag of following vertices.\n"));
            if (t.Fix(Text(15, "Flag set.\n"))) r.EntitiesFollow = 1;
        }
    }
    // 6. The pair.
    if (r.AuxLast > r.AuxFirst) {
        t.Problem(Format(Text(16, "Pair of values %d, %d: the second exceeds the first.\n"), r.AuxFirst,
                         r.AuxLast));
        if (t.Fix(Text(17, "Second value set to the first.\n"))) r.AuxLast = r.AuxFirst;
    }
    // 7. Elevation and thickness.
    if (!object) {
        if (!std::isfinite(r.Elevation)) {
            t.Problem(Text(18, "The elevation is not a number.\n"));
            if (t.Fix(Text(19, "Elevation set to 0.\n"))) r.Elevation = kAuditDefaultElevation;
        }
        if (!std::isfinite(r.Thickness)) {
            t.Problem(Text(20, "The thickness is not a number.\n"));
            if (t.Fix(Text(21, "Thickness set to 0.\n"))) r.Thickness = kAuditDefaultThickness;
        }
    }
    // 8. The space flag.
    if (r.PaperSpace != 0 && r.PaperSpace != 1) {
        t.Problem(Format(Text(27, "Space flag %d is neither 0 nor 1.\n"), r.PaperSpace));
        if (t.Fix(Text(28, "Space flag set to 0.\n"))) r.PaperSpace = 0;
    }
    // 9. The type's fields (object entities check themselves through their own audit).
    if (!object) {
        if (const TypeFields* row = FieldsOf(static_cast<EntityTypeCode>(type))) {
            for (const FieldInstruction& f : row->fields) {
                if (f.op == 0) break;
                switch (f.op) {
                    case kOpPoint:
                        if (Point3* p = PointOf(r, f.field)) AuditPointField(&t, p, PointsArePlanar(type));
                        break;
                    case kOpReal:
                        if (double* v = RealOf(r, f.field)) AuditRealField(&t, v, 34, "Real");
                        break;
                    case kOpAngle:
                        if (double* v = RealOf(r, f.field)) AuditAngleField(&t, v);
                        break;
                    case kOpExtrusion:
                        AuditExtrusion(&t, r);
                        break;
                    default:
                        break;
                }
            }
        }
    }
    int result = t.Result();
    // 10. Paper-space viewports.
    if (type == kTypeCodeViewport && !erased) {
        const int viewport = AuditViewportEntity(state, mode);
        if (viewport > result) result = viewport;
        if (state->flags & kAuditFlagStop) return result;
        // A viewport number repaired is the entity's too.
        if (viewport == kAuditEntityRepaired) ++t.fixed;
    }
    // 11. The repaired entity written back. An entity that does not take its repaired values keeps the old
    // ones: its repairs were not made, and are not counted.
    if (mode == kAuditModeInPlace && t.fixed > 0 && CurrentObjectCommit() != 0) {
        state->errorsFixed = fixedBefore;
        AuditReportLine(state, Text(86, "The repaired entity could not be stored; it is left as it was.\n"), 0);
        return kAuditEntityProblem;
    }
    return result;
}

// ---- Viewports
// ----------------------------------------------------------------------------------------------

void AuditViewportsBegin(AuditRunState* state, int skip) {
    state->overallSeen = 0;
    for (auto& c : state->viewportCounters) c = 0;
    if (skip) return;
    LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableViewport);
    int bits = handle && handle->tableId != kNullObjectId ? LegacyTableCount(handle) : 0;
    if (bits < 2) bits = 2;
    BitSetFree(&state->viewportsSeen);
    BitSetInit(&state->viewportsSeen, bits, "viewports");
}

void AuditViewportsEnd(AuditRunState* state, int skip) {
    if (!skip) BitSetFree(&state->viewportsSeen);
    // Entry 0 (the inactive viewports' number) is never left erased: the records below a stored number are
    // filled in erased, so this is housekeeping, not a problem of the drawing.
    ViewportRecord zero{};
    if ((state->flags & kAuditFlagFix) && ViewportRecordFetchPlain(0, &zero) == 0 &&
        (zero.flags & kVpRecordErased)) {
        zero.flags = static_cast<std::uint8_t>(zero.flags & ~kVpRecordErased);
        zero.next = 0;
        ViewportRecordStore(0, zero);
    }
}

namespace {

// The most records a missing viewport record is made past the table's end (the fillers between erased).
constexpr int kAuditViewportRecordGapMax = 256;

// 1 when viewport number n is one of the display chain's (the current viewport kept).
int ViewportInDisplayChain(int n) {
    for (Viewport* v = ViewportListHead; v; v = v->next)
        if (v->number == n) return 1;
    return 0;
}

// The record of viewport number n checked against the table (steps 2 and 6): a missing record is made in
// the paper layout, an erased one revived; *repaired set when the table was changed.
void AuditViewportRecord(Tally* t, int n, int* repaired) {
    const int count = ViewportRecordCount();
    if (count <= 0 && LegacyTableHandleOf(kLegacyTableViewportEntity) == nullptr) return;
    ViewportRecord rec{};
    bool store = false;
    if (ViewportRecordFetchPlain(n, &rec) != 0) {
        if (!ViewportLayoutIsPaper()) return;
        t->Problem(Format(MsgTextOr(kAuditGroupViewports, 7, "Viewport table entry %d is missing.\n"), n));
        if (!t->Fix(Format(MsgTextOr(kAuditGroupViewports, 8, "Viewport table entry %d made.\n"), n).c_str()))
            return;
        // The overall viewport's record is active; any other starts inactive and outside the chain.
        rec = ViewportRecord{static_cast<std::uint8_t>(n == 1 ? kVpRecordActive : 0), kNullObjectId, 0};
        store = true;
    } else if (rec.flags & kVpRecordErased) {
        if (n == 0) {
            // Entry 0 is a filler until revived (the end step's rule): no problem of the drawing.
            if (!(t->state->flags & kAuditFlagFix)) return;
        } else {
            t->Problem(Format(MsgTextOr(kAuditGroupViewports, 9, "Viewport table entry %d is erased.\n"), n));
            if (!t->Fix(Format(MsgTextOr(kAuditGroupViewports, 10, "Viewport table entry %d revived.\n"), n)
                            .c_str()))
                return;
        }
        rec.flags = static_cast<std::uint8_t>(rec.flags & ~(kVpRecordErased | kVpRecordActive));
        if (n == 1) rec.flags |= kVpRecordActive;
        rec.next = 0;
        store = true;
    }
    if (!store) return;
    // Default entries 0 and 1 first when the table has fewer than two.
    for (int d = 0; d < 2; ++d) {
        ViewportRecord existing{};
        if (d == n) continue;
        if (ViewportRecordFetchPlain(d, &existing) == 0) continue;
        ViewportRecordStore(d, ViewportRecord{static_cast<std::uint8_t>(d == 1 ? kVpRecordActive : 0),
                                              kNullObjectId, 0});
    }
    ViewportRecordStore(n, rec);
    *repaired = 1;
}

}  // namespace

int AuditViewportEntity(AuditRunState* state, int mode) {
    LegacyEntityRecord& r = EntityRecord();
    Tally t{state};
    int n = r.ViewportIndex;
    const char* kText43_1 = "Viewport number %d is negative.\n";
    if (n < 0) {
        t.Problem(Format(MsgTextOr(kAuditGroupViewports, 1, kText43_1), n));
        if (t.Fix(MsgTextOr(kAuditGroupViewports, 2, "Viewport number set to 0.\n"))) r.ViewportIndex = 0;
        return t.Result();
    }
    // A number far past the records is damage, not a viewport to make records up to: it becomes 0.
    if (ViewportLayoutIsPaper() && n > ViewportRecordCount() + kAuditViewportRecordGapMax) {
        t.Problem(Format(MsgTextOr(kAuditGroupViewports, 7, "Viewport table entry %d is missing.\n"), n));
        if (!t.Fix(MsgTextOr(kAuditGroupViewports, 2, "Viewport number set to 0.\n"))) return t.Result();
        r.ViewportIndex = 0;
        n = 0;
    }
    int repaired = 0;
    AuditViewportRecord(&t, n, &repaired);
    if (n > 1) {
        if (BitSetTest(&state->viewportsSeen, n)) {
            t.Problem(Format(MsgTextOr(kAuditGroupViewports, 5, "Viewport number %d is used twice.\n"), n) +
                      MsgTextOr(kAuditGroupViewports, 6, "It is left as it is.\n"));
        } else {
            BitSetSet(&state->viewportsSeen, n);
        }
    } else if (n == 1) {
        if (!state->overallSeen) {
            state->overallSeen = 1;
        } else if ((state->flags & kAuditFlagFix) && mode == kAuditModeInPlace &&
                   ViewportLayoutIsPaper() == 0) {
            // A second overall viewport is erased where the layout allows it (not while it is shown).
            ++state->errorsFound;
            ++state->errorsFixed;
            ++t.found;
            ++t.fixed;
            AuditReportLine(state, MsgTextOr(kAuditGroupViewports, 3, "A second overall viewport exists.\n"),
                            0);
            CurrentEntityDbErase();
        } else {
            t.Problem(std::string(MsgTextOr(kAuditGroupViewports, 3, "A second overall viewport exists.\n")) +
                      MsgTextOr(kAuditGroupViewports, 4, "It is left as it is.\n"));
        }
    }
    // A repaired record of a shown viewport: the views are regenerated after the audit.
    if (repaired && n != 0 && ViewportLayoutIsPaper() && ViewportInDisplayChain(n))
        state->flags |= kAuditFlagRegen;
    return t.Result();
}

// ---- Entity type checks and attributes ----------------------------------------------------------------

int AuditEntityTypeChecks(int type, AuditRunState* state) {
    std::size_t count = 0;
    const AuditCheck* checks = AuditEntityChecks(type, &count);
    if (!checks) return 0;
    const int fixedBefore = state->errorsFixed;
    int failed = 0;
    for (std::size_t i = 0; i < count; ++i) failed |= AuditEntityFieldCheckRun(checks[i], state, 0);
    // The repaired entity is written back; one that does not take the values keeps its own, and the repairs
    // are not counted.
    if (state->errorsFixed > fixedBefore && CurrentObjectCommit() != 0) {
        state->errorsFixed = fixedBefore;
        AuditReportLine(state, Text(86, "The repaired entity could not be stored; it is left as it was.\n"), 0);
    }
    return failed;
}

int AuditAttributes(const AuditAttributeCallbacks& callbacks, AuditRunState* state) {
    int attributes = 0;
    int result = kAuditAttributesDone;
    for (;;) {
        if (EntityReadNext() != 0) {
            result = kAuditAttributesSpaceEnded;
            break;
        }
        int stop = 0;
        if (EntityRecord().TypeCode == kTypeCodeAttribute) {
            ++attributes;
            if (callbacks.check) callbacks.check(callbacks.context, &stop);
            if (stop) {
                result = kAuditAttributesStopped;
                break;
            }
            continue;
        }
        // The sequence end, or whatever broke the sequence off, closes it.
        if (callbacks.close) callbacks.close(callbacks.context, &stop);
        if (stop) result = kAuditAttributesStopped;
        break;
    }
    if (attributes > 0)
        AuditReportLine(state,
                        Format(MsgTextOr(kAuditGroupAttributes, 7, "%d attributes checked.\n"), attributes).c_str(),
                        0);
    return result;
}

// ---- The step
// -----------------------------------------------------------------------------------------------

namespace {

// One space's walk: the run, the sequence context and the entity step's own counters.
struct SpaceWalk {
    AuditRunState* state = nullptr;
    AuditSequence* context = nullptr;
};

// The entity just read: its audit, its sequence checks and the checks of its type (typeAs: the type it is
// checked as, 0 its own) → 1 when the walk must stop.
int AuditReadEntity(SpaceWalk* walk, int typeAs) {
    AuditRunState* state = walk->state;
    ++state->entityCount;
    AuditSectionHeader(2);
    const ObjectId header = AuditSequenceContext(walk->context);
    const int space = EntityRecord().PaperSpace;
    const bool overall = std::abs(EntityRecord().TypeCode) == kTypeCodeViewport && EntityRecord().ViewportIndex == 1;
    const int before = state->errorsFound;
    const int result = AuditEntity(state, kAuditModeInPlace, nullptr);
    if (state->flags & kAuditFlagStop) return 1;
    const int sequence = AuditSequenceChecks(state, walk->context);
    int typed = 0;
    if (EntityRecord().TypeCode > 0)
        typed = AuditEntityTypeChecks(typeAs != 0 ? typeAs : EntityRecord().TypeCode, state);
    if ((result != kAuditEntityClean || sequence || typed) && EntityRecord().TypeCode > 0 && !overall)
        AuditErrorListAdd(state, header, space);
    if (state->errorsFound > before) state->stepProblems += state->errorsFound - before;
    if (CheckUserBreak()) return 1;
    if (state->entityCount % 100 == 0 && state->stepProblems == 0)
        AuditProgress(state, Text(60, "Auditing entities: %d\n"), state->entityCount);
    return 0;
}

// The attribute walk's callbacks of the entity step: an attribute is checked as an attribute definition,
// the entity that ends the sequence as itself.
int CheckAttribute(void* walk, int* stop) {
    auto* w = static_cast<SpaceWalk*>(walk);
    const int before = w->state->errorsFound;
    *stop = AuditReadEntity(w, kTypeCodeAttributeDef);
    return w->state->errorsFound > before ? 1 : 0;
}
int CloseAttributes(void* walk, int* stop) {
    auto* w = static_cast<SpaceWalk*>(walk);
    const int before = w->state->errorsFound;
    *stop = AuditReadEntity(w, 0);
    return w->state->errorsFound > before ? 1 : 0;
}

// Walks one space's entities → 1 when the walk stopped.
int AuditSpace(AuditRunState* state, ObjectId space, AuditSequence* context) {
    if (space == kNullObjectId) return 0;
    IdResolveAndForward(&GlobalEntityReader(), space, 0);
    SpaceWalk walk;
    walk.state = state;
    walk.context = context;
    const AuditAttributeCallbacks attributes{&CheckAttribute, &CloseAttributes, &walk};
    while (EntityReadNext() == 0) {
        if (AuditReadEntity(&walk, 0)) return 1;
        // The attributes that follow a block reference, up to their sequence end.
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeBlockRef && r.EntitiesFollow) {
            const int walked = AuditAttributes(attributes, state);
            if (walked == kAuditAttributesStopped) return 1;
            if (walked == kAuditAttributesSpaceEnded) break;
        }
    }
    IgnoreResult(CurrentObjectRelease());
    return 0;
}

}  // namespace

int AuditEntities(AuditRunState* state) {
    state->sectionKind = -1;
    state->entityCount = 0;
    state->stepProblems = 0;
    state->errorList.clear();
    TablesTake(state);
    AuditSequence context;
    int stopped = AuditSpace(state, ModelSpaceId(), &context);
    if (!stopped) {
        context = AuditSequence{};
        stopped = AuditSpace(state, PaperSpaceId(), &context);
    }
    state->layerCount = -1;
    state->linetypesTaken = 0;
    if (stopped) return 1;
    if (state->stepProblems == 0)
        AuditProgress(state, Text(61, "%d entities audited, no problems found.\n"), state->entityCount);
    else
        AuditProgress(state, Text(62, "%d entities audited.\n"), state->entityCount);
    g_lastErrorList = state->errorList;
    return 0;
}

}  // namespace drafter
