// The single-line text entity.
#include "entities/text.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "database/tables/symbol_table.h"
#include "entities/tagged_read.h"
#include "database/core/api_object.h"
#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/filer_stub.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "entities/geometry_helpers.h"
#include "entities/shape.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"

namespace drafter {
namespace entity_text_detail {

// One box shared by TextMeasureString, TextAdjustAlignment and GetExtents. Each empties it before
// use, so a measurement holds only until the next of these calls; copy what must outlast it.
TextBox g_textBox;
// Any hook in here may be null, so each use below tests its pointer first.
TextFontServices g_fontServices;
ConvertTextInPlaceHook g_convertHook = nullptr;
void* g_speller = nullptr;
SpellCheckWordsHook g_spellWords = nullptr;

// All bits but the sign bit: -0 counts as 0.
bool RealNonZero(double value) {
    return value != 0.0;
}

// A MemAlloc copy of a text, or null for null; a failed copy is a fatal report.
char* CopyText(const char* text) {
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemAlloc(n));
    if (!copy) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusOutOfMemory));
    std::memcpy(copy, text, n);
    return copy;
}

// The caller passes its own __LINE__, so that the report names the place of the failed close and
// not this helper.
void CloseOrFatal(ApiObject* object, int line) {
    if (const int status = ObjectClose(object); status != kStatusOk) {
        FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
    }
}

}  // namespace entity_text_detail

// ---- The text box and services ------------------------------------------------------------------------

TextBox* TextBoxGlobal() {
    // The address stays the same for the whole run: TextBoxSetEmpty assigns new contents in place,
    // so a pointer taken before a measurement sees its result.
    return &entity_text_detail::g_textBox;
}

void TextBoxSetEmpty() {
    entity_text_detail::g_textBox = TextBox{};
}

TextFontServices TextFontServicesSet(const TextFontServices& services) {
    const TextFontServices previous = entity_text_detail::g_fontServices;
    entity_text_detail::g_fontServices = services;
    return previous;
}

// Answers the hook it replaces, which lets a caller put the earlier one back afterwards.
ConvertTextInPlaceHook ConvertTextInPlaceHookSet(ConvertTextInPlaceHook hook) {
    const ConvertTextInPlaceHook previous = entity_text_detail::g_convertHook;
    entity_text_detail::g_convertHook = hook;
    return previous;
}

// The hook gets no length, so whatever it writes has to fit in the storage the text already has.
// Without a hook the text stays as it is.
void ConvertTextInPlace(char* text) {
    if (entity_text_detail::g_convertHook && text) entity_text_detail::g_convertHook(text);
}

// Speller and word hook are replaced together. A null speller makes TextSpellCheck answer 1; a
// speller without a word hook makes SpellCheckWords answer 0, which leaves the text unchanged.
void SpellerSet(void* speller, SpellCheckWordsHook words) {
    entity_text_detail::g_speller = speller;
    entity_text_detail::g_spellWords = words;
}

void* SpellerInstance() {
    return entity_text_detail::g_speller;
}

int SpellCheckWords(void* speller, char* buffer, std::size_t capacity) {
    return entity_text_detail::g_spellWords ? entity_text_detail::g_spellWords(speller, buffer, capacity) : 0;
}

// ---- EntityTextImpl -----------------------------------------------------------------------------------

EntityTextImpl::EntityTextImpl(ApiObject* publicObject) : TextImplInterface(publicObject) {}

EntityTextImpl::~EntityTextImpl() {
    MemFree(textString_);
}

ClassDescriptor* EntityTextImpl::ClassDesc() const {
    return EntityTextImplClassDesc();
}

// Falls back to index 0 for a null style, a failed lookup or a negative index, so the font loading
// below gets an index of 0 or more in each case.
int EntityTextImpl::StyleIndex() const {
    int index = 0;
    if (styleId_ != kNullObjectId && TableIndexOfId(&index, styleId_, kTextStyleIndexKind) != kStatusOk) {
        index = 0;
    }
    return index < 0 ? 0 : index;
}

Point3* EntityTextImpl::TextGetPosition(Point3* outPoint) {
    EntityCheckOpen(this);
    *outPoint = Point3(alignPoint_.x, alignPoint_.y, elevation_);
    return outPoint;
}

