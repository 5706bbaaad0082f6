/*
 * Connects the public wrappers for multiline styles, multi-line text, tolerance frames, multilines
 * and groups to their implementation objects. A call takes an implementation from its wrapper
 * through ApiImplRead or ApiImplWrite, forwards the arguments and hands back the result. The file
 * also holds fallback bodies for the implementation interfaces of the text, frame, multiline and
 * group: they check that the object is open, then answer a failure status, a neutral value or the
 * caller's own out pointer. The dimension style id of the tolerance frame is the exception, being
 * stored and returned here.
 */
#include "database/api/api_annotation.h"

#include "database/api/api_impl_interfaces.h"
#include "database/tables/mline_style_impl.h"
#include "database/core/object_model.h"
#include "foundation/status.h"

namespace drafter {

namespace api_annotation_detail {
// Access for the getters, GetElement and ElementCount. Anything that changes the style has to go
// through StyleWrite instead; both helpers accept a const style, so the compiler will not catch
// the wrong choice.
MlineStyleImpl* StyleRead(const ApiMlineStyle* style) {
    return ApiImplRead<MlineStyleImpl>(style);
}
MlineStyleImpl* StyleWrite(const ApiMlineStyle* style) {
    return ApiImplWrite<MlineStyleImpl>(style);
}
}  // namespace api_annotation_detail

using api_annotation_detail::StyleRead;
using api_annotation_detail::StyleWrite;

// Copies by way of the public getters and setters, so each value passes through the destination's
// own setter. Elements are added to whatever destination already holds, because nothing here
// clears it; a caller wanting an exact copy starts from a style without elements. The status codes
// of the individual steps are not reported.
void ApiMlineStyleCopy(ApiMlineStyle* destination, const ApiMlineStyle* source) {
    // The count is read once, before any element is added, so the loop bound stays fixed while
    // destination grows. With a count of 0 the loop is skipped and only the properties below are
    // copied.
    const int count = ApiMlineStyleElementCount(source);
    for (int i = 0; i < count; ++i) {
        double offset = 0.0;
        int colour = 0;
        int linetype = 0;
        // AddElement needs somewhere to report the position it gave the element; the loop does not
        // use the answer.
        int position = 0;
        ApiMlineStyleGetElement(source, i, &offset, &colour, &linetype);
        ApiMlineStyleAddElement(destination, &position, offset, colour, linetype);
    }
    ApiMlineStyleSetDescription(destination, ApiMlineStyleGetDescription(source));
    // The name is copied too, so afterwards both styles carry the name of source, as far as
    // SetName accepts it. A caller that wants a differently named duplicate sets the name after
    // this call.
    ApiMlineStyleSetName(destination, ApiMlineStyleGetName(source));
    ApiMlineStyleSetShowMiters(destination, ApiMlineStyleGetShowMiters(source));
    ApiMlineStyleSetStartLineCap(destination, ApiMlineStyleGetStartLineCap(source));
    ApiMlineStyleSetStartOuterArcs(destination, ApiMlineStyleGetStartOuterArcs(source));
    ApiMlineStyleSetStartInnerArcs(destination, ApiMlineStyleGetStartInnerArcs(source));
    ApiMlineStyleSetEndLineCap(destination, ApiMlineStyleGetEndLineCap(source));
    ApiMlineStyleSetEndOuterArcs(destination, ApiMlineStyleGetEndOuterArcs(source));
    ApiMlineStyleSetEndInnerArcs(destination, ApiMlineStyleGetEndInnerArcs(source));
    ApiMlineStyleSetFillColor(destination, ApiMlineStyleGetFillColor(source));
    // Fill colour and the fill switch are separate properties: a colour is carried over even when
    // filling is off in source.
    ApiMlineStyleSetFillOn(destination, ApiMlineStyleGetFillOn(source));
    ApiMlineStyleSetStartAngle(destination, ApiMlineStyleGetStartAngle(source));
    ApiMlineStyleSetEndAngle(destination, ApiMlineStyleGetEndAngle(source));
}

void ApiMlineStyleReset(ApiMlineStyle* style) {
    StyleWrite(style)->Reset();
}
// The implementation's status goes back unchanged, so a refused text shows up in the return value.
int ApiMlineStyleSetDescription(ApiMlineStyle* style, const char* text) {
    return StyleWrite(style)->SetDescription(text);
}
// The pointer comes straight from the implementation and no copy is made at this level, so a
// caller that needs the text for longer should take its own copy before changing the style.
const char* ApiMlineStyleGetDescription(const ApiMlineStyle* style) {
    return StyleRead(style)->GetDescription();
}
int ApiMlineStyleSetName(ApiMlineStyle* style, const char* text) {
    return StyleWrite(style)->SetName(text);
}
const char* ApiMlineStyleGetName(const ApiMlineStyle* style) {
    return StyleRead(style)->GetName();
}

// The yes/no pairs share one shape.
#define DRAFTER_MLINE_STYLE_FLAG_PAIR(Property)                    \
    int ApiMlineStyleSet##Property(ApiMlineStyle* style, int on) { \
        StyleWrite(style)->Set##Property(on);                      \
        return kStatusOk;                                          \
    }                                                              \
    int ApiMlineStyleGet##Property(const ApiMlineStyle* style) {   \
        return StyleRead(style)->Get##Property();                  \
    }
