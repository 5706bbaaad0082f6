// The radius, diameter and centre-mark sub-commands and the curve pick (dim_radial.h).
#include "commands/dimensions/dim_radial.h"

#include <cmath>
#include <vector>

#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_linear.h"
#include "commands/dimensions/dim_mode.h"
#include "commands/dimensions/dim_pieces.h"
#include "commands/dimensions/dim_text.h"
#include "commands/dimensions/dim_var_commands.h"
#include "commands/dimensions/dim_vars.h"
#include "commands/common/entity_prep.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/entity/entity_complex.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/packed_codec.h"
#include "entities/multiline.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/small_services.h"
#include "foundation/status.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"

namespace drafter {

namespace {

Point3 g_pickPoint;
// The points the picture builders of the commands use: the centre of a diameter, two copies of the curve
// point.
Point3 g_centre, g_curvePoint[2];

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kDimRadialMessages, item, fallback);
}

double Dist(const Point3& a, const Point3& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The block reference's transform applied to a point: base off, scaled, turned, moved to the insertion.
struct InsertTransform {
    Point3 at;
    Point3 base;
    double scale[3];
    double rotation;
    Point3 Apply(const Point3& p) const {
        const double x = (p.x - base.x) * scale[0];
        const double y = (p.y - base.y) * scale[1];
        const double c = std::cos(rotation), s = std::sin(rotation);
        return Point3(at.x + x * c - y * s, at.y + x * s + y * c, at.z + (p.z - base.z) * scale[2]);
    }
};

// The record's curve turned through the accumulated block transforms (innermost first).
void CurveThrough(const std::vector<InsertTransform>& path) {
    LegacyEntityRecord& r = EntityRecord();
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const InsertTransform& t = *it;
        if (r.TypeCode == kTypeCodeLine) {
            r.P1 = t.Apply(r.P1);
            r.P2 = t.Apply(r.P2);
        } else {
            r.Center = t.Apply(r.Center);
            r.Radius *= std::fabs(t.scale[0]);
            r.StartAngle = NormalizeAngle(r.StartAngle + t.rotation);
            r.EndAngle = NormalizeAngle(r.EndAngle + t.rotation);
        }
    }
}

bool PickPointUnset() {
    return g_pickPoint.x == PointUnset().x;
}

// A polyline segment from a to b with its bulge into the record as a line or an arc.
void SegmentToCurve(const Point3& a, const Point3& b, double bulge, double elevation) {
    LegacyEntityRecord& r = EntityRecord();
    if (std::fabs(bulge) < kDimBulgeTolerance) {
        r.TypeCode = kTypeCodeLine;
        r.P1 = Point3(a.x, a.y, elevation);
        r.P2 = Point3(b.x, b.y, elevation);
        return;
    }
    CurrentArcSegment* arc = CurrentArc();
    arc->p1[0] = a.x;
    arc->p1[1] = a.y;
    arc->p2[0] = b.x;
    arc->p2[1] = b.y;
    arc->bulge = bulge;
    arc->elevation = elevation;
    arc->centreStale = arc->radiusStale = arc->anglesStale = 1;
    UpdateBulgeArc(1, 1, 1);
    r.TypeCode = kTypeCodeArc;
    r.Center = Point3(arc->centre[0], arc->centre[1], elevation);
    r.Radius = arc->radius;
    r.StartAngle = arc->start;
    r.EndAngle = arc->end;
}

// The distance of p from the segment a-b (a bulged one by its chord's middle and ends alike).
double SegmentDistance(const Point3& a, const Point3& b, const Point3& p) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// The record holds a polyline (its header) or one of its vertices: the segment nearest the pick point, or
// the one that starts at the picked vertex, becomes the curve → 1, 0 when there is none.
int PolylineSegment(ObjectId picked) {
    LegacyEntityRecord& r = EntityRecord();
    const bool vertexPicked = r.TypeCode == kTypeCodeVertex;
    const double elevation = r.Elevation;
    struct V {
        Point3 p;
        double bulge;
    };
    std::vector<V> vertices;
    if (vertexPicked) {
        vertices.push_back({r.P2, r.Bulge});
        // The next vertex ends the segment.
        if (EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeVertex)
            vertices.push_back({EntityRecord().P2, EntityRecord().Bulge});
    } else {
        const bool closed = (r.PolylineFlags & 0x1) != 0;
        while (EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeVertex)
            vertices.push_back({EntityRecord().P2, EntityRecord().Bulge});
        if (closed && vertices.size() > 1) vertices.push_back({vertices.front().p, 0.0});
    }
    (void)picked;
    if (vertices.size() < 2) return 0;
    std::size_t best = 0;
    double bestDistance = 1e300;
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        const double d = SegmentDistance(vertices[i].p, vertices[i + 1].p, g_pickPoint);
        if (d < bestDistance && !PickPointUnset()) {
            bestDistance = d;
            best = i;
        }
        if (vertexPicked) break;
    }
    SegmentToCurve(vertices[best].p, vertices[best + 1].p, vertices[best].bulge, elevation);
    return 1;
}