// The insertion and alignment points are stored as 2D points over one shared elevation, so setting
// either moves both in z. After TextSetPosition (1, 2, 5) and TextSetAlignmentPoint (4, 2, 0), the
// position reads back as (1, 2, 0).
int EntityTextImpl::TextSetPosition(const Point3& point) {
    AssertWriteWhole();
    alignPoint_ = Point2(point.x, point.y);
    elevation_ = point.z;
    return kStatusOk;
}

Point3* EntityTextImpl::TextGetAlignmentPoint(Point3* outPoint) {
    EntityCheckOpen(this);
    *outPoint = Point3(secondAlignPoint_.x, secondAlignPoint_.y, elevation_);
    return outPoint;
}

int EntityTextImpl::TextSetAlignmentPoint(const Point3& point) {
    AssertWriteWhole();
    secondAlignPoint_ = Point2(point.x, point.y);
    elevation_ = point.z;
    return kStatusOk;
}

int EntityTextImpl::TextAlignmentIsDefault() {
    EntityCheckOpen(this);
    // The middle mode counts as default whatever the vertical mode is; any other horizontal mode
    // counts only when both modes are 0.
    return (horizontalMode_ == kTextHorizMiddle || (horizontalMode_ == 0 && verticalMode_ == 0)) ? 1 : 0;
}

Vector3 EntityTextImpl::TextGetNormal() {
    EntityCheckOpen(this);
    return normal_;
}

// The vector is kept as given, not normalised. GetExtents divides by its length when the text has
// a thickness, so it must not be a zero vector.
int EntityTextImpl::TextSetNormal(const Vector3& normal) {
    AssertWriteWhole();
    normal_ = normal;
    return kStatusOk;
}

double EntityTextImpl::TextGetThickness() {
    EntityCheckOpen(this);
    return thickness_;
}

int EntityTextImpl::TextSetThickness(double thickness) {
    AssertWriteWhole();
    thickness_ = thickness;
    return kStatusOk;
}

double EntityTextImpl::TextGetOblique() {
    EntityCheckOpen(this);
    return oblique_;
}

int EntityTextImpl::TextSetOblique(double angle) {
    AssertWriteWhole();
    oblique_ = angle;
    return kStatusOk;
}

double EntityTextImpl::TextGetRotation() {
    EntityCheckOpen(this);
    return rotation_;
}

int EntityTextImpl::TextSetRotation(double angle) {
    AssertWriteWhole();
    rotation_ = angle;
    return kStatusOk;
}

double EntityTextImpl::TextGetHeight() {
    EntityCheckOpen(this);
    return height_;
}

int EntityTextImpl::TextSetHeight(double height) {
    AssertWriteWhole();
    height_ = height;
    return kStatusOk;
}

double EntityTextImpl::TextGetWidthFactor() {
    EntityCheckOpen(this);
    return widthFactor_;
}

int EntityTextImpl::TextSetWidthFactor(double factor) {
    AssertWriteWhole();
    widthFactor_ = factor;
    return kStatusOk;
}

char* EntityTextImpl::TextCopyString() {
    EntityCheckOpen(this);
    return entity_text_detail::CopyText(textString_);
}

// The pointer is the entity's own storage: TextSetString and both read paths free it, so it must
// not be kept across them. TextCopyString gives a copy that the caller owns.
const char* EntityTextImpl::TextGetString() {
    EntityCheckOpen(this);
    return textString_;
}

int EntityTextImpl::TextSetString(const char* text) {
    AssertWriteWhole();
    // Copied before the old string is freed, because text may point into that old string, for
    // instance when it came from TextGetString.
    char* copy = entity_text_detail::CopyText(text);
    MemFree(textString_);
    textString_ = copy;
    // The conversion works on the entity's copy, so the caller's text is not altered.
    if (textString_) ConvertTextInPlace(textString_);
    return kStatusOk;
}

ObjectId EntityTextImpl::TextGetStyleId() {
    EntityCheckOpen(this);
    return styleId_;
}

int EntityTextImpl::TextSetStyleId(ObjectId id) {
    AssertWriteWhole();
    styleId_ = id;
    return kStatusOk;
}

int EntityTextImpl::TextIsMirroredX() {
    EntityCheckOpen(this);
    // Answers the masked bit itself, so callers should test it against zero and not compare it
    // with 1.
    return generationFlags_ & kTextMirroredX;
}