// Each use defines a setter and a getter: ShowMiters gives ApiMlineStyleSetShowMiters and
// ApiMlineStyleGetShowMiters. The setter answers kStatusOk whatever happens inside, unlike the
// colour, angle and text setters, which pass on the implementation's status. A property whose
// setter can refuse a value therefore does not belong in this list.
DRAFTER_MLINE_STYLE_FLAG_PAIR(ShowMiters)
DRAFTER_MLINE_STYLE_FLAG_PAIR(StartLineCap)
DRAFTER_MLINE_STYLE_FLAG_PAIR(StartOuterArcs)
DRAFTER_MLINE_STYLE_FLAG_PAIR(StartInnerArcs)
DRAFTER_MLINE_STYLE_FLAG_PAIR(EndLineCap)
DRAFTER_MLINE_STYLE_FLAG_PAIR(EndOuterArcs)
DRAFTER_MLINE_STYLE_FLAG_PAIR(EndInnerArcs)
DRAFTER_MLINE_STYLE_FLAG_PAIR(FillOn)
#undef DRAFTER_MLINE_STYLE_FLAG_PAIR

int ApiMlineStyleSetFillColor(ApiMlineStyle* style, int colour) {
    return StyleWrite(style)->SetFillColor(colour);
}
int ApiMlineStyleGetFillColor(const ApiMlineStyle* style) {
    return StyleRead(style)->GetFillColor();
}
int ApiMlineStyleSetStartAngle(ApiMlineStyle* style, double angle) {
    return StyleWrite(style)->SetStartAngle(angle);
}
double ApiMlineStyleGetStartAngle(const ApiMlineStyle* style) {
    return StyleRead(style)->GetStartAngle();
}
int ApiMlineStyleSetEndAngle(ApiMlineStyle* style, double angle) {
    return StyleWrite(style)->SetEndAngle(angle);
}
double ApiMlineStyleGetEndAngle(const ApiMlineStyle* style) {
    return StyleRead(style)->GetEndAngle();
}

// The position is an output here: the implementation reports through outPosition where the element
// went, and the caller does not choose it.
int ApiMlineStyleAddElement(ApiMlineStyle* style, int* outPosition, double offset, int colour, int linetype) {
    return StyleWrite(style)->AddElement(outPosition, offset, colour, linetype);
}
int ApiMlineStyleRemoveElement(ApiMlineStyle* style, int position) {
    return StyleWrite(style)->RemoveElement(position);
}
int ApiMlineStyleElementCount(const ApiMlineStyle* style) {
    return StyleRead(style)->ElementCount();
}
// The position is passed by pointer, unlike in RemoveElement and GetElement, so the implementation
// can write a different one back. Callers should read it again after the call instead of relying
// on the old number.
int ApiMlineStyleSetElement(ApiMlineStyle* style, int* position, double offset, int colour, int linetype) {
    return StyleWrite(style)->SetElement(position, offset, colour, linetype);
}
// The three results come back through the out pointers; the return value is the implementation's
// int answer and not an element value.
int ApiMlineStyleGetElement(const ApiMlineStyle* style, int position, double* outOffset, int* outColour,
                            int* outLinetype) {
    return StyleRead(style)->GetElement(position, outOffset, outColour, outLinetype);
}

// ---- Multi-line text ------------------------------------------------------------------------------------

#define DRAFTER_MTEXT_DEFAULT(value) \
    DbObjectAssertOpen(this);        \
    return value;

