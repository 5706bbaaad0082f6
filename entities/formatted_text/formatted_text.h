// The formatted (multi-line) text entity.
//
// EntityFormattedTextImpl is a block of text whose contents carry inline formatting codes
// (formatted_text_parser.h), laid out in up to 100 lines inside an optional reference width
// (formatted_text_layout.h) and placed on its location by one of nine attachment points:
//   1 top left     2 top centre     3 top right
//   4 middle left  5 middle centre  6 middle right
//   7 bottom left  8 bottom centre  9 bottom right
// It is the implementation behind ApiMText (MTextImplInterface); dimension text, leaders and tolerance
// frames measure and draw their text through a temporary one.
//
// Every property setter but those of the location and the direction lays the text out again at once, so
// the per-line tables, the actual width and height and the fault count always belong to the current
// contents and settings. Getters check the open (fatal report 44); setters assert a write open with the
// whole object recorded for undo.
//
// The contents buffer always holds kFormattedTextSpareBytes more than the text and its terminator: layout
// inserts its line breaks there in place, and parser callbacks may grow runs. Everything that reads the
// contents for output strips those breaks first (Contents, MTextGetContents).
//
// Wrapping is on when the width is not smaller than the height times kFormattedTextWrapThresholdFactor;
// the same test decides the box width (the width when on, the actual width when off) and the draw style.
//
// The binary record files the contents without the automatic breaks (their record lives in memory only),
// so a read gives exactly the contents that were laid out; the tagged record cuts them into pieces of
// 250. Filing, audit and listing are in formatted_text_filing.cpp; snaps, grips, transformation (with
// its partial undo record and replay) and extents in formatted_text_edit.cpp; the external editor
// exchange in formatted_text_editor.h.
//
// Seams filled by display/: the draw primitives (FormattedTextDrawServicesSet); the user coordinate
// system comes from geometry/view_services.h (world until display/ sets it). The run emission hands its
// runs to an installed receiver (FormattedTextEmitHookSet).
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/api/api_annotation.h"
#include "database/core/object_model.h"
#include "entities/formatted_text/formatted_text_parser.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiAuditInfo;
class ApiDatabase;
class FilerBase;
class FilerStub;
class UndoSnapshotFiler;
struct Matrix44;

// ---- Constants -----------------------------------------------------------------------------------------

// Attachment points and flow codes.
// The paragraph separator of the contents (the parser's paragraph break), put between typed lines.
inline constexpr const char* MTextParagraphSeparator = "\\P";
inline constexpr int kMTextAttachTopLeft = 1;
inline constexpr int kMTextAttachTopCentre = 2;
inline constexpr int kMTextAttachTopRight = 3;
inline constexpr int kMTextAttachMiddleLeft = 4;
inline constexpr int kMTextAttachMiddleCentre = 5;
inline constexpr int kMTextAttachMiddleRight = 6;
inline constexpr int kMTextAttachBottomLeft = 7;
inline constexpr int kMTextAttachBottomCentre = 8;
inline constexpr int kMTextAttachBottomRight = 9;
inline constexpr int kMTextFlowDefault = 1;
// Box corners: top left, top right, bottom left, bottom right.
inline constexpr int kMTextCornerCount = 4;
// Bytes SetContents allocates beyond the text's length: the terminator and the spare bytes.
inline constexpr std::size_t kMTextContentsExtra = kFormattedTextSpareBytes + 1;
// The session setting that opens the run emission (a number; 0 or unset keeps it closed).
inline constexpr const char* kMTextEmitRunsSetting = "MTextEmitRuns";
// Extra bytes the spelling check reserves behind the contents for corrected runs.
inline constexpr std::size_t kMTextSpellReserve = 1200;
// RunsEmit's answer while the emission is closed.
inline constexpr int kMTextEmitClosed = 2;