int EntityTextImpl::TextSetMirroredX(int flag) {
    AssertWriteWhole();
    generationFlags_ = static_cast<std::int16_t>(flag ? (generationFlags_ | kTextMirroredX)
                                                      : (generationFlags_ & ~kTextMirroredX));
    return kStatusOk;
}

int EntityTextImpl::TextIsMirroredY() {
    EntityCheckOpen(this);
    return generationFlags_ & kTextMirroredY;
}

int EntityTextImpl::TextSetMirroredY(int flag) {
    AssertWriteWhole();
    generationFlags_ = static_cast<std::int16_t>(flag ? (generationFlags_ | kTextMirroredY)
                                                      : (generationFlags_ & ~kTextMirroredY));
    return kStatusOk;
}

std::int16_t EntityTextImpl::TextGetHorizontalMode() {
    EntityCheckOpen(this);
    return horizontalMode_;
}

int EntityTextImpl::TextSetHorizontalMode(int mode) {
    AssertWriteWhole();
    // Narrowed to 16 bits without a range check; TextAdjustAlignment returns without moving the
    // text for a horizontal mode it has no case for.
    horizontalMode_ = static_cast<std::int16_t>(mode);
    return kStatusOk;
}

std::int16_t EntityTextImpl::TextGetVerticalMode() {
    EntityCheckOpen(this);
    return verticalMode_;
}

int EntityTextImpl::TextSetVerticalMode(int mode) {
    AssertWriteWhole();
    verticalMode_ = static_cast<std::int16_t>(mode);
    return kStatusOk;
}

Point3* EntityTextImpl::TextGetSecondPoint(Point3* outPoint) {
    return TextGetAlignmentPoint(outPoint);
}

int EntityTextImpl::TextSetStyle(ObjectId styleId) {
    return TextSetStyleId(styleId);
}

int EntityTextImpl::TextCheckSpelling() {
    return TextSpellCheck();
}

// Answers 1 when there is no speller, the text is too long or the hook answers -1. A hook result
// of 1 means the buffer holds a replacement text, which is stored; any other result leaves the
// text alone and is reported as success.
int EntityTextImpl::TextSpellCheck() {
    void* speller = SpellerInstance();
    if (!speller) return 1;
    AssertWriteWhole();
    // A text that does not fit the work buffer is not checked (a bounded copy would cut it).
    if (textString_ && std::strlen(textString_) >= kTextSpellBufferSize) return 1;
    // The longest text that gets here has kTextSpellBufferSize - 1 characters, which leaves room
    // for the terminator. A null string is checked as an empty one.
    char buffer[kTextSpellBufferSize] = {};
    if (textString_) std::memcpy(buffer, textString_, std::strlen(textString_) + 1);
    const int result = SpellCheckWords(speller, buffer, kTextSpellBufferSize);
    if (result == -1) return 1;
    if (result == 1) {
        // The hook wrote into the buffer, so the last byte is forced to zero before TextSetString
        // looks for the end of the string.
        buffer[kTextSpellBufferSize - 1] = '\0';
        TextSetString(buffer);
    }
    return kStatusOk;
}

// Measures at the origin without rotation, so the box left in TextBoxGlobal is relative to the
// insertion point and lies along the text's own axes. Height, width factor, oblique angle and
// mirror flags come from the entity; the string is the caller's and need not be the stored one.
int EntityTextImpl::TextMeasureString(const char* text) {
    const int index = StyleIndex();
    EntityCheckOpen(this);
    TextBoxSetEmpty();
    TextBox* box = TextBoxGlobal();
    if (TextStyleFontsLoad(index) > 0 && entity_text_detail::g_fontServices.measureString) {
        TextDrawSetup setup;
        setup.rotation = 0.0;
        setup.height = height_;
        setup.origin = Point3(0.0, 0.0, 0.0);
        setup.widthFactor = widthFactor_;
        setup.oblique = oblique_;
        setup.generationFlags = generationFlags_;
        entity_text_detail::g_fontServices.measureString(setup, text ? text : "");
    }
    // A high edge below the low edge means that nothing was measured. The box is zeroed as well as
    // reported, because TextAdjustAlignment ignores the status and goes on to use the edges.
    if (box->highX < box->lowX) {
        *box = TextBox{0.0, 0.0, 0.0, 0.0};
        return kStatusNoExtents;
    }
    return kStatusOk;
}