// Start of the fallback bodies for multi-line text. DRAFTER_MTEXT_DEFAULT expands to the open
// check plus a complete return statement, semicolon included, which is why its uses have none.
// Getters with an out pointer return that pointer and leave what it points to untouched, so a
// caller sees its own earlier value and not a zero point.
Point3* MTextImplInterface::MTextGetLocation(Point3* outLocation) {
    DRAFTER_MTEXT_DEFAULT(outLocation)
}
int MTextImplInterface::MTextSetLocation(const Point3&){
    // The definition of MTextGetNormal begins on this same line, right after the closing brace of
    // MTextSetLocation. The same layout recurs below for MTextGetDirection and MTextGetStyle, so
    // take care when removing or moving one of the pair.
    DRAFTER_MTEXT_DEFAULT(kStatusFailed)} Vector3* MTextImplInterface::MTextGetNormal(Vector3* outNormal) {
    DRAFTER_MTEXT_DEFAULT(outNormal)
}
int MTextImplInterface::MTextSetNormal(const Vector3&){DRAFTER_MTEXT_DEFAULT(
    kStatusFailed)} Vector3* MTextImplInterface::MTextGetDirection(Vector3* outDirection) {
    DRAFTER_MTEXT_DEFAULT(outDirection)
}
int MTextImplInterface::MTextSetDirection(const Vector3&) {
    DRAFTER_MTEXT_DEFAULT(kStatusFailed)
}
// Getters that return a number have no room for a status, so the fallback is a plain zero. A
// caller cannot tell it from a real rotation of 0.0.
double MTextImplInterface::MTextGetRotation() {
    DRAFTER_MTEXT_DEFAULT(0.0)
}
int MTextImplInterface::MTextSetRotation(double) {
    DRAFTER_MTEXT_DEFAULT(kStatusFailed)
}
double MTextImplInterface::MTextGetWidth() {
    DRAFTER_MTEXT_DEFAULT(0.0)
}
int MTextImplInterface::MTextSetWidth(double){
    DRAFTER_MTEXT_DEFAULT(kStatusFailed)} ObjectId* MTextImplInterface::MTextGetStyle(ObjectId* outId) {
    DRAFTER_MTEXT_DEFAULT(outId)
}
int MTextImplInterface::MTextSetStyle(ObjectId) {
    DRAFTER_MTEXT_DEFAULT(kStatusFailed)
}
double MTextImplInterface::MTextGetHeight() {
    DRAFTER_MTEXT_DEFAULT(0.0)
}
int MTextImplInterface::MTextSetHeight(double) {
    DRAFTER_MTEXT_DEFAULT(kStatusFailed)
}
int MTextImplInterface::MTextGetAttachment() {
    DRAFTER_MTEXT_DEFAULT(0)
}
int MTextImplInterface::MTextSetAttachment(int) {
    DRAFTER_MTEXT_DEFAULT(kStatusFailed)
}
int MTextImplInterface::MTextGetDrawingDirection() {
    DRAFTER_MTEXT_DEFAULT(0)
}
int MTextImplInterface::MTextSetDrawingDirection(int) {
    DRAFTER_MTEXT_DEFAULT(kStatusFailed)
}
// The fallback is an empty literal and not null, so callers can read the result as a string
// without a null test.
const char* MTextImplInterface::MTextGetContents() {
    DRAFTER_MTEXT_DEFAULT("")
}
int MTextImplInterface::MTextSetContents(const char*) {
    DRAFTER_MTEXT_DEFAULT(kStatusFailed)
}
double MTextImplInterface::MTextRealProperty() {
    DRAFTER_MTEXT_DEFAULT(0.0)
}
double MTextImplInterface::MTextGetActualWidth() {
    DRAFTER_MTEXT_DEFAULT(0.0)
}
// Answers 0 here, while the neighbouring int operations answer kStatusFailed; a caller must not
// expect the failure code from this one.
int MTextImplInterface::MTextEditContents() {
    DRAFTER_MTEXT_DEFAULT(0)
}
int MTextImplInterface::MTextAction2() {
    DRAFTER_MTEXT_DEFAULT(kStatusFailed)
}
// The array is left as the caller passed it, so the status has to be looked at before the points
// are used.
int MTextImplInterface::MTextGetExtents(Point3Array*) {
    DRAFTER_MTEXT_DEFAULT(kStatusFailed)
}
int MTextImplInterface::MTextQuery2(std::uintptr_t, std::uintptr_t){DRAFTER_MTEXT_DEFAULT(kStatusFailed)}
#undef DRAFTER_MTEXT_DEFAULT

// Ties the wrapper class to its parent ApiEntity, its class key kMText and the descriptor of the
// implementation class. The three must belong together, since the functions below treat the bound
// implementation as an MTextImplInterface.
DRAFTER_API_WRAPPER_DEFINE(ApiMText, ApiEntity, kMText, EntityFormattedTextImplClassDesc())

    namespace api_annotation_detail {
    // Used by the text getters and queries; the setters, EditContents and Action2 use TextWrite. A
    // new function has to pick the one that matches what it does to the object, as the const
    // parameter of both allows either.
    MTextImplInterface* TextRead(const ApiMText* text) {
        return ApiImplRead<MTextImplInterface>(text);
    }
    MTextImplInterface* TextWrite(const ApiMText* text) {
        return ApiImplWrite<MTextImplInterface>(text);
    }
}  // namespace api_annotation_detail