// Filing, audit and listing (formatted_text_filing.cpp).
// The subclass marker of the tagged record (interchange files: never change).
inline constexpr const char* kMTextSubclassMarker = "DrMText";
// Group codes of the tagged record (interchange files: never change).
inline constexpr std::int16_t kMTextCodeContents = 1;
inline constexpr std::int16_t kMTextCodeContentsPiece = 3;
inline constexpr std::int16_t kMTextCodeStyleName = 7;
inline constexpr std::int16_t kMTextCodeLocation = 10;
inline constexpr std::int16_t kMTextCodeDirection = 11;
inline constexpr std::int16_t kMTextCodeHeight = 40;
inline constexpr std::int16_t kMTextCodeWidth = 41;
inline constexpr std::int16_t kMTextCodeRotation = 50;
inline constexpr std::int16_t kMTextCodeAttachment = 71;
inline constexpr std::int16_t kMTextCodeFlowCode = 72;
inline constexpr std::int16_t kMTextCodeNormal = 210;
// The writer cuts the contents into pieces of this many characters (a 3 for each full piece while more
// remain, then a 1 with the rest); the reader's work buffer holds at most kMTextTaggedBufferSize - 1.
inline constexpr std::size_t kMTextTaggedPieceSize = 250;
inline constexpr std::size_t kMTextTaggedBufferSize = 5000;
// The spare bytes ContentsReserve keeps after a binary read: the terminator and the spare bytes.
inline constexpr std::size_t kMTextReadReserve = kMTextContentsExtra;
// The listing's messages (683, n) (data/messages/0683_formatted_text.txt): items 14 to 22 label the
// lines, 23 to 31 name attachments 1 to 9, 32 to 35 flow codes 1 to 4.
inline constexpr int kMTextMessageGroup = 683;
inline constexpr int kMTextMsgLocation = 14;
inline constexpr int kMTextMsgWidth = 15;
inline constexpr int kMTextMsgNormal = 16;
inline constexpr int kMTextMsgRotation = 17;
inline constexpr int kMTextMsgStyle = 18;
inline constexpr int kMTextMsgHeight = 19;
inline constexpr int kMTextMsgAttachment = 20;
inline constexpr int kMTextMsgFlow = 21;
inline constexpr int kMTextMsgContents = 22;
inline constexpr int kMTextMsgAttachmentNames = 23;  // + attachment - 1
inline constexpr int kMTextMsgFlowNames = 32;        // + flow code - 1
inline constexpr int kMTextFlowCodeLast = 4;

// Snaps, grips and transformation (formatted_text_edit.cpp).
// The snap mode that answers the location (insertion); every other mode answers kStatusBadArgument.
inline constexpr int kMTextSnapInsertion = 7;
// Grips: the four box corners, then the location (index 4) for attachments 2, 4, 5, 6 and 8.
inline constexpr int kMTextGripLocation = 4;
// Grip moves look at the first five indices at most.
inline constexpr int kMTextGripMaskIndices = 5;
// The kind of the transformation's partial undo record (in the undo log of the running session).
inline constexpr std::int16_t kMTextUndoTransform = 1;
// The session setting that mirrors text with its drawing (a number; 0 or unset keeps mirrored text
// readable).
inline constexpr const char* kMTextMirrorTextSetting = "MirrorText";
// Keeping mirrored text readable: the factor that turns a vector round, and the window of the rotation
// plus the offset (both bounds excluded) inside which the text would read backwards, so that its
// direction is turned round and its attachment swaps left and right; outside it the attachment swaps top
// and bottom. With these values the window is a direction pointing left of the user y axis.
inline constexpr double kMTextMirrorFactor = -1.0;
inline constexpr double kMTextMirrorAngleOffset = 1.5707963267948966;  // a quarter turn
inline constexpr double kMTextMirrorWindowLow = 3.141592653589793;     // a half turn
inline constexpr double kMTextMirrorWindowHigh = 6.283185307179586;    // a whole turn

// ---- Seams ---------------------------------------------------------------------------------------------