// Works out the insertion point from the alignment point, the two modes and the measured size of
// text. Aligned and fit text instead keeps its insertion point and gets its rotation, plus its
// height or width factor, from the two points. The other known modes are placed in two moves:
// along the text by the measured width, then across it by the vertical mode. The results go
// straight into the fields, and the shared box is changed on the way.
int EntityTextImpl::TextAdjustAlignment(const char* text) {
    const TextFontServices& services = entity_text_detail::g_fontServices;
    if ((services.alignmentSuppressed && services.alignmentSuppressed()) || !text) return kStatusOk;
    // Step 2: the style's fonts and its vertical-text flag.
    const int index = StyleIndex();
    // The fonts are loaded before the vertical flag is asked for, since the flag is that of the
    // loaded style. The result is not needed here: TextMeasureString loads again and tests it.
    TextStyleFontsLoad(index);
    const bool vertical = services.verticalFlag && services.verticalFlag() != 0;
    TextBoxSetEmpty();
    TextBox* box = TextBoxGlobal();
    const std::int16_t h = horizontalMode_;
    const std::int16_t v = verticalMode_;
    // With both modes 0 the insertion point is already the one that counts, so the unused
    // alignment point is cleared.
    if (h == 0 && v == 0) {
        secondAlignPoint_ = Point2(0.0, 0.0);
        return kStatusOk;
    }
    const double first[2] = {alignPoint_.x, alignPoint_.y};
    const double second[2] = {secondAlignPoint_.x, secondAlignPoint_.y};
    const bool twoPoint = h == kTextHorizAligned || h == kTextHorizFit;
    if (twoPoint) {
        // The text runs from the first point to the second: (0, 0) to (0, 5) gives a quarter turn.
        // Vertical text gets a further quarter turn.
        rotation_ = NormalizeAngle(AngleOfLine2(first, second) + (vertical ? QuarterTurn : 0.0));
        // Aligned text is measured at height 1, so the width found is the width per unit of height
        // and can be scaled to the wanted length below.
        if (h == kTextHorizAligned) height_ = 1.0;
    }
    if (h != 0 || v == kTextVertMiddle) {
        const double oblique = oblique_;
        // The slant is taken out while measuring so that it does not widen the box, and put back
        // straight afterwards.
        oblique_ = 0.0;
        TextMeasureString(text);
        oblique_ = oblique;
        const bool mirroredX = (generationFlags_ & kTextMirroredX) != 0;
        // The mirror flag and a negative width factor each reverse the text, and together they
        // cancel out, so only one of them alone counts. After the swap highX is the edge where the
        // reversed text ends: a box from -4 to 0 becomes lowX 0 and highX -4. Two-point text is
        // also turned by half a turn, so that it still runs towards the second point.
        if (mirroredX != (widthFactor_ < 0.0)) {
            std::swap(box->lowX, box->highX);
            if (twoPoint) rotation_ = NormalizeAngle(rotation_ + HalfTurn);
        }
        if (generationFlags_ & kTextMirroredY) std::swap(box->lowY, box->highY);
        // Vertical text runs down the y axis, so its top becomes lowX and its bottom highX, and
        // the steps below can treat it like a line. A column from y 0 down to y -6 gives lowX 0
        // and highX -6.
        if (vertical) {
            std::swap(box->lowX, box->highY);
            std::swap(box->highX, box->lowY);
        }
    } else if (v == kTextVertBottom) {
        TextStyleFontsLoad(index);
    }
    switch (h) {
        case kTextHorizAligned:
        case kTextHorizFit: {
            // Without a width there is nothing to scale, and the divisions below would be by zero.
            if (box->highX == 0.0) return kStatusOk;
            const double d = Distance2(first, second);
            if (h == kTextHorizAligned) {
                // Width 4 at height 1 over a distance of 10 gives height 2.5. The absolute value
                // is needed because highX is negative for reversed or vertical text.
                height_ *= d / std::fabs(box->highX);
            } else {
                // Fit text keeps its height and stretches instead: width 8 at factor 1 over a
                // distance of 10 gives factor 1.25.
                widthFactor_ *= d / std::fabs(box->highX);
            }
            // Two-point text stays on its first point, so the vertical mode is not applied to it.
            return kStatusOk;
        }
        case kTextHorizLeft:
            alignPoint_ = secondAlignPoint_;
            break;
        case kTextHorizCentre:
        case kTextHorizMiddle:
        case kTextHorizRight: {
            // Centred and middle text moves back by the middle of the box, not by its end: edges 1
            // and 5 give 3.
            if (h != kTextHorizRight) box->highX = (box->highX + box->lowX) * 0.5;
            const double a = rotation_ + (vertical ? QuarterTurn : 0.0);
            // The negative distance goes backwards along the text from the alignment point.
            // Right-aligned text with highX 4, rotation 0 and alignment point (10, 0) starts at
            // (6, 0).
            PolarCoords(secondAlignPoint_.x, secondAlignPoint_.y, a, -box->highX, &alignPoint_.x,
                        &alignPoint_.y);
            break;
        }
        default:
            // Horizontal modes above 5 have no alignment of their own.
            return kStatusOk;
    }
    // Step 8: the vertical offset.
    if (vertical) return kStatusOk;
    // The height of the alignment line above the baseline; the insertion point is moved the
    // opposite way by this much at the end.
    double dy = 0.0;
    // Middle text is centred on its measured box and ignores the vertical mode. Edges -1 and 3
    // give an offset of 1.
    if (h == kTextHorizMiddle) {
        dy = (box->highY + box->lowY) * 0.5;
    } else {
        double factor = 0.0;
        switch (v) {
            case kTextVertBottom:
                // The descent is used as a fraction of the height. With height 2 and descent 0.25
                // the offset is -0.5, which lifts the baseline by 0.5.
                factor = -(services.descent ? services.descent() : 0.0);
                break;
            case kTextVertMiddle:
                factor = 0.5;
                break;
            case kTextVertTop:
                factor = 1.0;
                break;
            default:
                factor = 0.0;
                break;
        }
        // Upside-down text extends to the other side of its baseline, so the offset changes sign.
        // The middle case needs no such step, because its edges were measured with the flag set.
        if (generationFlags_ & kTextMirroredY) factor = -factor;
        dy = height_ * factor;
    }
    // Overwrites the measured top edge, so after this call the shared box no longer describes the
    // text.
    box->highY = dy;
    // Moves at a right angle to the text. Top-aligned text of height 2 at rotation 0 has its
    // insertion point lowered by 2, which brings its top to the alignment point.
    PolarCoords(alignPoint_.x, alignPoint_.y, rotation_ + QuarterTurn, -dy, &alignPoint_.x, &alignPoint_.y);
    return kStatusOk;
}