using api_annotation_detail::TextRead;
using api_annotation_detail::TextWrite;

// The result arrives in *outLocation and the same pointer is returned, so the call can be used
// directly inside an expression. GetNormal, GetDirection and GetStyle follow the same pattern.
Point3* ApiMTextGetLocation(const ApiMText* text, Point3* outLocation) {
    return TextRead(text)->MTextGetLocation(outLocation);
}
int ApiMTextSetLocation(ApiMText* text, const Point3& location) {
    return TextWrite(text)->MTextSetLocation(location);
}
Vector3* ApiMTextGetNormal(const ApiMText* text, Vector3* outNormal) {
    return TextRead(text)->MTextGetNormal(outNormal);
}
int ApiMTextSetNormal(ApiMText* text, const Vector3& normal) {
    return TextWrite(text)->MTextSetNormal(normal);
}
Vector3* ApiMTextGetDirection(const ApiMText* text, Vector3* outDirection) {
    return TextRead(text)->MTextGetDirection(outDirection);
}
int ApiMTextSetDirection(ApiMText* text, const Vector3& direction) {
    return TextWrite(text)->MTextSetDirection(direction);
}
double ApiMTextGetRotation(const ApiMText* text) {
    return TextRead(text)->MTextGetRotation();
}
int ApiMTextSetRotation(ApiMText* text, double rotation) {
    return TextWrite(text)->MTextSetRotation(rotation);
}
double ApiMTextGetWidth(const ApiMText* text) {
    return TextRead(text)->MTextGetWidth();
}
int ApiMTextSetWidth(ApiMText* text, double width) {
    return TextWrite(text)->MTextSetWidth(width);
}
int ApiMTextGetAttachment(const ApiMText* text) {
    return TextRead(text)->MTextGetAttachment();
}
int ApiMTextSetAttachment(ApiMText* text, int attachment) {
    return TextWrite(text)->MTextSetAttachment(attachment);
}
int ApiMTextGetDrawingDirection(const ApiMText* text) {
    return TextRead(text)->MTextGetDrawingDirection();
}
int ApiMTextSetDrawingDirection(ApiMText* text, int direction) {
    return TextWrite(text)->MTextSetDrawingDirection(direction);
}
ObjectId* ApiMTextGetStyle(const ApiMText* text, ObjectId* outId) {
    return TextRead(text)->MTextGetStyle(outId);
}
int ApiMTextSetStyle(ApiMText* text, ObjectId id) {
    return TextWrite(text)->MTextSetStyle(id);
}
double ApiMTextGetHeight(const ApiMText* text) {
    return TextRead(text)->MTextGetHeight();
}
int ApiMTextSetHeight(ApiMText* text, double height) {
    return TextWrite(text)->MTextSetHeight(height);
}
const char* ApiMTextGetContents(const ApiMText* text) {
    return TextRead(text)->MTextGetContents();
}
int ApiMTextSetContents(ApiMText* text, const char* contents) {
    return TextWrite(text)->MTextSetContents(contents);
}
// Takes write access although it has no value to store, because editing may change the contents.
int ApiMTextEditContents(ApiMText* text) {
    return TextWrite(text)->MTextEditContents();
}
int ApiMTextAction2(ApiMText* text) {
    return TextWrite(text)->MTextAction2();
}
int ApiMTextGetExtents(const ApiMText* text, Point3Array* outPoints) {
    return TextRead(text)->MTextGetExtents(outPoints);
}
// The two words are handed on uninterpreted; their meaning is a matter between the caller and the
// implementation.
int ApiMTextQuery2(const ApiMText* text, std::uintptr_t word1, std::uintptr_t word2) {
    return TextRead(text)->MTextQuery2(word1, word2);
}
double ApiMTextRealProperty(const ApiMText* text) {
    return TextRead(text)->MTextRealProperty();
}
double ApiMTextGetActualWidth(const ApiMText* text) {
    return TextRead(text)->MTextGetActualWidth();
}

// ---- Tolerance frame ------------------------------------------------------------------------------------