struct FormattedTextDrawServices {
    // Non-zero when the context wants only outlines of wrapped texts (quick text).
    int (*outlineOnly)(void* context) = nullptr;
    // A polyline through count points into the context's geometry sink.
    void (*polyline)(void* context, int count, const Point3* points) = nullptr;
    // One run drawn with its format at the position (world), along the direction, in the plane of the
    // normal. A stacked text (runFlags bit 0) carries its lower text behind the upper text's terminator.
    void (*drawRun)(void* context, const char* text, std::size_t length, const RunFormat* format,
                    const Point3& position, const Vector3& direction, const Vector3& normal) = nullptr;
};
// Installs the services, answering the previous ones.
FormattedTextDrawServices FormattedTextDrawServicesSet(const FormattedTextDrawServices& services);

// The fragment enumeration's caller function: each run (never a paragraph break) with its format and its
// position in world coordinates, and the caller's value. Answer 0 stops the enumeration.
using FormattedTextFragmentFunction = int (*)(const char* text, std::size_t length, const RunFormat* format,
                                              const Point3& position, std::uintptr_t callerValue);
// The receiver of RunsEmit: as a fragment function. Without one the runs go nowhere.
using FormattedTextEmitHook = FormattedTextFragmentFunction;
FormattedTextEmitHook FormattedTextEmitHookSet(FormattedTextEmitHook hook);

// ---- EntityFormattedTextImpl ---------------------------------------------------------------------------

class EntityFormattedTextImpl : public MTextImplInterface {
public:
    // Base construction, then the defaults: location origin, normal (0, 0, 1), direction (1, 0, 0), width
    // 0, height 0 (unset), attachment 1, flow code 1, no style, no contents.
    explicit EntityFormattedTextImpl(ApiObject* publicObject);
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    // Frees the contents.
    ~EntityFormattedTextImpl() override;
    ClassDescriptor* ClassDesc() const override;

    // Draws the box outline (wrapping on and the context asks for outlines) or lays out and draws every
    // run at location + line start + pen. 0; 1 without a context.
    int DrawInto(void* drawContext) override;
    // A null style becomes the database's current text style; a height not greater than 0 its current
    // text size.
    int SetSubDefaults(ApiDatabase* database) override;

    // ---- Own operations, in slot order ---------------------------------------------------------------
    virtual Point3 Location();
    virtual int SetLocation(const Point3& location);
    virtual Vector3 Normal();
    // Stores the normalised vector, sets the direction as SetRotation(0) does, lays out.
    virtual int SetNormal(const Vector3& normal);
    virtual Vector3 Direction();
    // Stores the normalised vector; no new layout.
    virtual int SetDirection(const Vector3& direction);
    // The angle of the direction from the x axis of the current user plane, in [0, 2 pi).
    virtual double Rotation();
    // The x axis of the current user plane turned by the angle about its z axis, in world coordinates,
    // becomes the direction; lays out.
    virtual int SetRotation(double angle);
    virtual double Width();
    // A negative width is stored as 0; lays out.
    virtual int SetWidth(double width);
    virtual ObjectId* TextStyle(ObjectId* outId);
    virtual int SetTextStyle(ObjectId id);
    virtual double Height();
    // A height not greater than 0 is ignored (after the write assertion); lays out.
    virtual int SetHeight(double height);
    virtual int Attachment();
    // No range check here (the audit repairs); lays out.
    virtual int SetAttachment(int attachment);
    virtual int FlowCode();
    virtual int SetFlowCode(int flowCode);
    // A MemAlloc copy of the contents without the automatic breaks ("" when none); the caller frees it.
    // Running out of memory here is fatal (status 6).
    virtual char* Contents();
    // Replaces the contents (escapes of one character converted to the drawing's code page), lays out and
    // answers the fault count; 0 with no contents for a null text or when memory runs out.
    virtual int SetContents(const char* text);
    virtual double ActualHeight();
    virtual double ActualWidth();
    // The external editor round trip (formatted_text_editor.h): 1 when new contents were taken, else 0.
    virtual int EditExternally();
    // Runs the installed speller over the runs: 1 with no speller, 0 for empty contents; 1 when the check
    // was cancelled, else 0.
    virtual int CheckSpelling();
    // The four box corners (top left, top right, bottom left, bottom right) into points[0..3].
    virtual int BoxCorners(Point3* points);
    // Lays out and hands every run to the caller function; the parser's result (1 complete, 0 stopped).
    virtual int FragmentsEnumerate(FormattedTextFragmentFunction callerFunction, std::uintptr_t callerValue);
    // 2 while the emission setting is 0; else lays out, hands every run to the emit receiver and answers 0.
    virtual int RunsEmit(std::uintptr_t callerValue);

