// The single-line text entity.
//
// EntityTextImpl is one line of characters drawn with a text style's fonts at an insertion point, with
// height, width factor, oblique angle, rotation, thickness, mirroring and a two-way alignment (horizontal
// and vertical mode). Both alignment points keep x and y in the coordinate system of the normal and share
// one elevation. It is the implementation behind ApiText (TextImplInterface) and the base of the attribute
// classes, which reuse its fields, measuring, alignment and its two tagged writers.
//
// Getters check the open; setters assert a write open with the whole object recorded for undo and store
// the value unchecked. The alignment becomes consistent only when TextAdjustAlignment runs (the attribute
// close step, commands and the legacy bridge call it); its stores write no undo record of their own.
//
// Measuring goes through the text font services that display/ and app/ install (TextFontServicesSet):
// they draw a string in measuring mode into the process-wide text box. Without them no style loads and
// measuring answers 30.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/api/api_impl_interfaces.h"
#include "database/core/object_model.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiDatabase;
class FilerBase;
class FilerStub;

// ---- Constants ----------------------------------------------------------------------------------------

// The two subclass markers of the tagged record (interchange files: never change).
inline constexpr const char* kTextSubclassMarker = "DrText";
inline constexpr const char* kTextSecondSubclassMarker = "DrText";
// |width factor - 1| below this writes no code 41 on the exchange filer.
inline constexpr double kTextWidthFactorTolerance = 1e-10;
// Group codes of the tagged record (interchange files: never change).
inline constexpr std::int16_t kTextCodeString = 1;
inline constexpr std::int16_t kTextCodeStyleName = 7;
inline constexpr std::int16_t kTextCodePosition = 10;
inline constexpr std::int16_t kTextCodeAlignmentPoint = 11;
inline constexpr std::int16_t kTextCodeHeight = 40;
inline constexpr std::int16_t kTextCodeWidthFactor = 41;
inline constexpr std::int16_t kTextCodeRotation = 50;
inline constexpr std::int16_t kTextCodeOblique = 51;
inline constexpr std::int16_t kTextCodeGenerationFlags = 71;
inline constexpr std::int16_t kTextCodeHorizontalMode = 72;
inline constexpr std::int16_t kTextCodeVerticalMode = 73;
// Generation flags.
inline constexpr std::int16_t kTextMirroredX = 2;
inline constexpr std::int16_t kTextMirroredY = 4;
// Horizontal modes.
inline constexpr std::int16_t kTextHorizLeft = 0;
inline constexpr std::int16_t kTextHorizCentre = 1;
inline constexpr std::int16_t kTextHorizRight = 2;
inline constexpr std::int16_t kTextHorizAligned = 3;
inline constexpr std::int16_t kTextHorizMiddle = 4;
inline constexpr std::int16_t kTextHorizFit = 5;
// Vertical modes.
inline constexpr std::int16_t kTextVertBaseline = 0;
inline constexpr std::int16_t kTextVertBottom = 1;
inline constexpr std::int16_t kTextVertMiddle = 2;
inline constexpr std::int16_t kTextVertTop = 3;
// The sentinels of the empty text box (low above high).
inline constexpr double kTextBoxEmptyLow = 1e20;
inline constexpr double kTextBoxEmptyHigh = -1e20;
// The legacy kind of text-style records (TableIndexOfId).
inline constexpr int kTextStyleIndexKind = 24;
// The spelling check's work buffer: a text of this many bytes or more is not checked.
inline constexpr std::size_t kTextSpellBufferSize = 512;

// ---- The text box and the font services ---------------------------------------------------------------

// The process-wide box that the font engine grows while a string is drawn in measuring mode.
struct TextBox {
    double lowX = kTextBoxEmptyLow;
    double highX = kTextBoxEmptyHigh;
    double lowY = kTextBoxEmptyLow;
    double highY = kTextBoxEmptyHigh;
};
TextBox* TextBoxGlobal();
// Sets the box to the empty box.
void TextBoxSetEmpty();

// How a string is set up for drawing (TextDrawWithFont): rotation, height, origin, width factor, oblique
// angle and generation flags.
struct TextDrawSetup {
    double rotation = 0.0;
    double height = 0.0;
    Point3 origin;
    double widthFactor = 1.0;
    double oblique = 0.0;
    std::int16_t generationFlags = 0;
};

// The font engine's part of measuring. measureString runs the whole measuring draw of one string with the
// loaded style's fonts (measuring flag set, transform state pushed, set-up, draw, outline completion,
// pops, flag cleared, text-screen box correction), growing TextBoxGlobal. verticalFlag answers 1 when the
// loaded style draws vertically; descent is the loaded style's below-baseline size as a fraction of the
// height. The loading itself is TextStyleFontsLoad (entities/shape.h).
struct TextFontServices {
    void (*measureString)(const TextDrawSetup& setup, const char* text) = nullptr;
    int (*verticalFlag)() = nullptr;
    double (*descent)() = nullptr;
    // The legacy layer: 1 while the reader of older drawing files runs or its second suppression flag is
    // set (TextAdjustAlignment then does nothing).
    int (*alignmentSuppressed)() = nullptr;
};
// Installs the services (display/ and app/ at start-up) and answers the previous ones.
TextFontServices TextFontServicesSet(const TextFontServices& services);

// ---- Hooks of the command and modelling layers --------------------------------------------------------

// ConvertTextInPlace: converts a text in place to the drawing's code page (commands/ installs it). Without
// it the text is kept as given.
using ConvertTextInPlaceHook = void (*)(char* text);
ConvertTextInPlaceHook ConvertTextInPlaceHookSet(ConvertTextInPlaceHook hook);
void ConvertTextInPlace(char* text);