void ToleranceFrameImplInterface::ToleranceFrameReset() {
    // The fallback resets nothing, not even dimStyleId_; it only checks that the object is open.
    DbObjectAssertOpen(this);
}
int ToleranceFrameImplInterface::ToleranceFrameSetText(const char*) {
    DbObjectAssertOpen(this);
    return kStatusFailed;
}
int ToleranceFrameImplInterface::ToleranceFrameSetLocation(const Point3&) {
    DbObjectAssertOpen(this);
    return kStatusFailed;
}
// Leaves the point as it came in. ApiToleranceFrameGetLocation relies on this being harmless: it
// passes a copy of the caller's point, so that value survives the round trip.
Point3* ToleranceFrameImplInterface::ToleranceFrameGetLocation(Point3* outLocation) {
    DbObjectAssertOpen(this);
    return outLocation;
}
int ToleranceFrameImplInterface::ToleranceFrameSetOrientation(const Vector3&, const Vector3&) {
    DbObjectAssertOpen(this);
    return kStatusFailed;
}
Vector3* ToleranceFrameImplInterface::ToleranceFrameGetNormal(Vector3* outNormal) {
    DbObjectAssertOpen(this);
    return outNormal;
}
Vector3* ToleranceFrameImplInterface::ToleranceFrameGetDirection(Vector3* outDirection) {
    DbObjectAssertOpen(this);
    return outDirection;
}
int ToleranceFrameImplInterface::ToleranceFrameGetBoundary(Point3Array*) {
    DbObjectAssertOpen(this);
    return kStatusFailed;
}
int ToleranceFrameImplInterface::ToleranceFrameAction() {
    DbObjectAssertOpen(this);
    return kStatusFailed;
}
// Unlike the other frame setters in this file, this one does its work here, because the id is a
// member of the interface class. It is stored as given, without a check that it names a dimension
// style.
int ToleranceFrameImplInterface::SetDimStyleId(ObjectId id) {
    // The notification must come before the assignment: whatever it records for undo is then taken
    // while dimStyleId_ still holds the old value.
    DbObjectNotifyWriter(this, 1, 1, kUndoKindSetter);
    dimStyleId_ = id;
    return kStatusOk;
}
ObjectId ToleranceFrameImplInterface::GetDimStyleId() const {
    DbObjectAssertOpen(this);
    return dimStyleId_;
}

DRAFTER_API_WRAPPER_DEFINE(ApiToleranceFrame, ApiEntity, kToleranceFrame, EntityToleranceFrameImplClassDesc())

ApiToleranceFrame::ApiToleranceFrame(const char* text, const Point3& location, const Vector3& normal,
                                     const Vector3& direction)
    : ApiEntity(PlainTag{}) {
    // The frame's own implementation only: a frame never holds another class's implementation.
    CreateAndBind(ApiClass::kToleranceFrame);
    // A null text leaves the frame with its newly created implementation and nothing more:
    // location, normal and direction are ignored. An empty string is not null and goes through the
    // full setup below.
    if (!text) return;
    auto* impl = ApiImplWrite<ToleranceFrameImplInterface>(this);
    // Reset goes first so that it cannot wipe out the values set after it. The statuses of these
    // calls are dropped, since a constructor has no return value; a caller that needs them can use
    // the ApiToleranceFrameSet functions.
    impl->ToleranceFrameReset();
    impl->ToleranceFrameSetText(text);
    impl->ToleranceFrameSetLocation(location);
    impl->ToleranceFrameSetOrientation(normal, direction);
}

namespace api_annotation_detail {
// The frame functions have no read counterpart to this helper: getters and the boundary
// measurements also go through ApiImplWrite. Keep that in mind before calling a frame getter on an
// object that is meant to be read only.
ToleranceFrameImplInterface* Frame(const ApiToleranceFrame* frame) {
    return ApiImplWrite<ToleranceFrameImplInterface>(frame);
}
// |p[to] - p[0]| of the frame's boundary points; 0 when there are too few.
double BoundarySpan(ApiToleranceFrame* frame, int to) {
    // The status of GetBoundary is not needed, because the point count below decides: the fallback
    // body adds no points, and the span then comes out as 0.
    Point3Array points;
    Frame(frame)->ToleranceFrameGetBoundary(&points);
    // Index to must exist, so at least to + 1 points are needed. For to = 3, a list of four points
    // passes and a list of three returns 0.0; an empty list returns 0.0 for either use, so Get(0)
    // is never reached without a point.
    if (points.Count() <= to) return 0.0;
    return Point3DistanceTo(points.Get(0), points.Get(to));
}
}  // namespace api_annotation_detail

using api_annotation_detail::Frame;

