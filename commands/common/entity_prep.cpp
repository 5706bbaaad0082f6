// Entity preparation, prompt composition and the small command helpers.
#include "commands/common/entity_prep.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "database/core/db_object_root.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "display/entity_draw.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "display/fonts/text_draw.h"
#include "editing/entity_append.h"
#include "editing/legacy_tables.h"
#include "entities/shape.h"
#include "entities/text.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/plane_helpers.h"
#include "geometry/point_vector.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/view_services.h"
#include "input/input_services.h"

namespace drafter {

namespace {

// Prepares the shared current entity record for a new entity, places its text, converts its points
// and appends and draws it; prompts, pick marks and a few session settings are served beside that.
// The order is EntityPrepare or one of its wrappers, then the caller's geometry, then text
// alignment where needed, then EntityAppendAndDraw. Preparing resets the record, so values set
// earlier are lost unless they were taken out with EntityPropertiesOf. Prompts share one buffer in
// the same way, each composition replacing the one before.
char g_prompt[kPromptBufferSize];
// Used only while there is no legacy header copy; PickMarkerSetting makes the choice.
int g_pickMarker = 0;
int g_configChanged = 0;
// The elevation a 2-D polyline carries to its vertices.
int g_carry = 0;
// Meaningful only while g_carry is nonzero.
double g_carryElevation = 0.0;

// The polyline flags that end the carry (three-dimensional, mesh, polyface).
constexpr std::int16_t kPolylineNoCarry = 8 | 16 | 64;
// The message group of the local option letters.
constexpr int kOptionLetterGroup = 162;
// Items 21 to 25 stand for D, E, L, V and W, in the order of kLetters in OptionLetterLocal.
constexpr int kOptionLetterFirst = 21;

void ToWorld(Point3* p) {
    // The conversion writes to a local first, so its source is not changed while it is being read.
    Point3 out;
    PointUcsPlaneToWorld(p, &out);
    *p = out;
}
void ToUcs(Point3* p) {
    Point3 out;
    PointWorldToUcsPlane(p, &out);
    *p = out;
}

// The real metrics: the text style's fonts through the display's measuring.
void RealExtents(const char* text, double height, double box[4]) {
    const LegacyEntityRecord& r = EntityRecord();
    TextCurrentStyle* style = TextStyleCurrent();
    // Measuring works from the current text style, so the record's style values are lent to it for
    // one call and the whole style is put back afterwards.
    const TextCurrentStyle saved = *style;
    style->styleIndex = r.TextStyleIndex;
    style->widthFactor = r.WidthFactor;
    // The slant is left out of the measurement, whatever the record holds.
    style->oblique = 0.0;
    style->flags = r.TextGenFlags;
    TextExtents(text ? text : "", height, 0, -1, 0);
    *style = saved;
    const TextBox* b = TextBoxGlobal();
    // A high edge below the low one means nothing was measured. The zero box given for it makes
    // TextAlignPointsWith leave height and width alone for aligned and fitted text.
    if (b->highX < b->lowX) {
        box[0] = box[1] = box[2] = box[3] = 0.0;
        return;
    }
    box[0] = b->lowX;
    box[1] = b->lowY;
    box[2] = b->highX;
    box[3] = b->highY;
}
void RealFontsLoad() {
    TextStyleFontsLoad(EntityRecord().TextStyleIndex);
}
double RealDescent() {
    // The loaded style's below-baseline size, from the font services of entities/text.h (read back: the
    // services are only installed, never queried elsewhere).
    const TextFontServices services = TextFontServicesSet(TextFontServices{});
    // Reading the services means swapping empty ones in and the real ones back. Nothing that needs
    // font services may run between the two calls.
    TextFontServicesSet(services);
    return services.descent ? services.descent() : 0.0;
}
int RealVertical() {
    const LegacyTableEntry* style = LegacyTextStyleEntry();
    return style && (style->flags & kStyleVertical) ? 1 : 0;
}
// The default set of measuring functions; TextAlignPointsWith accepts another set in its place.
const TextAlignMetrics kRealMetrics = {&RealExtents, &RealFontsLoad, &RealDescent, &RealVertical};

}  // namespace

// ---- Entity preparation and append --------------------------------------------------------------------------

void EntityPrepare(EntityTypeCode type, int mode) {
    (void)mode;  // sequence ends and mesh headers take the same defaults; the append accepts both
    LegacyEntityRecord& r = EntityRecord();
    // The record's owned texts stay allocated (emptied); its extended data goes.
    char* texts[] = {r.TextString, r.PromptString, r.TagString, r.DimensionText, r.BlockExtraText, r.BlockName};
    for (char* t : texts)
        if (t) t[0] = '\0';
    // The release comes before the holder is copied below, so the copy put back into the record is
    // the released holder and not one still naming the old data.
    LegacyExtDataHolderRelease(&r.ExtData);
    ApiObject* const current = r.CurrentObject;
    const LegacyExtDataHolder ext = r.ExtData;
    // This reset would lose the text buffers' addresses, which is why they were gathered in texts
    // first. The six assignments below must keep the order of that array, or buffers would change
    // places.
    r = LegacyEntityRecord{};
    r.CurrentObject = current;
    r.ExtData = ext;
    r.TextString = texts[0];
    r.PromptString = texts[1];
    r.TagString = texts[2];
    r.DimensionText = texts[3];
    r.BlockExtraText = texts[4];
    r.BlockName = texts[5];
    r.TypeCode = type;

    // Without a header copy the layer and linetype keep the values of the fresh record and the
    // thickness is 0.
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    if (copy) {
        r.LayerIndex = static_cast<std::int16_t>(copy->values[kHeaderPosCurrentIds]);
        r.Color = static_cast<std::int16_t>(copy->values[kHeaderPosColor]);
        r.LinetypeIndex = static_cast<std::int16_t>(copy->values[kHeaderPosCurrentIds + 2]);
    } else {
        r.Color = 256;
    }
    r.PaperSpace = OverallPaperViewCurrent() ? 1 : 0;
    r.Elevation = InputSpaceSettings() ? InputSpaceSettings()->elevation : 0.0;
    // The thickness the creation settings keep (0 in a new drawing).
    r.Thickness = copy ? copy->reals[kHeaderPosThickness] : 0.0;
    r.LinetypeScale = 1.0;
    // Factors start at 1 because they are multiplied later: fitted text scales WidthFactor by a
    // ratio, and from zero it would stay zero.
    r.WidthFactor = 1.0;
    r.Scale[0] = r.Scale[1] = r.Scale[2] = 1.0;
    r.BlockIndex = 0;
    r.DimStyleIndex = -1;
    // The normal of the current UCS: the plane's Z in world.
    const Point3 z(0.0, 0.0, 1.0);
    Point3 n;
    TransformPoint(&n, &z, &UcsTransforms()->userToWorld[1], 0);
    r.Normal[0] = n.x;
    r.Normal[1] = n.y;
    r.Normal[2] = n.z;
}

void EntityNewOfType(EntityTypeCode type) {
    EntityPrepare(type, 1);
}
void EntityNewOfTypeRaw(EntityTypeCode type) {
    // EntityPrepare ignores the mode, so this gives the same record as EntityNewOfType.
    EntityPrepare(type, 0);
}

EntityProperties EntityPropertiesOf(const LegacyEntityRecord& r) {
    // The values are copied out, so they survive the next EntityPrepare even when r is the current
    // record itself.
    return EntityProperties{r.LayerIndex, r.Color,     r.LinetypeIndex, r.PaperSpace,
                            r.Elevation,  r.Thickness, r.LinetypeScale,
                            {r.Normal[0], r.Normal[1], r.Normal[2]}};
}

void EntityPrepareLike(EntityTypeCode type, const EntityProperties& p) {
    // Preparation must come first, since it resets the record and would overwrite the properties
    // with the current defaults.
    EntityNewOfType(type);
    LegacyEntityRecord& r = EntityRecord();
    r.LayerIndex = p.layer;
    r.Color = p.colour;
    r.LinetypeIndex = p.linetype;
    r.PaperSpace = p.paper;
    r.Elevation = p.elevation;
    r.Thickness = p.thickness;
    r.LinetypeScale = p.linetypeScale;
    for (int i = 0; i < 3; ++i) r.Normal[i] = p.normal[i];
}

int EntityAppendAndDraw() {
    LegacyEntityRecord& r = EntityRecord();
    // The cases fall through to gather points: a face converts P3, P4, P2 and P1, a line P2 and
    // P1, a point P1 alone. Other types are appended with their points as they stand. The
    // conversion is done in the record, so calling again without setting the points anew would
    // convert them twice.
    switch (r.TypeCode) {
        case kTypeCodeFace:
            ToWorld(&r.P3);
            ToWorld(&r.P4);
            [[fallthrough]];
        case kTypeCodeLine:
        case kTypeCodeOldLine:
            ToWorld(&r.P2);
            [[fallthrough]];
        case kTypeCodePoint:
            ToWorld(&r.P1);
            break;
        default:
            break;
    }
    const int appended = EntityAppendToSpace();
    // A failed append passes its code on and nothing is drawn, but the record's points stay
    // converted.
    if (appended != 0) return appended;
    // The entity is in the drawing now: what the display's writers answer for its drawing (the list
    // writer's end answers 1) is not a failure of the append.
    IgnoreResult(DrawCurrentEntity());
    return 0;
}

// ---- Prompts ------------------------------------------------------------------------------------------------------

char* PromptBuffer() {
    return g_prompt;
}

void PromptTextCompose(const char* text, const char* defaultText) {
    PromptTextFormat(text, defaultText);
    PromptTextShow();
}

const char* PromptTextFormat(const char* text, const char* defaultText) {
    std::snprintf(g_prompt, sizeof g_prompt, "%s", text ? text : "");
    // The length is measured in the buffer because snprintf's answer also counts characters that
    // were cut. This keeps used below the buffer size, so the room computed below is at least 1
    // and cannot wrap round.
    std::size_t used = std::strlen(g_prompt);
    // A null and an empty default are treated alike: no default is shown.
    if (defaultText && *defaultText) {
        std::snprintf(g_prompt + used, sizeof g_prompt - used, kPromptDefaultFormat, defaultText);
        used = std::strlen(g_prompt);
    }
    std::snprintf(g_prompt + used, sizeof g_prompt - used, "%s", kPromptClosing);
    return g_prompt;
}

void PromptTextComposeFormatted(const char* text, int flag, const char* format, double a, double b, int* flags) {
    char local[128];
    const char* defaultText = nullptr;
    if (flag) {
        // The format is given two doubles, a then b, and may use fewer but must not ask for other
        // types.
        std::snprintf(local, sizeof local, format ? format : "", a, b);
        defaultText = local;
        // Bit 4 tells the caller whether a default was offered; the other bits of flags are kept.
        if (flags) *flags |= 4;
    } else if (flags) {
        *flags &= ~4;
    }
    PromptTextCompose(text, defaultText);
}

void PromptTextShow() {
    MessagePrint(g_prompt);
}

// ---- Point conversions ----------------------------------------------------------------------------------------------

void PointsToUcsPlaneFirst() {
    // These conversions replace the record's points, so a switch to the UCS plane has to be paired
    // with the matching switch to world before code that expects world points.
    ToUcs(&EntityRecord().P1);
}
void PointsToUcsPlaneSecond() {
    ToUcs(&EntityRecord().P2);
}
void PointsToUcsPlaneBoth() {
    PointsToUcsPlaneFirst();
    PointsToUcsPlaneSecond();
}
void PointsToUcsPlaneFar() {
    ToUcs(&EntityRecord().P3);
    ToUcs(&EntityRecord().P4);
}
void PointsToWorldFirst() {
    ToWorld(&EntityRecord().P1);
}
void PointsToWorldSecond() {
    ToWorld(&EntityRecord().P2);
}
void PointsToWorldBoth() {
    PointsToWorldFirst();
    PointsToWorldSecond();
}
void PointsToWorldFar() {
    ToWorld(&EntityRecord().P3);
    ToWorld(&EntityRecord().P4);
}

void Rotate2DByCosSin(const double cs[2], double v[2]) {
    // Both components are copied first because v[0] is overwritten before v[1] is computed. cs
    // holds the cosine, then the sine: {0, 1} turns {1, 0} into {0, 1}, a quarter turn
    // counterclockwise.
    const double x = v[0];
    const double y = v[1];
    v[0] = x * cs[0] - y * cs[1];
    v[1] = y * cs[0] + x * cs[1];
}

// ---- Text alignment ------------------------------------------------------------------------------------------------

void TextAlignPoints(const char* text) {
    TextAlignPointsWith(text, kRealMetrics);
}

void TextAlignPointsWith(const char* text, const TextAlignMetrics& metrics) {
    LegacyEntityRecord& r = EntityRecord();
    const std::int16_t h = r.HorizontalAlign;
    const std::int16_t v = r.VerticalAlign;
    // Left and baseline is the plain case: TextPoint already is the insertion point, so the
    // alignment point is cleared and nothing is measured.
    if (h == kJustifyLeft && v == kJustifyBaseline) {
        r.AlignPoint.x = 0.0;
        r.AlignPoint.y = 0.0;
        return;
    }
    const bool vertical = metrics.vertical && metrics.vertical() != 0;
    const bool twoPoint = h == kJustifyAligned || h == kJustifyFit;
    const double insert[2] = {r.TextPoint.x, r.TextPoint.y};
    const double align[2] = {r.AlignPoint.x, r.AlignPoint.y};
    if (twoPoint) {
        // For aligned and fitted text the two points are the ends of the text line, so the
        // rotation follows from them and any earlier value is replaced.
        r.Rotation = NormalizeAngle(AngleOfLine2(insert, align) + (vertical ? QuarterTurn : 0.0));
        // Measuring at height 1 gives the length per unit of height, which the scaling further
        // down turns into the final height.
        if (h == kJustifyAligned) r.TextHeight = 1.0;
    }
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    if (h != kJustifyLeft || v == kJustifyVMiddle) {
        double box[4] = {0.0, 0.0, 0.0, 0.0};
        metrics.extents(text ? text : "", r.TextHeight, box);
        minX = box[0];
        minY = box[1];
        maxX = box[2];
        maxY = box[3];
        const bool backwards = (r.TextGenFlags & kTextBackwards) != 0;
        // Backwards text and a negative width factor each mirror the text, and together they
        // cancel out. Only when exactly one applies are the left and right edges exchanged, and
        // two-point text is turned by half a turn.
        if (backwards != (r.WidthFactor < 0.0)) {
            std::swap(minX, maxX);
            if (twoPoint) r.Rotation = NormalizeAngle(r.Rotation + HalfTurn);
        }
        if (r.TextGenFlags & kTextUpsideDown) std::swap(minY, maxY);
        // Vertical text runs along the box's height, so the Y edges move into the X variables: the
        // top becomes minX and the bottom maxX. The code below can then treat X as the direction
        // of writing.
        if (vertical) {
            std::swap(minX, maxY);
            std::swap(maxX, minY);
        }
    } else if (v == kJustifyBottom) {
        if (metrics.fontsLoad) metrics.fontsLoad();
    }
    if (twoPoint) {
        // Nothing measured, or coincident points (which would scale to zero): height and width stay.
        const double d = Distance2(insert, align);
        if (maxX == 0.0 || d <= GeomTolerance) return;
        // Aligned text changes its height, fitted text only its width factor. With a measured
        // length of 4 and points 10 apart the ratio is 2.5, so an aligned text gets height 2.5.
        if (h == kJustifyAligned)
            r.TextHeight *= d / std::fabs(maxX);
        else
            r.WidthFactor *= d / std::fabs(maxX);
        return;
    }
    if (h == kJustifyLeft) {
        r.TextPoint.x = r.AlignPoint.x;
        r.TextPoint.y = r.AlignPoint.y;
    } else if (h == kJustifyCentre || h == kJustifyRight || h == kJustifyMiddle) {
        // Centre and middle step back by the middle of the box, right by its far edge. For a box
        // from 0 to 6 the insertion point lies 3 or 6 before the alignment point along the text.
        if (h != kJustifyRight) maxX = (minX + maxX) * 0.5;
        double out[3];
        PolarPoint(align, r.Rotation + (vertical ? QuarterTurn : 0.0), -maxX, out);
        r.TextPoint.x = out[0];
        r.TextPoint.y = out[1];
    } else {
        return;
    }
    // Vertical text is placed along its direction only; the vertical alignment below does not
    // apply to it.
    if (vertical) return;
    double offset = 0.0;
    if (h == kJustifyMiddle) {
        // Middle uses the centre of the measured box and disregards VerticalAlign, while the other
        // justifications work from the text height.
        offset = (minY + maxY) * 0.5;
    } else {
        double factor = 0.0;
        switch (v) {
            case kJustifyBottom:
                // The descent is read from the loaded style, so the fonts have to be loaded before
                // it is asked for.
                if (metrics.fontsLoad) metrics.fontsLoad();
                factor = -(metrics.descent ? metrics.descent() : 0.0);
                break;
            case kJustifyVMiddle:
                factor = 0.5;
                break;
            case kJustifyTop:
                factor = 1.0;
                break;
            default:
                factor = 0.0;
                break;
        }
        // Upside-down text extends to the other side of its baseline, so the step changes
        // direction too.
        if (r.TextGenFlags & kTextUpsideDown) factor = -factor;
        offset = factor * r.TextHeight;
    }
    const double at[2] = {r.TextPoint.x, r.TextPoint.y};
    double out[3];
    // A positive offset moves the insertion point below the alignment point, as seen along the
    // text. Top alignment at height 2 moves it down by 2; bottom alignment has a negative factor
    // and moves it up by the descent.
    PolarPoint(at, r.Rotation + QuarterTurn, -offset, out);
    r.TextPoint.x = out[0];
    r.TextPoint.y = out[1];
}

void TextAlignForRecord(int flag) {
    const LegacyEntityRecord& r = EntityRecord();
    // An attribute definition is aligned by its tag unless flag is set and its attribute flags
    // contain 2; then, as for other types, TextString is used.
    if (r.TypeCode == kTypeCodeAttributeDef && !(flag && (r.AttributeFlags & 2))) {
        TextAlignPoints(r.TagString);
        return;
    }
    TextAlignPoints(r.TextString);
}

// ---- Small helpers --------------------------------------------------------------------------------------------------

// The drawing's own setting (its header flag) while a drawing is current, else the session's.
int& PickMarkerSetting() {
    // The reference can point into the current drawing's header copy, so fetch it anew for each
    // use and do not hold it across a change of drawing.
    if (HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy) return copy->values[kHeaderPosPickMarkers];
    return g_pickMarker;
}

namespace {

// Clips a horizontal or vertical line's span a0..a1 to lo..hi → false when nothing is left.
bool ClipAxisSegment(int* a0, int* a1, int lo, int hi) {
    // The ends may come in either order. Both limits are inclusive: -50 to 150 clipped to 0 to 99
    // leaves 0 to 99.
    if (*a0 > *a1) std::swap(*a0, *a1);
    if (*a1 < lo || *a0 > hi) return false;
    if (*a0 < lo) *a0 = lo;
    if (*a1 > hi) *a1 = hi;
    return true;
}

}  // namespace

void PickMarkDraw(int x, int y) {
    if (!PickMarkerSetting()) return;
    Viewport* const v = CurrentViewport;
    if (!v) return;
    // The viewport's rectangle on the screen, in its own screen pixels; a pick outside it draws nothing.
    const int right = static_cast<int>(v->screenWidth) - 1;
    const int top = static_cast<int>(v->screenHeight) - 1;
    if (x < 0 || x > right || y < 0 || y > top) return;
    // Half-lengths: twice the viewport's pixel extent over its scale of virtual to screen pixels (twice its
    // width and height on the screen), so the two lines cross the whole viewport, clipped to it.
    const int halfX = static_cast<int>(kPickMarkFactor * v->pixelExtentX * v->screenPerVirtualX);
    const int halfY = static_cast<int>(kPickMarkFactor * v->pixelExtentY * v->screenPerVirtualY);
    // The draw colour is shared by all drawing, so it is saved here and put back after both lines;
    // a return added between would leave the mark's colour in force.
    const std::int16_t savedColour = DrawColour;
    DrawColour = kPickMarkColour;
    int x0 = x - halfX, x1 = x + halfX;
    if (ClipAxisSegment(&x0, &x1, 0, right)) ScreenVectorDrawPlane(x0, y, x1, y, kPickMarkMode);
    int y0 = y - halfY, y1 = y + halfY;
    if (ClipAxisSegment(&y0, &y1, 0, top)) ScreenVectorDrawPlane(x, y0, x, y1, kPickMarkMode);
    DrawColour = savedColour;
}

void PolylineElevationCarry() {
    LegacyEntityRecord& r = EntityRecord();
    if (r.TypeCode == kTypeCodePolyline) {
        // Records must come in sequence, the polyline before its vertices. A polyline with any of
        // the three flags switches the carry off, so its vertices keep their own elevation;
        // otherwise the carry lasts until the next polyline record.
        g_carry = (r.PolylineFlags & kPolylineNoCarry) == 0 ? 1 : 0;
        if (g_carry) g_carryElevation = r.Elevation;
    } else if (r.TypeCode == kTypeCodeVertex && g_carry) {
        r.Elevation = g_carryElevation;
    }
}

int OptionLetterLocal(int letter) {
    static const char kLetters[] = "DELVW";
    for (int i = 0; i < 5; ++i)
        if (letter == kLetters[i]) {
            // The loop index picks the message item, so L at index 2 reads item 23. A missing
            // local letter falls back to the one given, and lower-case letters match nothing and
            // come back unchanged.
            const int local = MsgTableFirstChar(kOptionLetterGroup, kOptionLetterFirst + i);
            return local > 0 ? local : letter;
        }
    return letter;
}

int ConfigChangedFlag() {
    return g_configChanged;
}
int& ConfigChangedFlagRef() {
    // Gives write access to the same flag that ConfigChangedFlag only reads.
    return g_configChanged;
}

void SessionIdleNothing() {}
void BlockReferenceNothing() {}

}  // namespace drafter