// Step 6: the curve sub-entity of the object entity in the record at the pick point (a line, an arc or a
// circle) into the record; the record stays as it is when the object has none.
void ObjectCurveAt() {
    LegacyEntityRecord& r = EntityRecord();
    ApiEntity* entity = r.CurrentObject ? KindCast<ApiEntity>(r.CurrentObject) : nullptr;
    if (!entity) return;
    Point3 pick = g_pickPoint;
    Vector3 view{0.0, 0.0, -1.0};
    int count = 0;
    SubentityPath* sub = nullptr;
    const int status = ApiEntitySubentityAtMarker(
        entity, 0, 0, reinterpret_cast<std::uintptr_t>(&pick), reinterpret_cast<std::uintptr_t>(&view),
        reinterpret_cast<std::uintptr_t>(&count), reinterpret_cast<std::uintptr_t>(&sub));
    const int kind = sub && count == 1 ? sub[0].kind : 0;
    if (sub) SubentityPathFree(sub);
    if (status != kStatusOk || kind == 0) return;
    ApiEntity* piece = MlineHeldPieceTake(kind);
    if (!piece) return;
    // The piece becomes the owned current object: it is deleted when the record lets it go.
    CurrentObjectSet(piece, 1);
    if (r.TypeCode == kTypeCodeArc) r.Elevation = 0.0;
    if (r.TypeCode == kTypeCodeArc || r.TypeCode == kTypeCodeCircle) r.Center.z = r.Elevation;
}

// The block reference's transform from the record (a block reference).
InsertTransform TransformOfRecord() {
    const LegacyEntityRecord& r = EntityRecord();
    InsertTransform t{};
    t.at = Point3(r.P1.x, r.P1.y, r.Elevation);  // the record keeps the insertion z in its elevation
    for (int i = 0; i < 3; ++i) t.scale[i] = r.Scale[i] != 0.0 ? r.Scale[i] : 1.0;
    t.rotation = r.InsertRotation;
    // The block's base point.
    ObjectId id = kNullObjectId;
    ApiObject* block = nullptr;
    if (r.BlockIndex >= 0 &&
        ObjectIdFromIndex(&id, r.BlockIndex, kLegacyKindBlock, CurrentDatabaseWrapper()) &&
        id != kNullObjectId && ObjectOpen(&block, id, kOpenForRead, 0) == kStatusOk && block) {
        if (const ApiBlockRecord* record = KindCast<ApiBlockRecord>(block))
            IgnoreResult(ApiBlockRecordGetOrigin(record, &t.base));
        IgnoreResult(ObjectClose(block));
    }
    return t;
}

}  // namespace

Point3 DimPickPoint() {
    return g_pickPoint;
}

int DimPickCurve(const char* prompt) {
    for (;;) {
        // 1: one entity, or the answer that was no pick.
        if (PickEntityCore(prompt, nullptr, 1, nullptr, 0x108) == 0) {
            const PickAnswer& answer = PickAnswerGet();
            if (answer.cancelled) return 1;
            if (answer.empty) return 2;
            DimTypedTextOffer();
            continue;
        }
        // 2: the entity under the pick.
        PickRecord record{};
        const int found = ResolvePick(&record, kResolveFillPoint, kSelectDefaultMask, 0);
        PickQueryRelease();
        if (found == 0) {
            if (InputShouldEchoPrompts())
                ConsolePrint(
                    "%s", MsgTextOr(kDimArrowMessages, kDimPickNothingItem, "Nothing usable was picked.\n"));
            InputReportInvalid();
            continue;
        }
        const int resolved = DimPickResolve(record);
        if (resolved == kDimMade) return kDimMade;
        if (resolved == 1) continue;
        InputReportInvalid();
    }
}