    // Strips the automatic breaks and reallocates the contents to their length plus extra bytes: 1 when
    // there are no contents or memory runs out, else 0.
    int ContentsReserve(std::size_t extra);
    // Strips the automatic breaks in place.
    void ContentsStripBreaks();

    // ---- Filing, audit and listing (formatted_text_filing.cpp) ---------------------------------------
    // The binary record after the entity header: location, normal, direction, width, style, height,
    // attachment, flow code, actual height and width, then the contents. The contents are written without
    // the automatic breaks (which live in memory only), so that the reader, whose ContentsReserve strips
    // nothing then, gets exactly the contents that were laid out.
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // The tagged record: 100, 10, 40, 41, 71, 72, the contents in pieces (3 ... 1), 7, 210, 11. The reader
    // answers 50 for a code of no meaning here and reads on.
    int ReadGroupCodes(FilerStub* filer) override;
    int WriteGroupCodes(FilerStub* filer) override;
    // Finds the faults of the fields (122) and repairs them when the audit asks for fixing (120).
    virtual int Audit(ApiAuditInfo* audit);
    // Prints the text's properties on the console through messages (683, 14..22).
    virtual int List();

    // ---- Snaps, grips, transformation and extents (formatted_text_edit.cpp) --------------------------
    // Snap mode 7 gives the location as point 0; any other mode answers 3.
    int GetSnapPoints(int snapMode, std::uintptr_t pickData, const void* pickPoint, const void* lastPoint,
                      const void* viewData, std::uintptr_t spare, Point3Array* outPoints) override;
    // Wrapping off: the location; on: the four box corners and, for attachments 2, 4, 5, 6 and 8, the
    // location.
    int GetEditPoints(Point3Array* outPoints, IntArray* outSnapModes, IntArray* outGeometryIds) override;
    // Moves the location, or resizes the width by a side grip; nothing is laid out anew.
    int MoveEditPoints(const IntArray* indices, const Vector3& offset) override;
    // Transforms the text (recording the matrix as a partial undo record), keeping mirrored text readable
    // unless the mirror-text setting is on; an x scale other than 1 scales the sizes. No new layout.
    int TransformBy(const Matrix44& matrix) override;
    // The box of the four box corners.
    int GetExtents(Point3* outPair) override;
    // Replays the transformation record (the inverse matrix through TransformBy; a failure is fatal);
    // records of other classes go to the entity base.
    int PartialUndo(UndoSnapshotFiler* filer, const ClassDescriptor* descriptor) override;

    // ---- ApiMText's operations, bound by property ----------------------------------------------------
    Point3* MTextGetLocation(Point3* outLocation) override;
    int MTextSetLocation(const Point3& location) override;
    Vector3* MTextGetNormal(Vector3* outNormal) override;
    int MTextSetNormal(const Vector3& normal) override;
    Vector3* MTextGetDirection(Vector3* outDirection) override;
    int MTextSetDirection(const Vector3& direction) override;
    double MTextGetRotation() override;
    int MTextSetRotation(double rotation) override;
    double MTextGetWidth() override;
    int MTextSetWidth(double width) override;
    ObjectId* MTextGetStyle(ObjectId* outId) override;
    int MTextSetStyle(ObjectId id) override;
    double MTextGetHeight() override;
    int MTextSetHeight(double height) override;
    int MTextGetAttachment() override;
    int MTextSetAttachment(int attachment) override;
    int MTextGetDrawingDirection() override;
    int MTextSetDrawingDirection(int direction) override;
    // The contents without the automatic breaks, kept by the entity until the next call or its end.
    const char* MTextGetContents() override;
    int MTextSetContents(const char* text) override;
    // The actual height.
    double MTextRealProperty() override;
    double MTextGetActualWidth() override;
    // The external editor round trip.
    int MTextEditContents() override;
    // The spelling check.
    int MTextAction2() override;
    // The four box corners appended to the array.
    int MTextGetExtents(Point3Array* outPoints) override;
    // The fragment enumeration: the caller function and the caller value.
    int MTextQuery2(std::uintptr_t callerFunction, std::uintptr_t callerValue) override;