int ApiToleranceFrameSetText(ApiToleranceFrame* frame, const char* text) {
    return Frame(frame)->ToleranceFrameSetText(text);
}
int ApiToleranceFrameSetLocation(ApiToleranceFrame* frame, const Point3& location) {
    return Frame(frame)->ToleranceFrameSetLocation(location);
}
Point3* ApiToleranceFrameGetLocation(ApiToleranceFrame* frame, Point3* outLocation) {
    // The caller's point is read before the call, so outLocation must point to an initialised
    // value and cannot be null. The implementation fills only the local copy, and if it writes
    // nothing the caller gets its own value back.
    Point3 local = *outLocation;
    // The returned pointer is ignored on purpose of the copy below: it refers to local at best,
    // which is gone after this function, so the function returns outLocation instead.
    Frame(frame)->ToleranceFrameGetLocation(&local);
    *outLocation = local;
    return outLocation;
}
int ApiToleranceFrameSetOrientation(ApiToleranceFrame* frame, const Vector3& normal,
                                    const Vector3& direction) {
    return Frame(frame)->ToleranceFrameSetOrientation(normal, direction);
}
Vector3* ApiToleranceFrameGetNormal(ApiToleranceFrame* frame, Vector3* outNormal) {
    // Same copy in and copy out as for the location: *outNormal has to be readable on entry and
    // keeps its value when the implementation sets nothing.
    Vector3 local = *outNormal;
    Frame(frame)->ToleranceFrameGetNormal(&local);
    *outNormal = local;
    return outNormal;
}
Vector3* ApiToleranceFrameGetDirection(ApiToleranceFrame* frame, Vector3* outDirection) {
    Vector3 local = *outDirection;
    Frame(frame)->ToleranceFrameGetDirection(&local);
    *outDirection = local;
    return outDirection;
}
int ApiToleranceFrameGetBoundary(ApiToleranceFrame* frame, Point3Array* outPoints) {
    return Frame(frame)->ToleranceFrameGetBoundary(outPoints);
}
// The distance from boundary point 0 to point 1. This and the height depend on the boundary
// listing the corners in order around the frame: with (0,0), (4,0), (4,1), (0,1) the width is 4,
// and the height, from point 0 to point 3, is 1.
double ApiToleranceFrameWidth(ApiToleranceFrame* frame) {
    return api_annotation_detail::BoundarySpan(frame, 1);
}
// Uses point 3, the neighbour of point 0 on the other side; point 2 would give the diagonal. Each
// call fetches the boundary afresh, so the result follows later changes to the frame.
double ApiToleranceFrameHeight(ApiToleranceFrame* frame) {
    return api_annotation_detail::BoundarySpan(frame, 3);
}
int ApiToleranceFrameSetDimStyle(ApiToleranceFrame* frame, ObjectId id) {
    return Frame(frame)->SetDimStyleId(id);
}
// The implementation returns the id by value and it is written through outId, which therefore must
// not be null.
ObjectId* ApiToleranceFrameGetDimStyle(ApiToleranceFrame* frame, ObjectId* outId) {
    *outId = Frame(frame)->GetDimStyleId();
    return outId;
}
int ApiToleranceFrameAction(ApiToleranceFrame* frame) {
    return Frame(frame)->ToleranceFrameAction();
}

// ---- Multiline ------------------------------------------------------------------------------------------

int MultilineImplInterface::MultilineSetStyle(const ObjectId*) {
    // Start of the multiline fallbacks. They ignore their arguments, so the style id pointer is
    // not followed and may be anything here.
    DbObjectAssertOpen(this);
    return kStatusFailed;
}
int MultilineImplInterface::MultilineSetJustification(std::int16_t) {
    DbObjectAssertOpen(this);
    return kStatusFailed;
}
int MultilineImplInterface::MultilineSetScale(double) {
    DbObjectAssertOpen(this);
    return kStatusFailed;
}
int MultilineImplInterface::MultilineSetNormal(const Vector3&) {
    DbObjectAssertOpen(this);
    return kStatusFailed;
}
int MultilineImplInterface::MultilineAppendVertex(const Point3&) {
    DbObjectAssertOpen(this);
    return kStatusFailed;
}
// Takes five words, though the wrapper in this file reaches it only through ApiMultiline::Change3,
// which supplies three and fills the last two with zeros.
int MultilineImplInterface::MultilineChange5(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                                             std::uintptr_t) {
    DbObjectAssertOpen(this);
    return kStatusFailed;
}
int MultilineImplInterface::MultilineChange2(std::uintptr_t, std::uintptr_t) {
    DbObjectAssertOpen(this);
    return kStatusFailed;
}
// The related object is the second argument here but the third in MultilineRelate2 and
// MultilineRelate3. The surrounding words are plain integers, so keep the order in step with the
// wrapper methods when changing a signature.
int MultilineImplInterface::MultilineRelate1(std::uintptr_t, DbObjectImpl*, std::uintptr_t, std::uintptr_t) {
    DbObjectAssertOpen(this);
    return kStatusFailed;
}
int MultilineImplInterface::MultilineRelate3(std::uintptr_t, std::uintptr_t, DbObjectImpl*, std::uintptr_t,
                                             std::uintptr_t) {
    DbObjectAssertOpen(this);
    return kStatusFailed;
}
int MultilineImplInterface::MultilineRelate2(std::uintptr_t, std::uintptr_t, DbObjectImpl*, std::uintptr_t,
                                             std::uintptr_t) {
    DbObjectAssertOpen(this);
    return kStatusFailed;
}