// The installed speller (null: none) and its word loop over a buffer of capacity bytes (it writes at most
// capacity - 1): -1 cancelled, 1 the buffer was corrected, other values no change. modelling/ installs it.
using SpellCheckWordsHook = int (*)(void* speller, char* buffer, std::size_t capacity);
void SpellerSet(void* speller, SpellCheckWordsHook words);
void* SpellerInstance();
int SpellCheckWords(void* speller, char* buffer, std::size_t capacity);

// ---- EntityTextImpl -----------------------------------------------------------------------------------

class EntityTextImpl : public TextImplInterface {
public:
    // EntityTextInit.
    explicit EntityTextImpl(ApiObject* publicObject);
    // Purge marking (database/core/object_marking.h).
    void MarkReferences(int mode) override;
    ~EntityTextImpl() override;
    ClassDescriptor* ClassDesc() const override;

    // The text operations, in their table order.
    Point3* TextGetPosition(Point3* outPoint) override;
    int TextSetPosition(const Point3& point) override;
    virtual Point3* TextGetAlignmentPoint(Point3* outPoint);
    virtual int TextSetAlignmentPoint(const Point3& point);
    virtual int TextAlignmentIsDefault();
    virtual Vector3 TextGetNormal();
    int TextSetNormal(const Vector3& normal) override;
    virtual double TextGetThickness();
    virtual int TextSetThickness(double thickness);
    virtual double TextGetOblique();
    int TextSetOblique(double angle) override;
    virtual double TextGetRotation();
    int TextSetRotation(double angle) override;
    double TextGetHeight() override;
    int TextSetHeight(double height) override;
    virtual double TextGetWidthFactor();
    int TextSetWidthFactor(double factor) override;
    // A new MemAlloc copy of the text (null when none); the caller frees it.
    virtual char* TextCopyString();
    // Stores a copy, then converts it in place (ConvertTextInPlace).
    int TextSetString(const char* text) override;
    virtual ObjectId TextGetStyleId();
    virtual int TextSetStyleId(ObjectId id);
    virtual int TextIsMirroredX();
    virtual int TextSetMirroredX(int flag);
    virtual int TextIsMirroredY();
    virtual int TextSetMirroredY(int flag);
    virtual std::int16_t TextGetHorizontalMode();
    int TextSetHorizontalMode(int mode) override;
    virtual std::int16_t TextGetVerticalMode();
    int TextSetVerticalMode(int mode) override;
    virtual int TextSpellCheck();
    // Measures the string unrotated at the origin into the text box: 0, or 30 when nothing was drawn (the
    // box is then all zero).
    virtual int TextMeasureString(const char* text);
    // Recomputes the insertion point, rotation, height or width factor from the alignment.
    virtual int TextAdjustAlignment(const char* text);
    // The two tagged sections (the attribute writers call them directly).
    virtual int TextWriteTaggedMain(FilerStub* filer);
    virtual int TextWriteTaggedGeometry(FilerStub* filer);
    // The entity header and the first text subsection read back (a style absent from the file is the
    // first text style of the current drawing) → the filer's status.
    int TextReadTaggedMain(FilerStub* filer);

    // The public text's operations.
    // The text itself (owned by the entity; null when none).
    const char* TextGetString() override;
    Point3* TextGetSecondPoint(Point3* outPoint) override;
    int TextSetStyle(ObjectId styleId) override;
    int TextCheckSpelling() override;

    int GetExtents(Point3* outPair) override;
    // The transform (text, attributes and their definitions): both alignment points, the elevation, normal
    // and thickness through the plane map, the rotation as the image of the text direction, the height by
    // the in-plane factor. A mirror flips the text: with the mirror-text setting on it is drawn mirrored
    // (backwards flag toggled, turned a half turn), else it stays readable (turned a half turn). 3 (nothing
    // changes) when the matrix is not a similarity in the text's plane.
    int TransformBy(const Matrix44& matrix) override;
    int SetSubDefaults(ApiDatabase* database) override;
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // The two sections, then 100 with the second marker and 73 (variant or not 0).
    int WriteGroupCodes(FilerStub* filer) override;
    int ReadGroupCodes(FilerStub* filer) override;

    // Field access without checks (tests, other filers).
    const Point2& AlignPointField() const { return alignPoint_; }
    const Point2& SecondAlignPointField() const { return secondAlignPoint_; }
    double ElevationField() const { return elevation_; }
    const char* StringField() const { return textString_; }
    ObjectId StyleField() const { return styleId_; }

protected:
    // The style's legacy index (negative counts as 0).
    int StyleIndex() const;

    std::int16_t verticalMode_ = 0;
    Point2 alignPoint_;
    Point2 secondAlignPoint_;
    double elevation_ = 0.0;
    Vector3 normal_{0.0, 0.0, 1.0};
    double thickness_ = 0.0;
    double oblique_ = 0.0;
    double rotation_ = 0.0;
    double height_ = 0.0;
    double widthFactor_ = 1.0;
    char* textString_ = nullptr;
    ObjectId styleId_ = kNullObjectId;
    std::int16_t generationFlags_ = 0;
    std::int16_t horizontalMode_ = 0;
};
template <>
struct ClassTraits<EntityTextImpl> {
    static ClassDescriptor* Desc() { return EntityTextImplClassDesc(); }
};

// The maker of ApiText's implementation (MemAllocTracked storage); null when memory runs out.
DbObjectImpl* EntityTextImplCreate(ApiObject* object);

}  // namespace drafter