    // ---- Layout's fields (formatted_text_layout.cpp and the callbacks; no open check) ----------------
    FormattedTextParseState* ParseState() { return &parse_; }
    // Refreshes the base format's inputs (style, height, colour) before a parse.
    void ParseStatePrepare();
    Vector3* LineStarts() { return lineStarts_; }
    Point2* LineSizes() { return lineSizes_; }
    double* LineAscents() { return lineAscents_; }
    double* LineDescents() { return lineDescents_; }
    void SetActualSize(double width, double height) {
        actualWidth_ = width;
        actualHeight_ = height;
    }
    // Fields without checks.
    const Point3& LocationField() const { return location_; }
    const Vector3& NormalField() const { return normal_; }
    const Vector3& DirectionField() const { return direction_; }
    double WidthField() const { return width_; }
    double HeightField() const { return parse_.height; }
    int AttachmentField() const { return attachment_; }
    double ActualWidthField() const { return actualWidth_; }
    double ActualHeightField() const { return actualHeight_; }
    const char* ContentsField() const { return parse_.contents; }
    int LineIndexField() const { return parse_.lineIndex; }
    int FaultCountField() const { return parse_.faultCount; }
    // Whether wrapping is on: width not smaller than height x the threshold factor.
    bool WrappingOn() const;
    // The box corners from the fields as they stand.
    void BoxCornersCompute(Point3* points) const;
    // The world position of a run handed over now: location + line start + pen; the pen then moves on
    // by the run's advance along the direction.
    Point3 RunPlace(const char* text, std::size_t length, const RunFormat* format, int lineIndex);

    void* DrawContextField() const { return drawContext_; }
    FormattedTextFragmentFunction CallerFunctionField() const { return callerFunction_; }
    std::uintptr_t CallerValueField() const { return callerValue_; }

private:
    void FreeContents();

    // 64-bit: pointer-sized, meaningful only while a parse runs, never filed.
    void* drawContext_ = nullptr;
    Point3 location_;
    Vector3 normal_{0.0, 0.0, 1.0};
    Vector3 direction_{1.0, 0.0, 0.0};
    double width_ = 0.0;
    Vector3 lineStarts_[kFormattedTextMaxLines];
    Point2 lineSizes_[kFormattedTextMaxLines];
    double lineAscents_[kFormattedTextMaxLines] = {};
    double lineDescents_[kFormattedTextMaxLines] = {};
    // The contents, pen, advance, line index, fault count, style and height.
    FormattedTextParseState parse_;
    // 64-bit: pointer-sized caller values, never filed.
    FormattedTextFragmentFunction callerFunction_ = nullptr;
    std::uintptr_t callerValue_ = 0;
    std::int32_t attachment_ = kMTextAttachTopLeft;
    std::int32_t flowCode_ = kMTextFlowDefault;
    double actualHeight_ = 0.0;
    double actualWidth_ = 0.0;
    // The stripped copy MTextGetContents answers.
    char* contentsView_ = nullptr;
};
template <>
struct ClassTraits<EntityFormattedTextImpl> {
    static ClassDescriptor* Desc() { return EntityFormattedTextImplClassDesc(); }
};

// The maker of ApiMText's implementation (MemAllocTracked storage); null when memory runs out.
DbObjectImpl* EntityFormattedTextImplCreate(ApiObject* object);

}  // namespace drafter