int DimPickResolve(const PickRecord& record) {
    {
        g_pickPoint = record.point;
        DimWork().savedPoints[1] = record.point;
        // 3: the block references on the way to a nested pick, outermost first.
        std::vector<InsertTransform> path;
        if (record.outer != kNullObjectId && record.outer != record.entity) {
            if (EntityLoadById(record.outer) == 0 && EntityRecord().TypeCode == kTypeCodeBlockRef)
                path.push_back(TransformOfRecord());
        }
        if (EntityLoadById(record.entity) != 0) {
            return 0;
        }
        LegacyEntityRecord& r = EntityRecord();
        // The record keeps a curve's z in its elevation.
        if (r.TypeCode == kTypeCodeCircle || r.TypeCode == kTypeCodeArc) r.Center.z = r.Elevation;
        // 4: polyline segments.
        if (r.TypeCode == kTypeCodePolyline || r.TypeCode == kTypeCodeVertex) {
            if (!PolylineSegment(record.entity)) {
                return 0;
            }
        }
        // 5: an object entity's curves are not copied through a block.
        if (r.TypeCode == kTypeCodeObjectEntity) {
            if (!path.empty()) {
                if (InputShouldEchoPrompts())
                    ConsolePrint("%s", MsgTextOr(kDimArrowMessages, kDimPickNoCopyItem,
                                                 "That entity cannot be measured inside a block.\n"));
                return 0;
            }
            ObjectCurveAt();
            return kDimMade;
        }
        CurveThrough(path);
        // 7: a circle goes round once.
        if (r.TypeCode == kTypeCodeCircle) {
            r.StartAngle = 0.0;
            r.EndAngle = FullTurn;
        }
        // A pick without a point (the last entity named by keyword) stands at the curve's start.
        if (PickPointUnset()) {
            g_pickPoint = r.TypeCode == kTypeCodeLine
                              ? r.P1
                              : Point3(r.Center.x + r.Radius * std::cos(r.StartAngle),
                                       r.Center.y + r.Radius * std::sin(r.StartAngle), r.Center.z);
            DimWork().savedPoints[1] = g_pickPoint;
        }
        return kDimMade;
    }
}

Point3 DimArcNearest(const Point3& centre, double radius, double start, double end, const Point3& p) {
    double a = std::atan2(p.y - centre.y, p.x - centre.x);
    const double span = NormalizeAngle(end - start);
    const bool full = span == 0.0 || end - start >= FullTurn - 1e-12;
    if (!full && NormalizeAngle(a - start) > span) {
        // Outside the arc: the nearer end.
        const Point3 s(centre.x + radius * std::cos(start), centre.y + radius * std::sin(start), centre.z);
        const Point3 e(centre.x + radius * std::cos(end), centre.y + radius * std::sin(end), centre.z);
        a = Dist(s, p) <= Dist(e, p) ? start : end;
    }
    return Point3(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), centre.z);
}

void DimCurvePickPoints() {
    LegacyEntityRecord& r = EntityRecord();
    const Point3 nearest = DimArcNearest(r.Center, r.Radius, r.StartAngle, r.EndAngle, g_pickPoint);
    const double angle = std::atan2(nearest.y - r.Center.y, nearest.x - r.Center.x) + HalfTurn;
    double far[3];
    PolarPoint(r.Center.Data(), angle, r.Radius, far);
    r.P5 = r.P7 = nearest;
    r.P6 = r.P8 = Point3(far[0], far[1], r.Center.z);
}