namespace api_annotation_detail {
// An operation the multiline class gives no body: the open check, then "operation failed".
int MultilineNoBody(const DbObjectImpl* impl) {
    DbObjectAssertOpen(impl);
    return kStatusFailed;
}
}  // namespace api_annotation_detail

// From here to MultilineQueryG the bodies share MultilineNoBody, so changing that helper changes
// the answer of each of them.
int MultilineImplInterface::MultilineQueryA(std::uintptr_t) {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineQueryB(std::uintptr_t) {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineChangeA(std::uintptr_t) {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineChangeB(std::uintptr_t) {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineQueryC() {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineQueryD(std::uintptr_t) {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineQueryE(std::uintptr_t) {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineChangeC(std::uintptr_t) {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineChangeD(std::uintptr_t, std::uintptr_t) {
    return api_annotation_detail::MultilineNoBody(this);
}
// The fallback returns the failure code in the int result, unlike the multi-line text getters,
// whose fallback is a zero or an empty value.
int MultilineImplInterface::MultilineGetValueA() {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineSetValueA(std::uintptr_t) {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineGetValueB() {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineSetValueB(std::uintptr_t) {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineGetValueC() {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineSetValueC(std::uintptr_t) {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineQueryF(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
    return api_annotation_detail::MultilineNoBody(this);
}
int MultilineImplInterface::MultilineQueryG(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                                            std::uintptr_t) {
    return api_annotation_detail::MultilineNoBody(this);
}

DRAFTER_API_WRAPPER_DEFINE(ApiMultiline, ApiEntity, kMultiline, EntityMultilineImplClassDesc())

namespace api_annotation_detail {
// Access for the methods that set, change or relate; the Query and GetValue methods use MlineRead.
MultilineImplInterface* Mline(const ApiMultiline* m) {
    return ApiImplWrite<MultilineImplInterface>(m);
}
MultilineImplInterface* MlineRead(const ApiMultiline* m) {
    return ApiImplRead<MultilineImplInterface>(m);
}
}  // namespace api_annotation_detail

using api_annotation_detail::Mline;
using api_annotation_detail::MlineRead;

int ApiMultiline::SetStyle(const ObjectId* styleId) {
    return Mline(this)->MultilineSetStyle(styleId);
}
int ApiMultiline::SetJustification(std::int16_t justification) {
    return Mline(this)->MultilineSetJustification(justification);
}
int ApiMultiline::SetScale(double scale) {
    return Mline(this)->MultilineSetScale(scale);
}
int ApiMultiline::SetNormal(const Vector3& normal) {
    return Mline(this)->MultilineSetNormal(normal);
}
int ApiMultiline::AppendVertex(const Point3& vertex) {
    return Mline(this)->MultilineAppendVertex(vertex);
}
// Forwards to the five-word operation with the last two words fixed at 0: Change3(7, 8, 9) arrives
// as MultilineChange5(7, 8, 9, 0, 0).
int ApiMultiline::Change3(std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3) {
    return Mline(this)->MultilineChange5(word1, word2, word3, 0, 0);
}
int ApiMultiline::Change2(std::uintptr_t word1, std::uintptr_t word2) {
    return Mline(this)->MultilineChange2(word1, word2);
}
int ApiMultiline::Relate1(std::uintptr_t a, ApiEntity* other, std::uintptr_t c, std::uintptr_t d) {
    // Fetching this object's implementation in its own statement fixes the order: write access to
    // the multiline comes before read access to the other entity. Inside one call expression that
    // order would depend on the language version. Relate2 and Relate3 do the same.
    MultilineImplInterface* impl = Mline(this);
    return impl->MultilineRelate1(a, ApiImplOfForRead(other), c, d);
}
int ApiMultiline::Relate2(std::uintptr_t a, std::uintptr_t b, ApiEntity* other, std::uintptr_t d,
                          std::uintptr_t e) {
    MultilineImplInterface* impl = Mline(this);
    return impl->MultilineRelate2(a, b, ApiImplOfForRead(other), d, e);
}
// Has the same parameter list as Relate2 but forwards to a different operation, so swapping the
// two compiles without complaint.
int ApiMultiline::Relate3(std::uintptr_t a, std::uintptr_t b, ApiEntity* other, std::uintptr_t d,
                          std::uintptr_t e) {
    MultilineImplInterface* impl = Mline(this);
    return impl->MultilineRelate3(a, b, ApiImplOfForRead(other), d, e);
}

// Does not touch the multiline interface: the check is the general entity one. QueryWord and
// SubentityAtMarker below likewise go to the shared entity functions and not through Mline or
// MlineRead.
int ApiMultiline::CheckOpen() {
    return ApiEntityCheckOpen(this);
}
int ApiMultiline::QueryA(std::uintptr_t word) {
    return MlineRead(this)->MultilineQueryA(word);
}
int ApiMultiline::QueryB(std::uintptr_t word) {
    return MlineRead(this)->MultilineQueryB(word);
}
int ApiMultiline::ChangeA(std::uintptr_t word) {
    return Mline(this)->MultilineChangeA(word);
}
int ApiMultiline::ChangeB(std::uintptr_t word) {
    return Mline(this)->MultilineChangeB(word);
}
int ApiMultiline::QueryC() {
    return MlineRead(this)->MultilineQueryC();
}
int ApiMultiline::QueryD(std::uintptr_t word) {
    return MlineRead(this)->MultilineQueryD(word);
}
int ApiMultiline::QueryE(std::uintptr_t word) {
    return MlineRead(this)->MultilineQueryE(word);
}
int ApiMultiline::ChangeC(std::uintptr_t word) {
    return Mline(this)->MultilineChangeC(word);
}
int ApiMultiline::ChangeD(std::uintptr_t word1, std::uintptr_t word2) {
    return Mline(this)->MultilineChangeD(word1, word2);
}
int ApiMultiline::GetValueA() {
    return MlineRead(this)->MultilineGetValueA();
}
int ApiMultiline::SetValueA(std::uintptr_t word) {
    return Mline(this)->MultilineSetValueA(word);
}
int ApiMultiline::GetValueB() {
    return MlineRead(this)->MultilineGetValueB();
}
int ApiMultiline::SetValueB(std::uintptr_t word) {
    return Mline(this)->MultilineSetValueB(word);
}
int ApiMultiline::GetValueC() {
    return MlineRead(this)->MultilineGetValueC();
}
int ApiMultiline::SetValueC(std::uintptr_t word) {
    return Mline(this)->MultilineSetValueC(word);
}
int ApiMultiline::QueryF(std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                         std::uintptr_t word4) {
    return MlineRead(this)->MultilineQueryF(word1, word2, word3, word4);
}
int ApiMultiline::QueryG(std::uintptr_t word1, std::uintptr_t word2, std::uintptr_t word3,
                         std::uintptr_t word4, std::uintptr_t word5) {
    return MlineRead(this)->MultilineQueryG(word1, word2, word3, word4, word5);
}
int ApiMultiline::QueryWord(std::uintptr_t word) {
    return ApiEntityQueryWord(this, word);
}
// Passes its six words on in the same order, spare included. They are untyped integers, so the
// compiler will not notice if two of them are exchanged.
int ApiMultiline::SubentityAtMarker(std::uintptr_t spare, std::uintptr_t marker, std::uintptr_t pickPoint,
                                    std::uintptr_t viewData, std::uintptr_t outCount,
                                    std::uintptr_t outPath) {
    return ApiEntitySubentityAtMarker(this, spare, marker, pickPoint, viewData, outCount, outPath);
}

// ---- Group ----------------------------------------------------------------------------------------------

int GroupImplInterface::GroupObjectOp(std::uintptr_t, std::uintptr_t) {
    // The one group operation in this file; the fallback ignores both words and reports failure
    // once the open check is done.
    DbObjectAssertOpen(this);
    return kStatusFailed;
}

// The parent is ApiObject, where the other wrappers defined above name ApiEntity: a group is not
// an entity, so the entity functions do not apply to it.
DRAFTER_API_WRAPPER_DEFINE(ApiGroup, ApiObject, kGroup, GroupObjectImplClassDesc())

int ApiGroupObjectOp(ApiGroup* group, std::uintptr_t word1, std::uintptr_t word2) {
    return ApiImplWrite<GroupImplInterface>(group)->GroupObjectOp(word1, word2);
}

}  // namespace drafter