// Measures the stored string at its real position and rotation, unlike TextMeasureString, so the
// box comes back in the coordinate system of the normal and is turned into world coordinates at
// the end.
int EntityTextImpl::GetExtents(Point3* outPair) {
    const int index = StyleIndex();
    EntityCheckOpen(this);
    TextBoxSetEmpty();
    TextBox* box = TextBoxGlobal();
    outPair[0].x = outPair[0].y = kTextBoxEmptyLow;
    outPair[1].x = outPair[1].y = kTextBoxEmptyHigh;
    if (TextStyleFontsLoad(index) > 0 && entity_text_detail::g_fontServices.measureString) {
        TextDrawSetup setup;
        setup.rotation = rotation_;
        setup.height = height_;
        setup.origin = Point3(alignPoint_.x, alignPoint_.y, elevation_);
        setup.widthFactor = widthFactor_;
        setup.oblique = oblique_;
        setup.generationFlags = generationFlags_;
        entity_text_detail::g_fontServices.measureString(setup, textString_ ? textString_ : "");
    }
    // Nothing was measured, as when the fonts do not load. Both corners are zeroed, so the caller
    // has to look at the status to tell this from a text at the origin.
    if (box->highX < box->lowX) {
        outPair[0] = Point3(0.0, 0.0, 0.0);
        outPair[1] = Point3(0.0, 0.0, 0.0);
        return kStatusNoExtents;
    }
    outPair[0].x = box->lowX;
    outPair[0].y = box->lowY;
    outPair[1].x = box->highX;
    outPair[1].y = box->highY;
    if (thickness_ != 0.0) {
        // Dividing by the length makes the offset as long as the thickness even when the normal is
        // no unit vector: normal (0, 0, 2) and thickness 3 give scale 1.5 and offset (0, 0, 3).
        const double scale = thickness_ / Vector3Length(normal_);
        const Vector3 e(normal_.x * scale, normal_.y * scale, normal_.z * scale);
        // Both corners are copied first because EntityBoxGrow changes outPair, and the second call
        // must start from the original high corner.
        const Point3 low = outPair[0];
        const Point3 high = outPair[1];
        EntityBoxGrow(Point3(low.x + e.x, low.y + e.y, low.z + e.z), outPair);
        EntityBoxGrow(Point3(high.x + e.x, high.y + e.y, high.z + e.z), outPair);
    }
    const Vector3 normal = TextGetNormal();
    EntityObjectToWorld(normal, &outPair[0]);
    EntityObjectToWorld(normal, &outPair[1]);
    return kStatusOk;
}

