// The formatted (multi-line) text entity: fields, properties, contents, box, draw and the run passes.
#include "entities/formatted_text/formatted_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "database/core/api_object.h"
#include "database/entity/entity_impl.h"
#include "database/core/object_factory.h"
#include "entities/formatted_text/formatted_text_layout.h"
#include "entities/formatted_text/run_metrics.h"
#include "entities/text.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/status.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"

namespace drafter {

namespace formatted_text_detail {

// Keeps a multi-line text's contents, placement and style, and hands the text out run by run for
// drawing, enumeration, emission and spelling. Setters that affect the layout store their field
// and then call FormattedTextLayout, so the line starts and measured size follow. The passes that
// place runs go the same way: layout, ParseStatePrepare, then FormattedTextParse with a callback
// that receives the entity as its user value. That callback asks RunPlace for the position, which
// also moves the pen in the shared parse state, so a run must be placed once and in order. The
// services, the emit receiver and the spelling buffer are shared by all entities.
FormattedTextDrawServices g_drawServices;
FormattedTextEmitHook g_emitHook = nullptr;
// The speller's work buffer; a corrected run replaces the contents' run from here.
char g_spellBuffer[kTextSpellBufferSize];

// A vector through the two steps of one direction of the user coordinate system (rotation only).
Vector3 VectorThrough(const Transform34* steps, const Vector3& v) {
    // The vector travels as a point because TransformPoint works on points.
    Point3 p(v.x, v.y, v.z);
    Point3 out;
    TransformPoint(&out, &p, &steps[0], 0);
    // The second step takes the result of the first, so the two steps cannot be swapped.
    p = out;
    TransformPoint(&out, &p, &steps[1], 0);
    return Vector3(out.x, out.y, out.z);
}

Vector3 VectorUcsPlaneToWorld(const Vector3& v) {
    return VectorThrough(UcsTransforms()->userToWorld, v);
}

Vector3 VectorWorldToUcsPlane(const Vector3& v) {
    return VectorThrough(UcsTransforms()->worldToUser, v);
}

// The x axis of the user plane turned by the angle about its z axis, in world coordinates.
Vector3 DirectionOfRotation(double angle) {
    // Angle 0 gives the user x axis (1, 0, 0), and a quarter turn gives (0, 1, 0). The angle is in
    // radians.
    Vector3 x(std::cos(angle), std::sin(angle), 0.0);
    Vector3Normalize(x);
    return VectorUcsPlaneToWorld(x);
}

Vector3 UnitOrAsGiven(const Vector3& v) {
    // A vector of length 0 has no direction to scale, so it goes back unchanged; (0, 0, 5) becomes
    // (0, 0, 1).
    return Vector3Length(v) > 0.0 ? Vector3Unit(v) : v;
}

// The draw callback: each run at its place through the draw services.
int DrawRun(const char* text, std::size_t length, RunFormat* format, int lineIndex, void* userValue) {
    auto* entity = static_cast<EntityFormattedTextImpl*>(userValue);
    // An empty run leaves before RunPlace and so does not move the pen.
    if (!text || length == 0) return kRunAnswerGoOn;
    // The place is computed even when no draw service is set, because the call also advances the
    // pen for the next run.
    const Point3 position = entity->RunPlace(text, length, format, lineIndex);
    if (g_drawServices.drawRun) {
        g_drawServices.drawRun(entity->DrawContextField(), text, length, format, position,
                               entity->DirectionField(), entity->NormalField());
    }
    return kRunAnswerGoOn;
}

// The fragment callback: each run with its format and place to the caller function.
int FragmentRun(const char* text, std::size_t length, RunFormat* format, int lineIndex, void* userValue) {
    auto* entity = static_cast<EntityFormattedTextImpl*>(userValue);
    if (!text || length == 0) return kRunAnswerGoOn;
    const Point3 position = entity->RunPlace(text, length, format, lineIndex);
    const FormattedTextFragmentFunction caller = entity->CallerFunctionField();
    if (!caller) return kRunAnswerGoOn;
    // The caller's function ends the enumeration by answering 0; any other answer goes on to the
    // next run.
    return caller(text, length, format, position, entity->CallerValueField()) == 0 ? kRunAnswerStop
                                                                                   : kRunAnswerGoOn;
}

// The emit callback: as the fragment callback, to the emit receiver.
int EmitRun(const char* text, std::size_t length, RunFormat* format, int lineIndex, void* userValue) {
    auto* entity = static_cast<EntityFormattedTextImpl*>(userValue);
    if (!text || length == 0) return kRunAnswerGoOn;
    const Point3 position = entity->RunPlace(text, length, format, lineIndex);
    if (!g_emitHook) return kRunAnswerGoOn;
    // The receiver has the same contract as a fragment function: 0 stops the parse.
    return g_emitHook(text, length, format, position, entity->CallerValueField()) == 0 ? kRunAnswerStop
                                                                                       : kRunAnswerGoOn;
}

// The spelling callback: the words of each plain run through the speller; a corrected run replaces the
// original in place, a cancel stops the parse.
int SpellRun(const char* text, std::size_t length, RunFormat* format, int, void*) {
    // Stacked runs are passed over and keep their text.
    if (!text || length == 0 || (format->runFlags & kRunFlagStacked)) return kRunAnswerGoOn;
    // A run must leave room for the terminator, so one as long as the buffer is skipped unchecked.
    if (length >= sizeof(g_spellBuffer)) return kRunAnswerGoOn;
    // The run is a stretch of the contents without a terminator of its own, so the speller gets a
    // terminated copy that it can edit.
    std::memcpy(g_spellBuffer, text, length);
    g_spellBuffer[length] = '\0';
    const int result = SpellCheckWords(SpellerInstance(), g_spellBuffer, sizeof(g_spellBuffer));
    if (result == -1) return kRunAnswerStop;
    // The speller's 1 leads to a replacement when the text really differs. Lengths are compared
    // first, so that memcmp sees two runs of equal size.
    if (result == 1 &&
        (std::strlen(g_spellBuffer) != length || std::memcmp(g_spellBuffer, text, length) != 0)) {
        // The replacement points into the shared buffer, which the next run overwrites, so the
        // parser has to take it over before it calls back again.
        format->replacement = g_spellBuffer;
        return kRunAnswerReplace;
    }
    return kRunAnswerGoOn;
}

}  // namespace formatted_text_detail

// The services are copied, and the earlier set is returned so that a caller can put it back later.
FormattedTextDrawServices FormattedTextDrawServicesSet(const FormattedTextDrawServices& services) {
    const FormattedTextDrawServices previous = formatted_text_detail::g_drawServices;
    formatted_text_detail::g_drawServices = services;
    return previous;
}

// Null is a valid hook: EmitRun then places the runs and reports none.
FormattedTextEmitHook FormattedTextEmitHookSet(FormattedTextEmitHook hook) {
    const FormattedTextEmitHook previous = formatted_text_detail::g_emitHook;
    formatted_text_detail::g_emitHook = hook;
    return previous;
}

// ---- Construction --------------------------------------------------------------------------------------

EntityFormattedTextImpl::EntityFormattedTextImpl(ApiObject* publicObject)
    : MTextImplInterface(publicObject) {}

EntityFormattedTextImpl::~EntityFormattedTextImpl() {
    FreeContents();
    MemFree(contentsView_);
}

ClassDescriptor* EntityFormattedTextImpl::ClassDesc() const {
    return EntityFormattedTextImplClassDesc();
}

void EntityFormattedTextImpl::FreeContents() {
    MemFree(parse_.contents);
    parse_.contents = nullptr;
    parse_.contentsSize = 0;
    // A count left over from the old text would make Contents look for breaks in new contents that
    // never received them.
    parse_.insertedBreakCount = 0;
}

void EntityFormattedTextImpl::ParseStatePrepare() {
    // The parse starts in the entity's own colour, cut out of the flags word. A pass calls this
    // just before its parse so that a changed entity colour is picked up.
    parse_.colour = static_cast<std::int16_t>(EntityFlags() & kEntityColorMask);
}

bool EntityFormattedTextImpl::WrappingOn() const {
    // The threshold grows with the text height, so a height change alone can switch wrapping on or
    // off.
    return width_ >= parse_.height * kFormattedTextWrapThresholdFactor;
}

int EntityFormattedTextImpl::SetSubDefaults(ApiDatabase* database) {
    if (!database) return kStatusOk;
    // Fills in just what is still unset; a style or height given earlier stays.
    if (parse_.textStyle == kNullObjectId) ApiDatabaseCurrentTextStyle(database, &parse_.textStyle);
    // The negated test also takes a height that is not a number as unset.
    if (!(parse_.height > 0.0)) parse_.height = database->HeaderTextHeight();
    return kStatusOk;
}

// ---- Properties ----------------------------------------------------------------------------------------

Point3 EntityFormattedTextImpl::Location() {
    EntityCheckOpen(this);
    return location_;
}

int EntityFormattedTextImpl::SetLocation(const Point3& location) {
    AssertWriteWhole();
    // No layout is needed, because RunPlace adds the line starts to the location when it places a
    // run.
    location_ = location;
    return kStatusOk;
}

Vector3 EntityFormattedTextImpl::Normal() {
    EntityCheckOpen(this);
    return normal_;
}

int EntityFormattedTextImpl::SetNormal(const Vector3& normal) {
    AssertWriteWhole();
    normal_ = formatted_text_detail::UnitOrAsGiven(normal);
    // A new normal discards the earlier direction for the user x axis, so a caller that sets both
    // must set the direction or rotation afterwards.
    direction_ = formatted_text_detail::DirectionOfRotation(0.0);
    FormattedTextLayout(this);
    return kStatusOk;
}

Vector3 EntityFormattedTextImpl::Direction() {
    EntityCheckOpen(this);
    return direction_;
}

int EntityFormattedTextImpl::SetDirection(const Vector3& direction) {
    AssertWriteWhole();
    direction_ = formatted_text_detail::UnitOrAsGiven(direction);
    return kStatusOk;
}

double EntityFormattedTextImpl::Rotation() {
    EntityCheckOpen(this);
    // Normal and direction are stored in world coordinates, while the angle is measured in the
    // user plane, so the answer depends on the current user coordinate system.
    const Vector3 normal = formatted_text_detail::VectorWorldToUcsPlane(normal_);
    const Vector3 direction = formatted_text_detail::VectorWorldToUcsPlane(direction_);
    double angle = std::fabs(direction.x) > 1.0 ? 0.0 : std::acos(direction.x);
    angle = NormalizeAngle(angle);
    // The arc cosine cannot tell a turn to the left from one to the right: (0, 1, 0) and (0, -1,
    // 0) both give a quarter turn. With the normal (0, 0, 1), the cross product points along it
    // for the first and against it for the second, whose angle is therefore negated.
    if (Vector3Dot(Vector3Cross(Vector3(1.0, 0.0, 0.0), direction), normal) < 0.0) {
        angle = NormalizeAngle(-angle);
    }
    return angle;
}

int EntityFormattedTextImpl::SetRotation(double angle) {
    AssertWriteWhole();
    direction_ = formatted_text_detail::DirectionOfRotation(angle);
    FormattedTextLayout(this);
    return kStatusOk;
}

double EntityFormattedTextImpl::Width() {
    EntityCheckOpen(this);
    return width_;
}

int EntityFormattedTextImpl::SetWidth(double width) {
    AssertWriteWhole();
    // A negative width is stored as 0.
    width_ = width < 0.0 ? 0.0 : width;
    FormattedTextLayout(this);
    return kStatusOk;
}

ObjectId* EntityFormattedTextImpl::TextStyle(ObjectId* outId) {
    EntityCheckOpen(this);
    *outId = parse_.textStyle;
    return outId;
}

int EntityFormattedTextImpl::SetTextStyle(ObjectId id) {
    AssertWriteWhole();
    parse_.textStyle = id;
    FormattedTextLayout(this);
    return kStatusOk;
}

double EntityFormattedTextImpl::Height() {
    EntityCheckOpen(this);
    return parse_.height;
}

int EntityFormattedTextImpl::SetHeight(double height) {
    AssertWriteWhole();
    // A height that is not above 0 leaves the old one in place and still answers OK.
    if (!(height > 0.0)) return kStatusOk;
    parse_.height = height;
    FormattedTextLayout(this);
    return kStatusOk;
}

int EntityFormattedTextImpl::Attachment() {
    EntityCheckOpen(this);
    return attachment_;
}

int EntityFormattedTextImpl::SetAttachment(int attachment) {
    AssertWriteWhole();
    attachment_ = attachment;
    FormattedTextLayout(this);
    return kStatusOk;
}

int EntityFormattedTextImpl::FlowCode() {
    EntityCheckOpen(this);
    return flowCode_;
}

int EntityFormattedTextImpl::SetFlowCode(int flowCode) {
    AssertWriteWhole();
    flowCode_ = flowCode;
    FormattedTextLayout(this);
    return kStatusOk;
}

double EntityFormattedTextImpl::ActualHeight() {
    EntityCheckOpen(this);
    return actualHeight_;
}

double EntityFormattedTextImpl::ActualWidth() {
    EntityCheckOpen(this);
    return actualWidth_;
}

// ---- Contents ------------------------------------------------------------------------------------------

char* EntityFormattedTextImpl::Contents() {
    EntityCheckOpen(this);
    // Missing contents are copied as an empty text, so the caller gets a buffer to free in this
    // case too.
    const char* contents = parse_.contents ? parse_.contents : "";
    const std::size_t n = std::strlen(contents) + 1;
    auto* copy = static_cast<char*>(MemAlloc(n));
    // Running out of memory is reported as fatal here instead of being answered with null.
    if (!copy) FatalReport("%s(%d): %s", __FILE__, __LINE__, StatusText(kStatusOutOfMemory));
    std::memcpy(copy, contents, n);
    // Strip the copy by the same record, leaving the laid-out buffer as it is.
    if (parse_.contents && parse_.insertedBreakCount > 0) {
        // This copies the record but not the text, so its contents pointer must be turned to the
        // copy before the strip; otherwise the strip would edit the live buffer.
        FormattedTextParseState stripped = parse_;
        stripped.contents = copy;
        stripped.contentsSize = n;
        ::drafter::ContentsStripBreaks(&stripped);
    }
    // The caller owns the copy and releases it with MemFree, as MTextGetContents does.
    return copy;
}

int EntityFormattedTextImpl::SetContents(const char* text) {
    AssertWriteWhole();
    // The old buffer is freed before the text is read, so the text must not point into it. The
    // view from MTextGetContents is a separate copy and may be passed.
    FreeContents();
    if (!text) {
        // No contents: the tables are laid out anew so that they belong to the empty text.
        FormattedTextLayout(this);
        return 0;
    }
    const std::size_t length = std::strlen(text);
    // No step of the loop writes more characters than it reads, so the result fits in the text's
    // length, and the extra room takes the terminator.
    auto* buffer = static_cast<char*>(MemAlloc(length + kMTextContentsExtra));
    // Without memory the entity stays empty, and the answer is 0, as for a null text.
    if (!buffer) {
        FormattedTextLayout(this);
        return 0;
    }
    std::size_t read = 0;
    std::size_t write = 0;
    while (read < length) {
        const char c = text[read];
        if (c != '\\') {
            buffer[write++] = c;
            ++read;
            continue;
        }
        // The backslash lies before the end, so this reads at worst the terminator. The character
        // after it is looked at only when this one is U or M, which keeps that read inside the
        // text as well.
        const char letter = text[read + 1];
        const std::size_t escape = letter == 'U' ? kRunEscapeLengthU : kRunEscapeLengthM;
        // The length test turns away an escape cut off by the end of the text; it is then copied
        // like any other backslash.
        if ((letter == 'U' || letter == 'M') && text[read + 2] == '+' && length - read >= escape) {
            // An escape of one character, converted to the drawing's code page; a conversion that would
            // grow it keeps the escape as written.
            char converted[kRunEscapeLengthM + 1];
            std::memcpy(converted, text + read, escape);
            converted[escape] = '\0';
            ConvertTextInPlace(converted);
            const std::size_t n = std::strlen(converted);
            if (n <= escape) {
                std::memcpy(buffer + write, converted, n);
                write += n;
            } else {
                std::memcpy(buffer + write, text + read, escape);
                write += escape;
            }
            read += escape;
            continue;
        }
        // Any other backslash protects the character after it; a backslash at the end ends the copy.
        buffer[write++] = c;
        ++read;
        // Copying the pair together keeps a doubled backslash from starting an escape: in \\U+0041
        // the second backslash is taken here, and U+0041 follows as plain characters.
        if (read < length) buffer[write++] = text[read++];
    }
    buffer[write] = '\0';
    parse_.contents = buffer;
    // This is the size of the allocation, not the length of the text, which is shorter when
    // escapes were converted.
    parse_.contentsSize = length + kMTextContentsExtra;
    FormattedTextLayout(this);
    // Read after the layout, so that the count belongs to the new text.
    return parse_.faultCount;
}

void EntityFormattedTextImpl::ContentsStripBreaks() {
    ::drafter::ContentsStripBreaks(&parse_);
}

int EntityFormattedTextImpl::ContentsReserve(std::size_t extra) {
    // The breaks go first, so that the length below is that of the text without them. A caller has
    // to lay out again afterwards.
    ContentsStripBreaks();
    if (!parse_.contents) return 1;
    const std::size_t length = std::strlen(parse_.contents);
    // The extra counts the terminator: a text of 10 with an extra of 5 gets 15 bytes, which leaves
    // room for 4 more characters.
    auto* buffer = static_cast<char*>(MemAlloc(length + extra));
    // The second test catches an extra of 0, which has no room for the terminator, and a sum that
    // wrapped round.
    if (!buffer || length + extra < length + 1) {
        MemFree(buffer);
        return 1;
    }
    std::memcpy(buffer, parse_.contents, length + 1);
    // The old buffer is released after the copy, so a failed allocation leaves the contents in
    // place.
    MemFree(parse_.contents);
    parse_.contents = buffer;
    parse_.contentsSize = length + extra;
    return 0;
}

// ---- Box, draw and the run passes ----------------------------------------------------------------------

void EntityFormattedTextImpl::BoxCornersCompute(Point3* points) const {
    // Wrapped text fills the width it was given; unwrapped text is as wide as it was measured.
    const double boxWidth = WrappingOn() ? width_ : actualWidth_;
    const double boxHeight = actualHeight_;
    // With the normal (0, 0, 1) and the direction (1, 0, 0) this gives (0, 1, 0), the way from a
    // lower line to a higher one.
    const Vector3 up = Vector3Unit(Vector3Cross(normal_, direction_));
    Point3 corner = location_;
    // The first switch moves along the line, the second across it, and together they lead from the
    // attachment point to the top left corner. Middle centre at (0, 0) with a box of 10 by 4 gives
    // (-5, 2).
    switch (attachment_) {
        case kMTextAttachTopCentre:
        case kMTextAttachMiddleCentre:
        case kMTextAttachBottomCentre:
            corner = Point3Add(corner, Vector3Scaled(direction_, -boxWidth / 2.0));
            break;
        case kMTextAttachTopRight:
        case kMTextAttachMiddleRight:
        case kMTextAttachBottomRight:
            corner = Point3Add(corner, Vector3Scaled(direction_, -boxWidth));
            break;
        // Left attachments, and codes not listed, already lie on the left edge and need no shift.
        default:
            break;
    }
    switch (attachment_) {
        case kMTextAttachMiddleLeft:
        case kMTextAttachMiddleCentre:
        case kMTextAttachMiddleRight:
            corner = Point3Add(corner, Vector3Scaled(up, boxHeight / 2.0));
            break;
        case kMTextAttachBottomLeft:
        case kMTextAttachBottomCentre:
        case kMTextAttachBottomRight:
            corner = Point3Add(corner, Vector3Scaled(up, boxHeight));
            break;
        default:
            break;
    }
    // The order is top left, top right, bottom left, bottom right, so it goes by rows and not
    // round the box. For the 10 by 4 box: (-5, 2), (5, 2), (-5, -2), (5, -2).
    points[0] = corner;
    points[1] = Point3Add(corner, Vector3Scaled(direction_, boxWidth));
    points[2] = Point3Add(corner, Vector3Scaled(up, -boxHeight));
    points[3] = Point3Add(points[2], Vector3Scaled(direction_, boxWidth));
}

int EntityFormattedTextImpl::BoxCorners(Point3* points) {
    EntityCheckOpen(this);
    BoxCornersCompute(points);
    return kStatusOk;
}

Point3 EntityFormattedTextImpl::RunPlace(const char* text, std::size_t length, const RunFormat* format,
                                         int lineIndex) {
    // The index is held inside the table of line starts, so lines beyond the last entry share its
    // start.
    const int line =
        lineIndex < 0 ? 0 : (lineIndex > kFormattedTextLastLine ? kFormattedTextLastLine : lineIndex);
    // The position is taken before the pen moves, because it is the start of this run.
    const Point3 position = Point3Add(Point3Add(location_, lineStarts_[line]), parse_.pen);
    RunMetrics metrics;
    RunMetricsMeasure(text, length, format, &metrics);
    // Starting from 0, runs with advances 3 and 2 are placed at 0 and 3, and the pen ends at 5
    // along the direction. Measuring a run twice would push all later ones on the line too far.
    parse_.advance += metrics.advance;
    parse_.pen = Vector3Scaled(direction_, parse_.advance);
    return position;
}

int EntityFormattedTextImpl::DrawInto(void* drawContext) {
    EntityCheckOpen(this);
    if (!drawContext) return kStatusNotAvailable;
    const FormattedTextDrawServices& services = formatted_text_detail::g_drawServices;
    // A context that wants outlines gets the box in place of the runs, provided wrapping is on;
    // unwrapped text is drawn in full.
    if (WrappingOn() && services.outlineOnly && services.outlineOnly(drawContext)) {
        Point3 corners[kMTextCornerCount];
        BoxCornersCompute(corners);
        // The last two corners change places so that the line runs round the box instead of
        // crossing it, and the first one is repeated to close it.
        const Point3 outline[5] = {corners[0], corners[1], corners[3], corners[2], corners[0]};
        if (services.polyline) services.polyline(drawContext, 5, outline);
        return kStatusOk;
    }
    // DrawRun receives the entity alone, so the context is kept in a field for the length of the
    // parse and cleared afterwards.
    drawContext_ = drawContext;
    // The line starts that RunPlace reads must fit the present contents before the first run is
    // placed.
    FormattedTextLayout(this);
    ParseStatePrepare();
    FormattedTextParse(&parse_, &formatted_text_detail::DrawRun, 0, this);
    drawContext_ = nullptr;
    return kStatusOk;
}

int EntityFormattedTextImpl::FragmentsEnumerate(FormattedTextFragmentFunction callerFunction,
                                                std::uintptr_t callerValue) {
    EntityCheckOpen(this);
    // The function and its value stay in the entity during the parse, where FragmentRun finds
    // them. With a null function the runs are placed but not reported.
    callerFunction_ = callerFunction;
    callerValue_ = callerValue;
    FormattedTextLayout(this);
    ParseStatePrepare();
    const int result = FormattedTextParse(&parse_, &formatted_text_detail::FragmentRun, 0, this);
    // Cleared so that no later pass reaches a function or value whose owner may be gone.
    callerFunction_ = nullptr;
    callerValue_ = 0;
    return result;
}

int EntityFormattedTextImpl::RunsEmit(std::uintptr_t callerValue) {
    const char* gate = SettingLookup(kMTextEmitRunsSetting);
    // A missing setting, 0, or a text that does not begin with a number keeps the pass closed.
    if (!gate || std::atoi(gate) == 0) return kMTextEmitClosed;
    EntityCheckOpen(this);
    callerValue_ = callerValue;
    FormattedTextLayout(this);
    ParseStatePrepare();
    // The parse result is dropped, so a receiver that stops early still leads to the OK status.
    FormattedTextParse(&parse_, &formatted_text_detail::EmitRun, 0, this);
    callerValue_ = 0;
    return kStatusOk;
}

int EntityFormattedTextImpl::CheckSpelling() {
    if (!SpellerInstance()) return 1;
    EntityCheckOpen(this);
    // Empty contents have nothing to correct, so the entity is not recorded for undo.
    if (!parse_.contents || parse_.contents[0] == '\0') return 0;
    AssertWriteWhole();
    // Corrections are written into the contents in place and can be longer than the original, so
    // room is made beforehand. This also removes the inserted breaks, and words are checked
    // without them.
    if (ContentsReserve(kMTextSpellReserve) != 0) return 1;
    ParseStatePrepare();
    // SpellRun places no runs and ignores its user value, so null is passed.
    const int result = FormattedTextParse(&parse_, &formatted_text_detail::SpellRun, 0, nullptr);
    // The corrections change the runs: the tables follow the new contents.
    FormattedTextLayout(this);
    // The parse result is turned round: 0 is answered as 1, anything else as 0.
    return result == 0 ? 1 : 0;
}

// ---- ApiMText's operations -----------------------------------------------------------------------------

Point3* EntityFormattedTextImpl::MTextGetLocation(Point3* outLocation) {
    *outLocation = Location();
    return outLocation;
}
int EntityFormattedTextImpl::MTextSetLocation(const Point3& location) {
    return SetLocation(location);
}
Vector3* EntityFormattedTextImpl::MTextGetNormal(Vector3* outNormal) {
    *outNormal = Normal();
    return outNormal;
}
int EntityFormattedTextImpl::MTextSetNormal(const Vector3& normal) {
    return SetNormal(normal);
}
Vector3* EntityFormattedTextImpl::MTextGetDirection(Vector3* outDirection) {
    *outDirection = Direction();
    return outDirection;
}
int EntityFormattedTextImpl::MTextSetDirection(const Vector3& direction) {
    return SetDirection(direction);
}
double EntityFormattedTextImpl::MTextGetRotation() {
    return Rotation();
}
int EntityFormattedTextImpl::MTextSetRotation(double rotation) {
    return SetRotation(rotation);
}
double EntityFormattedTextImpl::MTextGetWidth() {
    return Width();
}
int EntityFormattedTextImpl::MTextSetWidth(double width) {
    return SetWidth(width);
}
ObjectId* EntityFormattedTextImpl::MTextGetStyle(ObjectId* outId) {
    return TextStyle(outId);
}
int EntityFormattedTextImpl::MTextSetStyle(ObjectId id) {
    return SetTextStyle(id);
}
double EntityFormattedTextImpl::MTextGetHeight() {
    return Height();
}
int EntityFormattedTextImpl::MTextSetHeight(double height) {
    return SetHeight(height);
}
int EntityFormattedTextImpl::MTextGetAttachment() {
    return Attachment();
}
int EntityFormattedTextImpl::MTextSetAttachment(int attachment) {
    return SetAttachment(attachment);
}
int EntityFormattedTextImpl::MTextGetDrawingDirection() {
    return FlowCode();
}
int EntityFormattedTextImpl::MTextSetDrawingDirection(int direction) {
    return SetFlowCode(direction);
}
const char* EntityFormattedTextImpl::MTextGetContents() {
    // The new copy is made before the old view is freed. The returned text belongs to the entity
    // and lasts until the next call or the entity's end.
    char* copy = Contents();
    MemFree(contentsView_);
    contentsView_ = copy;
    return contentsView_;
}
int EntityFormattedTextImpl::MTextSetContents(const char* text) {
    return SetContents(text);
}
double EntityFormattedTextImpl::MTextRealProperty() {
    // The value behind this operation is the measured height of the text.
    return ActualHeight();
}
double EntityFormattedTextImpl::MTextGetActualWidth() {
    return ActualWidth();
}
int EntityFormattedTextImpl::MTextAction2() {
    return CheckSpelling();
}
int EntityFormattedTextImpl::MTextGetExtents(Point3Array* outPoints) {
    Point3 corners[kMTextCornerCount];
    BoxCorners(corners);
    // The four corners are added behind whatever the array already holds, in the row order of
    // BoxCornersCompute.
    for (const Point3& corner : corners) outPoints->Append(corner);
    return kStatusOk;
}
int EntityFormattedTextImpl::MTextQuery2(std::uintptr_t callerFunction, std::uintptr_t callerValue) {
    // The function arrives as an integer and must be the address of one with the fragment
    // signature; another signature would break the call in FragmentRun.
    return FragmentsEnumerate(reinterpret_cast<FormattedTextFragmentFunction>(callerFunction), callerValue);
}

DbObjectImpl* EntityFormattedTextImplCreate(ApiObject* object) {
    return ImplNewTracked<EntityFormattedTextImpl>(object);
}

}  // namespace drafter