namespace {

// Picks until an arc or a circle → 3 with it in the record, else the pick's result.
int PickRound(int pickItem, const char* pickText, int refusedItem, const char* refusedText) {
    for (;;) {
        const int result = DimPickCurve(Text(pickItem, pickText));
        if (result != kDimMade) return result;
        const EntityTypeCode type = EntityRecord().TypeCode;
        if (type == kTypeCodeArc || type == kTypeCodeCircle) return kDimMade;
        ConsolePrint("%s", Text(refusedItem, refusedText));
    }
}

int RoundCommand(bool radius) {
    DimStoreNormal(Point3(0.0, 0.0, 1.0));
    DimSaveStateForUndo();
    DimWork().workingSubtype = -1;
    EntityRecord().LeaderLength = kDimLinBase;
    const int picked =
        radius ? PickRound(kDimRadiusPickItem, "Select arc or circle: ", kDimRadiusRefusedItem,
                           "Only an arc or a circle can be given a radius dimension.\n")
               : PickRound(kDimDiameterPickItem, "Select arc or circle: ", kDimDiameterRefusedItem,
                           "Only an arc or a circle can be given a diameter dimension.\n");
    if (picked != kDimMade) return picked;
    // 3: the curve's record comes back whatever happens next.
    PackedEntity* packed = EntityRecordPack();
    const std::int16_t word = radius ? kDimRadius : kDimDiameter;
    DimWork().effectiveScale = DimEffectiveScale();
    DimCurvePickPoints();
    const Point3 p15 = EntityRecord().P7;
    const Point3 p10 = EntityRecord().P8;
    Point3 definition15 = p15, definition10 = p10;
    if (radius) {
        definition10 = Point3((p10.x + p15.x) / 2.0, (p10.y + p15.y) / 2.0, p15.z);
        g_curvePoint[0] = g_curvePoint[1] = p15;
        g_centre = definition10;
    } else {
        g_centre = Point3((p15.x + p10.x) / 2.0, (p15.y + p10.y) / 2.0, p15.z);
        g_curvePoint[0] = g_curvePoint[1] = p15;
    }
    const double value = Dist(definition15, definition10) * (radius ? 1.0 : 1.0);
    // 7, 8: the text; the kept byte variable is the text-inside switch the text input may change.
    const int keptInside = DimVarByte(kDimVarTextInside);
    DimTextKept().clear();
    int result = kInputCancel;
    if (DimTextInput(radius ? kDimTextKindRadius : kDimTextKindDiameter, value, 1)) {
        const std::string text = DimTextKept();
        EntityNewOfType(kTypeCodeDimension);
        LegacyEntityRecord& r = EntityRecord();
        r.DimensionFlags = word;
        r.DimStyleIndex = static_cast<std::int16_t>(DimStyleForSubtype(word));
        r.BlockIndex = -1;
        r.P7 = definition15;
        r.P8 = definition10;
        r.DimHorizontalDir = DimFrameAngle();
        r.DimObliqueAngle = r.DimTextRotation = kDimLinBase;
        if (!text.empty()) StrDupInto(text.c_str(), &r.DimensionText);
        // 9: the text location; bit 0x80 when the user placed it.
        if (DimTextLocationInput() != -1) {
            r.DimensionFlags =
                static_cast<std::int16_t>((r.DimensionFlags & kDimFlagUserText) ? word | 0x80 : word);
            DimWork().effectiveScale = DimEffectiveScale();
            IgnoreResult(DimDimensionFinish());
            result = kDimMade;
        }
    }
    // 10: the byte variable and the curve's record.
    DimVarBytePut(kDimVarTextInside, keptInside);
    EntityRecordUnpack(packed);
    return result;
}

}  // namespace

int DimDiameterCommand() {
    return RoundCommand(false);
}

int DimRadCommand() {
    return RoundCommand(true);
}

int DimCentreMarkCommand() {
    if (DimVarReal(kDimVarCentreSize) == 0.0) {
        if (InputShouldEchoPrompts())
            ConsolePrint("%s",
                         Text(kDimCentreSizeZeroItem, "The centre-mark size is zero: no mark is drawn.\n"));
        InputStateGet().inputPending = 1;
        return 0;
    }
    DimWork().workingSubtype = -1;
    const int picked = PickRound(kDimCentrePickItem, "Select arc or circle: ", kDimCentreRefusedItem,
                                 "Only an arc or a circle can be given a centre mark.\n");
    if (picked != kDimMade) return picked;
    DimPicture().frameAngle = 0.0;
    DimWork().effectiveScale = DimEffectiveScale();
    DimBlockBuilding() = 0;
    DimPicture().preview = 0;
    IgnoreResult(DimRotationSet(-DimUcsAngle()));
    DimRotateEntityPoints(-DimUcsAngle());
    const std::int16_t extColour = DimVarColour(kDimVarExtColour);
    if (extColour == 0) DimVarColourPut(kDimVarExtColour, EntityRecord().Color);
    DimCurvePickPoints();
    const LegacyEntityRecord& r = EntityRecord();
    const Point3 centre((r.P7.x + r.P8.x) / 2.0, (r.P7.y + r.P8.y) / 2.0, r.P7.z);
    DimCentreMark(centre, r.Radius);
    DimVarColourPut(kDimVarExtColour, extColour);
    IgnoreResult(DimRotationSet(0.0));
    return 0;
}

}  // namespace drafter