// Fills in only what is missing, so a style or height that was already set is kept. Without a
// database nothing changes.
int EntityTextImpl::SetSubDefaults(ApiDatabase* database) {
    if (!database) return kStatusOk;
    if (styleId_ == kNullObjectId) ApiDatabaseCurrentTextStyle(database, &styleId_);
    // Written as a negated comparison so that a height that is not a number takes the header's
    // value too, as a height of 0 does.
    if (!(std::fabs(height_) > GeomTolerance)) height_ = database->HeaderTextHeight();
    return kStatusOk;
}

// The order must match WriteBinary field by field, since the values carry no tags. Only the
// header's failure stops the read early; a later one shows in the filer's status, which is
// answered at the end.
int EntityTextImpl::ReadBinary(FilerBase* filer) {
    if (const int status = EntityImplReadBinary(this, filer); status != kStatusOk) return status;
    filer->ReadDouble(&elevation_);
    filer->ReadPoint2(&alignPoint_);
    filer->ReadPoint2(&secondAlignPoint_);
    Point3 normal(normal_.x, normal_.y, normal_.z);
    if (filer->ReadPoint3(&normal) == kStatusOk) normal_ = Vector3(normal.x, normal.y, normal.z);
    filer->ReadDouble(&thickness_);
    filer->ReadDouble(&oblique_);
    filer->ReadDouble(&rotation_);
    filer->ReadDouble(&height_);
    filer->ReadDouble(&widthFactor_);
    // The old string is freed and the field cleared before the filer fills it. The new string then
    // belongs to the entity, whose destructor frees it.
    MemFree(textString_);
    textString_ = nullptr;
    filer->ReadString(&textString_);
    filer->ReadHardPointerId(&styleId_);
    filer->ReadInt16(&generationFlags_);
    filer->ReadInt16(&horizontalMode_);
    filer->ReadInt16(&verticalMode_);
    return filer->Status();
}

int EntityTextImpl::WriteBinary(FilerBase* filer) {
    if (const int status = EntityImplWriteBinary(this, filer); status != kStatusOk) return status;
    filer->WriteDouble(elevation_);
    filer->WritePoint2(alignPoint_);
    filer->WritePoint2(secondAlignPoint_);
    filer->WritePoint3(Point3(normal_.x, normal_.y, normal_.z));
    filer->WriteDouble(thickness_);
    filer->WriteDouble(oblique_);
    filer->WriteDouble(rotation_);
    filer->WriteDouble(height_);
    filer->WriteDouble(widthFactor_);
    filer->WriteString(textString_ ? textString_ : "");
    filer->WriteHardPointerId(styleId_);
    filer->WriteInt16(generationFlags_);
    filer->WriteInt16(horizontalMode_);
    filer->WriteInt16(verticalMode_);
    return filer->Status();
}

// Writes the first half of the first subsection; TextWriteTaggedGeometry must follow at once,
// before another marker is written, because TextReadTaggedMain expects the values of both under
// this one marker.
int EntityTextImpl::TextWriteTaggedMain(FilerStub* filer) {
    if (const int status = EntityImplWriteTagged(this, filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kTextSubclassMarker);
    if (thickness_ != 0.0) filer->WriteGroupReal(kGroupCodeThickness, thickness_, -1);
    Point3 position;
    TextGetPosition(&position);
    filer->WriteGroupPoint(kTextCodePosition, position.Data(), -1);
    filer->WriteGroupReal(kTextCodeHeight, height_, -1);
    filer->WriteGroupText(kTextCodeString, textString_ ? textString_ : "");
    return filer->Status();
}

// A nonzero filer variant has values written even when they equal their defaults; otherwise a
// width factor of 1 or a rotation of 0, for example, is left out. The alignment point is the
// exception and depends on the modes alone.
int EntityTextImpl::TextWriteTaggedGeometry(FilerStub* filer) {
    const int variant = filer->Variant();
    if (variant || entity_text_detail::RealNonZero(rotation_)) {
        filer->WriteGroupReal(kTextCodeRotation, rotation_, -1);
    }
    if (variant || std::fabs(widthFactor_ - 1.0) >= kTextWidthFactorTolerance) {
        filer->WriteGroupReal(kTextCodeWidthFactor, widthFactor_, -1);
    }
    if (variant || entity_text_detail::RealNonZero(oblique_)) {
        filer->WriteGroupReal(kTextCodeOblique, oblique_, -1);
    }
    ApiObject* style = nullptr;
    // A style that does not open ends the write here, after the rotation, width factor and oblique
    // angle have gone out.
    if (const int status = ObjectOpen(&style, styleId_, kOpenForRead, 0); status != kStatusOk) return status;
    TableRecordImpl* record = TableRecordImplOf(style);
    // The style at index 0 may be left out because the reader gives a text without a style name
    // the first record of the table.
    if (variant || (record && TableRecordIndex(record) != 0)) {
        char* name = nullptr;
        if (const int status = ApiTableRecordGetName(static_cast<ApiTableRecord*>(style), &name);
            status != kStatusOk) {
            // The style must be closed on this path too, or it would stay open for read.
            entity_text_detail::CloseOrFatal(style, __LINE__);
            return status;
        }
        filer->WriteGroupText(kTextCodeStyleName, name);
        MemFree(name);
    }
    entity_text_detail::CloseOrFatal(style, __LINE__);
    if (variant || generationFlags_ != 0) filer->WriteGroupInt16(kTextCodeGenerationFlags, generationFlags_);
    if (variant || horizontalMode_ != 0) filer->WriteGroupInt16(kTextCodeHorizontalMode, horizontalMode_);
    // With both modes 0 the point has no meaning and is not written, even for a nonzero variant.
    if (horizontalMode_ != 0 || verticalMode_ != 0) {
        Point3 second;
        TextGetAlignmentPoint(&second);
        filer->WriteGroupPoint(kTextCodeAlignmentPoint, second.Data(), -1);
    }
    if (variant || Vector3Differs(normal_, kEntityDefaultNormal)) {
        filer->WriteGroupPoint(kGroupCodeNormal, normal_.Data(), -1);
    }
    return filer->Status();
}

// The vertical mode goes into a second subsection of its own. ReadGroupCodes takes the two in the
// same order, so the markers must not change places.
int EntityTextImpl::WriteGroupCodes(FilerStub* filer) {
    if (const int status = TextWriteTaggedMain(filer); status != kStatusOk) return status;
    if (const int status = TextWriteTaggedGeometry(filer); status != kStatusOk) return status;
    filer->WriteGroupText(kGroupCodeSubclass, kTextSecondSubclassMarker);
    if (filer->Variant() || verticalMode_ != 0) filer->WriteGroupInt16(kTextCodeVerticalMode, verticalMode_);
    return filer->Status();
}

// Takes the items by their codes, so their order within the subsection does not matter, and a
// value that is absent leaves the field as it was. Position and style name are collected in locals
// and applied after the loop.
int EntityTextImpl::TextReadTaggedMain(FilerStub* filer) {
    if (EntityImplReadTagged(this, filer) != kStatusOk) return filer->Status();
    char* styleName = nullptr;
    Point3 position(alignPoint_.x, alignPoint_.y, elevation_);
    const int status = TaggedSubsectionRead(filer, kTextSubclassMarker, [&](const TypedValue& item) {
        switch (item.code) {
            case kGroupCodeThickness:
                thickness_ = item.value.real;
                break;
            case kTextCodePosition:
                position = TaggedPoint(item);
                break;
            case kTextCodeHeight:
                height_ = item.value.real;
                break;
            case kTextCodeString:
                MemFree(textString_);
                // A null text becomes an empty string. The string is stored as read, without the
                // conversion that TextSetString runs.
                textString_ = entity_text_detail::CopyText(item.value.text ? item.value.text : "");
                break;
            case kTextCodeRotation:
                rotation_ = item.value.real;
                break;
            case kTextCodeWidthFactor:
                widthFactor_ = item.value.real;
                break;
            case kTextCodeOblique:
                oblique_ = item.value.real;
                break;
            case kTextCodeStyleName:
                // If several names come, the last one counts and the earlier copy is freed.
                MemFree(styleName);
                styleName = entity_text_detail::CopyText(item.value.text ? item.value.text : "");
                break;
            case kTextCodeGenerationFlags:
                generationFlags_ = item.value.int16;
                break;
            case kTextCodeHorizontalMode:
                horizontalMode_ = item.value.int16;
                break;
            case kTextCodeAlignmentPoint:
                // The z value is dropped: the shared elevation is taken from the position.
                secondAlignPoint_ = Point2(item.value.point[0], item.value.point[1]);
                break;
            case kGroupCodeNormal:
                normal_ = TaggedVector(item);
                break;
            default:
                break;
        }
    });
    alignPoint_ = Point2(position.x, position.y);
    elevation_ = position.z;
    // The style by name; one the drawing does not hold, or none named, is the drawing's first.
    ObjectId style = styleName ? TaggedRecordIdByName(kRecordKindTextStyle, styleName) : kNullObjectId;
    if (style == kNullObjectId) style = TaggedRecordIdByName(kRecordKindTextStyle, nullptr);
    // In a drawing without any text style the current id is kept rather than cleared.
    if (style != kNullObjectId) styleId_ = style;
    MemFree(styleName);
    // Comes after the loop so that a thickness captured along with the header wins over the value
    // held so far.
    TaggedCapturedThickness(filer, &thickness_);
    // The helper's status is answered, not the filer's, which may still say end of data after a
    // good read.
    return status;
}

int EntityTextImpl::ReadGroupCodes(FilerStub* filer) {
    if (TextReadTaggedMain(filer) != kStatusOk) return filer->Status();
    return TaggedSubsectionRead(filer, kTextSecondSubclassMarker, [this](const TypedValue& item) {
        if (item.code == kTextCodeVerticalMode) verticalMode_ = item.value.int16;
    });
}

DbObjectImpl* EntityTextImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityTextImpl>(object);
}

// ---- Transform ------------------------------------------------------------------------------------------

int EntityTextImpl::TransformBy(const Matrix44& matrix) {
    AssertWriteWhole();
    EntityPlaneMap map;
    // Refused before any field is touched, so a failure leaves the text as it was. One height and
    // one rotation cannot describe a text that is stretched unevenly.
    if (EntityPlaneMapMake(matrix, normal_, &map) != kStatusOk || !map.similar) return kStatusBadArgument;
    const Point3 first = EntityPlaneMapPoint(map, Point3(alignPoint_.x, alignPoint_.y, elevation_));
    const Point3 second = EntityPlaneMapPoint(map, Point3(secondAlignPoint_.x, secondAlignPoint_.y, elevation_));
    alignPoint_ = Point2(first.x, first.y);
    secondAlignPoint_ = Point2(second.x, second.y);
    // One elevation serves both points, as both were mapped from the same plane.
    elevation_ = first.z;
    rotation_ = EntityPlaneMapAngle(map, rotation_);
    if (map.mirrored) {
        // The image reads backwards: turned a half turn it runs the mirrored way again.
        rotation_ = std::fmod(rotation_ + HalfTurn, FullTurn);
        // The flag is toggled, not set, so mirroring a second time clears it again. With mirrored
        // text switched off only the rotation changes and the text stays readable.
        if (EntityMirrorTextOn()) generationFlags_ = static_cast<std::int16_t>(generationFlags_ ^ kTextMirroredX);
    }
    // The width factor and the oblique angle are left alone: they are relative to the height, and
    // a similar map keeps proportions.
    height_ *= map.scale;
    thickness_ *= map.extrusion;
    normal_ = map.normal;
    return kStatusOk;
}

}  // namespace drafter
