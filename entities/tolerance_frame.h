// The geometric tolerance frame: one text drawn as rows of boxed cells.
//
// The frame text is split into rows at the row separator (kFrameRowSeparators) and each row into parts at
// "%%v" (FramePartNext). Every part is measured and drawn as a temporary formatted text (ApiMText, made
// through the object factory) of the frame's text style, height, normal and direction; the frame draws the
// outline of each row and the separators between its cells. When rows 0 and 1 begin with the same symbol
// cell (its first kFrameSymbolCellLength characters) the frame is composite: the symbol is drawn once, in a
// cell spanning both rows.
//
// With U = normal x direction, G = gap and M = kFrameMarginFactor: a row is G x M taller than its tallest
// part and each cell 2 G wider than its part; row k's text starts at location + U x half of row 0's height
// - U x the heights of the rows above + direction x G - U x G, and its box's top-left corner lies G before
// and G above that.
//
// Sizes and colours come from the frame's dimension style and its overrides through the dimension-style
// services of the command layer (DimensionServices, dimension.h). Without them the frame keeps the text
// height, gap, text style and colours it holds and stores no overrides. A colour of 0 means the entity's.
//
// Seams filled by display/, programming/ and app/ (ToleranceFrameServicesSet): the draw primitives (nothing
// is drawn without them), world to user coordinates (identity), the mirror-text setting (0), the current
// entity colour (none), the current user coordinate system's axes (world), the symbol font's search and
// the programmable dialogs. The dialogs are started with their definitions and action routines (below);
// without the dialogs the console form asks for the same values through readLine, and without either
// editing and creation answer 0 / null. The commands on the command layer's current object
// (ToleranceFrameApplyStyle, ToleranceFrameOverrides, ToleranceFrameEdit) close the header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "database/api/api_annotation.h"
#include "database/core/object_model.h"
#include "geometry/matrix.h"
#include "geometry/point_vector.h"

namespace drafter {

class ApiEntity;
class ApiMText;
class FilerBase;
class FilerStub;

// ---- The frame text -------------------------------------------------------------------------------------

// Rows end at any of these characters; parts at the part separator ("%%v", three characters).
inline constexpr const char* kFrameRowSeparators = "\n";
inline constexpr const char* kFramePartSeparator = "%%v";
inline constexpr std::size_t kFramePartSeparatorLength = 3;
// A part equal to this text is passed over: it adds no cell.
inline constexpr const char* kFrameEmptyPart = "";
// The symbol cell: the first characters of a tolerance row.
inline constexpr std::size_t kFrameSymbolCellLength = 9;
// The buffer FramePartNext fills while drawing and measuring (longer parts are cut).
inline constexpr std::size_t kFramePartBufferSize = 256;

// The symbol font (a switch to it in a part draws its symbols) and the codes the dialogs read. Every code
// is "{\F" + the font name + ";" + one character + "}", kFrameSymbolCellLength characters.
inline constexpr const char* kFrameSymbolFontName = "tol";
inline constexpr int kFrameSymbolFontKind = 0;
inline constexpr int kFrameSymbolCount = 14;
// Position, concentricity, symmetry, parallelism, perpendicularity, angularity, cylindricity, flatness,
// circularity, straightness, surface profile, line profile, circular runout, total runout.
inline constexpr const char* kFrameSymbolCodes[kFrameSymbolCount] = {
    "{\\Ftol;a}", "{\\Ftol;b}", "{\\Ftol;c}", "{\\Ftol;d}", "{\\Ftol;e}", "{\\Ftol;f}", "{\\Ftol;g}",
    "{\\Ftol;h}", "{\\Ftol;i}", "{\\Ftol;j}", "{\\Ftol;k}", "{\\Ftol;l}", "{\\Ftol;m}", "{\\Ftol;n}"};
inline constexpr const char* kFrameDiameterCode = "{\\Ftol;o}";
inline constexpr const char* kFrameProjectedZoneCode = "{\\Ftol;p}";
// Maximum material, least material, regardless of feature size.
inline constexpr int kFrameMaterialCount = 3;
inline constexpr const char* kFrameMaterialCodes[kFrameMaterialCount] = {"{\\Ftol;q}", "{\\Ftol;r}",
                                                                         "{\\Ftol;s}"};
// An image of the dialogs is named by this prefix and the second-to-last character of its code.
inline constexpr const char* kFrameImagePrefix = "tfi";

// ---- Geometry -------------------------------------------------------------------------------------------

// The margin factor M: a row is G x M taller than its text and a cell G x M wider.
inline constexpr double kFrameMarginFactor = 2.0;
// The normal of a mirrored frame is multiplied by this when the mirror-text setting is on.
inline constexpr double kFrameMirrorFactor = -1.0;
// A transformation whose x scale is within this (relative) of 1 changes no sizes.
inline constexpr double kFrameUnitScaleTolerance = 1.0e-10;
// The snap mode that answers the location.
inline constexpr int kFrameSnapInsertion = 7;
// Sub-type of the frame's child dimension style.
inline constexpr int kFrameDimStyleSubtype = 7;

// ---- Filing and listing -----------------------------------------------------------------------------------

// Subclass marker and group codes (interchange files: never change).
inline constexpr const char* kFrameSubclassMarker = "DrToleranceFrame";
inline constexpr std::int16_t kFrameCodeText = 1;
inline constexpr std::int16_t kFrameCodeStyleName = 3;
inline constexpr std::int16_t kFrameCodeLocation = 10;
inline constexpr std::int16_t kFrameCodeDirection = 11;
inline constexpr std::int16_t kFrameCodeNormal = 210;

// Messages (data/messages/0659_tolerance_frames.txt): the location prompt and the listing's labels.
inline constexpr int kFrameMessageGroup = 659;
inline constexpr int kFrameMsgLocationPrompt = 2;
inline constexpr int kFrameMsgListLocation = 6;
inline constexpr int kFrameMsgListText = 10;
inline constexpr const char* kFrameListClose = "\n";

// The dialogs: names, their tile keys and the text an unchanged tolerance dialog composes.
inline constexpr const char* kFrameToleranceDialog = "tolerance";
inline constexpr const char* kFrameSymbolDialog = "tolerance_symbol";
inline constexpr const char* kFrameTileSymbol[2] = {"sym1", "sym2"};
inline constexpr const char* kFrameTileDiameter[2][2] = {{"dia11", "dia12"}, {"dia21", "dia22"}};
inline constexpr const char* kFrameTileValue[2][2] = {{"tol11", "tol12"}, {"tol21", "tol22"}};
inline constexpr const char* kFrameTileMaterial[2][2] = {{"mc11", "mc12"}, {"mc21", "mc22"}};
inline constexpr const char* kFrameTileDatum[2][3] = {{"dat11", "dat12", "dat13"},
                                                      {"dat21", "dat22", "dat23"}};
inline constexpr const char* kFrameTileDatumMaterial[2][3] = {{"dmc11", "dmc12", "dmc13"},
                                                              {"dmc21", "dmc22", "dmc23"}};
inline constexpr const char* kFrameTileHeight = "height";
inline constexpr const char* kFrameTileDatumId = "datum";
inline constexpr const char* kFrameTileTicked = "1";
inline constexpr const char* kFrameUnchangedDialogText = "";

// The tiles of the two dialogs. The tolerance dialog holds, per tolerance row t, a symbol image, two
// tolerances (diameter toggle, value, material image) and three datums (value, material image), then the
// projected-zone height and the datum identifier. The symbol dialog holds one tile per symbol, keyed by
// the symbol's image name, and a further tile for no symbol.
enum FrameTileKind : int {
    kFrameTileSymbolImage = 0,    // one of the symbol images, or none
    kFrameTileMaterialImage = 1,  // one of the material-condition images, or none
    kFrameTileToggle = 2,         // kFrameTileTicked or not
    kFrameTileEdit = 3,           // a text
    kFrameTileButton = 4,         // picks its own value and ends the dialog
};
struct FrameDialogTile {
    const char* key;
    int kind;       // FrameTileKind
    int labelItem;  // the label: message (kFrameMessageGroup, labelItem)
};
struct FrameDialogDefinition {
    const char* name;
    int titleItem;
    const FrameDialogTile* tiles;
    int count;
};
inline constexpr const char* kFrameTileNoSymbol = "none";
// Labels of the tiles and titles of the dialogs (message group 659).
inline constexpr int kFrameMsgToleranceTitle = 20;
inline constexpr int kFrameMsgSymbol = 21;
inline constexpr int kFrameMsgDiameter = 22;
inline constexpr int kFrameMsgValue = 23;
inline constexpr int kFrameMsgMaterial = 24;
inline constexpr int kFrameMsgDatum = 25;
inline constexpr int kFrameMsgDatumMaterial = 26;
inline constexpr int kFrameMsgHeight = 27;
inline constexpr int kFrameMsgDatumId = 28;
inline constexpr int kFrameMsgSymbolTitle = 29;
inline constexpr int kFrameMsgNoSymbol = 30;
inline constexpr int kFrameMsgRefused = 31;

const FrameDialogDefinition& FrameToleranceDialogDefinition();
const FrameDialogDefinition& FrameSymbolDialogDefinition();

// The values of a dialog's tiles by key (a missing key: no value).
using FrameDialogValues = std::map<std::string, std::string>;

// The dialogs' action routines, handed to DialogStart with the definition. tileAction: a tile was
// chosen (a toggle flips; a material image steps to the next condition, after the last to none; a
// symbol button sets the symbol dialog's choice to its own image, the further tile to none). compose
// (the accept action): the frame text of the values, a MemAlloc copy the caller frees.
struct FrameDialogActions {
    void (*tileAction)(FrameDialogValues* values, const char* key);
    char* (*compose)(const FrameDialogValues& values);
};
const FrameDialogActions& FrameDialogActionRoutines();
void FrameDialogTileAction(FrameDialogValues* values, const char* key);
// Rows in this order: each tolerance row whose symbol is set (the symbol code, the two tolerances with
// their diameter and material codes, the three datums with theirs; trailing empty parts left out), the
// projected-zone row (height and the projected-zone code) when a height is given, the datum identifier
// when given. Rows end at the row separator. Nothing given composes kFrameUnchangedDialogText.
char* FrameDialogCompose(const FrameDialogValues& values);
// Whether a tile of that kind takes the value (the console form's check).
bool FrameTileAccepts(int kind, const char* value);

// The console form: for every tile the label, key and current value are shown and one line read; an
// empty line keeps the value, a refused one is asked again. The symbol dialog's buttons are one question
// (kFrameTileNoSymbol or a symbol image). 1 when every question was answered, 0 when input ended (or
// without readLine).
int FrameDialogConsoleRun(const FrameDialogDefinition& definition, FrameDialogValues* values);

// ---- Seams --------------------------------------------------------------------------------------------

struct ToleranceFrameServices {
    // Drawing: the colour of what follows, a polyline of count points, a line.
    void (*colour)(void* context, int colour) = nullptr;
    void (*polyline)(void* context, int count, const Point3* points) = nullptr;
    void (*line)(void* context, const Point3& from, const Point3& to) = nullptr;
    // World to the current user coordinate system (identity without it).
    Point3 (*pointWorldToUcs)(const Point3& p) = nullptr;
    // The drawing's mirror-text setting (0 without it) and the current entity colour (-1: none).
    int (*mirrorText)() = nullptr;
    int (*currentEntityColour)() = nullptr;
    // The current user coordinate system's z and x axes in world coordinates (world axes without them).
    Vector3 (*ucsZAxis)() = nullptr;
    Vector3 (*ucsXAxis)() = nullptr;
    // FontFileFind: non-zero when the font file is found.
    int (*fontFileFind)(const char* name, int kind, int flag) = nullptr;
    // DialogStart (the dialog, null when it cannot start), DialogRun (1 when accepted), TileSetValue.
    void* (*dialogStart)(const char* name, const void* bindings, void* callback, int flags) = nullptr;
    int (*dialogRun)(void* dialog) = nullptr;
    int (*tileSetValue)(void* dialog, const char* key, const char* text) = nullptr;
    // The frame text the accepted tolerance dialog composed (its actions compose it): a MemAlloc copy the
    // caller frees, null for none. Without it the text is composed here from the tiles' values
    // (tileGetValue: copies a tile's value into the buffer; 0 when the tile has none).
    char* (*dialogText)(void* dialog) = nullptr;
    int (*tileGetValue)(void* dialog, const char* key, char* buffer, int size) = nullptr;
    // The console form of the dialogs: asks with the prompt and reads one line into the buffer; 0 when
    // input ended or was cancelled. Used when the dialogs (dialogStart) are not installed.
    int (*readLine)(const char* prompt, char* buffer, int size) = nullptr;
    // The dimension command's override list applied to the current dimension variables, and the entity
    // drawn again (commands on the current frame).
    void (*overridesApply)(void* list) = nullptr;
    void (*redraw)(ApiEntity* entity) = nullptr;
};
// Installs the services (a copy is kept) and answers the previous ones.
ToleranceFrameServices ToleranceFrameServicesSet(const ToleranceFrameServices& services);

// ---- The frame text, on its own ---------------------------------------------------------------------------

// Copies the next part of a row at *cursor into buffer (at most size - 1 characters; longer parts are cut)
// and moves the cursor past it and its separator. 1 when a separator ended the part, 0 at the end of the
// row. "%%" not followed by "v" is copied as it stands, and so is a "%" that ends the row.
int FramePartNext(char* buffer, std::size_t size, const char** cursor);

// ---- EntityToleranceFrameImpl -------------------------------------------------------------------------

class EntityToleranceFrameImpl : public ToleranceFrameImplInterface {
public:
    explicit EntityToleranceFrameImpl(ApiObject* publicObject);
    // Frees the frame text.
    ~EntityToleranceFrameImpl() override;
    ClassDescriptor* ClassDesc() const override;

    // ---- The frame's own operations ----------------------------------------------------------------
    // Getters check the open; setters assert write with the whole object recorded. The colour getters
    // answer the entity's colour for a stored 0.
    virtual int SetTextStyleIndex(int index);
    virtual int TextStyleIndex();
    virtual int SetTextColour(int colour);
    virtual int TextColour();
    virtual int SetLineColour(int colour);
    virtual int LineColour();
    virtual int SetGap(double gap);
    virtual double Gap();
    virtual int SetTextHeight(double height);
    virtual double TextHeight();
    // G x M + the tallest part of row k; the parts' widths + 2 G each (0 for a row that does not exist).
    virtual double FrameRowHeight(int row);
    virtual double FrameRowWidth(int row);
    // A new MemAlloc copy of row k (the caller frees it); null past the last row or without text.
    virtual char* FrameRowText(int row);
    // Rows 0 and 1 exist, hold a symbol cell each and begin with the same one.
    virtual int FrameIsComposite();
    // Row k's text start - U x text height.
    virtual Point3 FrameSymbolLocation(int row);
    // The separator line after a cell at *pos for a cell of that height; moves *pos on by direction x G x M.
    virtual void FrameDrawSeparator(void* context, Point3* pos, double height);
    // Draws every row: its parts, separators and outline.
    virtual void FrameDraw(void* context);
    // Gives the formatted text the text colour and lets it draw itself.
    virtual void FrameDrawPart(ApiMText* text, void* context);
    // Stores a copy of the text (null: none).
    virtual int SetFrameText(const char* text);
    // The four corners of the whole frame: top-left, top-right, bottom-right, bottom-left.
    virtual void FrameBoxCorners(Point3 outCorners[4]);
    // Where row k's text starts.
    virtual Point3 FrameRowStart(int row);

    virtual ObjectId DimensionStyle();
    virtual int SetDimensionStyle(ObjectId id);
    virtual Point3 Location();
    virtual int SetLocation(const Point3& location);
    virtual Vector3 Normal();
    virtual Vector3 Direction();
    // Stores both as given.
    virtual int SetOrientation(const Vector3& normal, const Vector3& direction);
    // 0 after the open check.
    virtual int FrameQuery();
    // The current dimension style (its child for frames), the overrides of the current variables, sizes
    // and colours from them and the entity colour from the current setting.
    virtual int FrameSetStyleFromCurrent();
    // Runs the tolerance dialog on the frame text; 1 when an edited text was stored, else 0 (also without
    // the symbol font or the dialogs).
    virtual int FrameEdit();
    // Sizes and colours from the style and its overrides (without the services: unchanged).
    void FrameUpdateFromStyle();
    // The tolerance dialog's values read from the frame text by the row roles.
    void FrameDialogFill(FrameDialogValues* values);
    // The frame's style made current with its overrides (after saving the current state); the saved state.
    // *outLoaded (when given): whether the style could be made current.
    void* StyleMakeCurrent(int* outLoaded);
    void StyleRestore(void* state);
    // The overrides of the current variables against the frame's style stored as its overrides.
    void StoreCurrentOverrides(int styleIndex);
    int StyleIndex();

    // ---- The public interface ----------------------------------------------------------------------
    // Reset: the text removed, the location and orientation back to their defaults.
    void ToleranceFrameReset() override;
    int ToleranceFrameSetText(const char* text) override;
    int ToleranceFrameSetLocation(const Point3& location) override;
    Point3* ToleranceFrameGetLocation(Point3* outLocation) override;
    int ToleranceFrameSetOrientation(const Vector3& normal, const Vector3& direction) override;
    Vector3* ToleranceFrameGetNormal(Vector3* outNormal) override;
    Vector3* ToleranceFrameGetDirection(Vector3* outDirection) override;
    // The four box corners.
    int ToleranceFrameGetBoundary(Point3Array* outPoints) override;
    // FrameEdit.
    int ToleranceFrameAction() override;

    // ---- Entity operations -------------------------------------------------------------------------
    // FrameUpdateFromStyle, then FrameDraw; 1.
    int DrawInto(void* drawContext) override;
    // Mode 7: the location; other modes 3.
    int GetSnapPoints(int snapMode, std::uintptr_t pickData, const void* pickPoint, const void* lastPoint,
                      const void* viewData, std::uintptr_t spare, Point3Array* outPoints) override;
    // The location, then the four corners of every row's box.
    int GetEditPoints(Point3Array* outPoints, IntArray* outSnapModes, IntArray* outGeometryIds) override;
    // Moves the location by the offset, whatever the indices; 0.
    int MoveEditPoints(const IntArray* indices, const Vector3& offset) override;
    // The box of the frame's four corners.
    int GetExtents(Point3* outPair) override;
    // Each side of the box as a temporary line against the other entity: 0 when any side answered 0,
    // else 151.
    int IntersectWith(const ApiEntity* other, int kind, Point3Array* outPoints, std::uintptr_t wordA,
                      std::uintptr_t wordB) override;
    int IntersectWithPlane(const ApiEntity* other, int kind, const void* plane, Point3Array* outPoints,
                           std::uintptr_t wordA, std::uintptr_t wordB) override;
    // Location, normal and direction; a scale other than 1 stores the scaled text height and gap as the
    // frame's dimension overrides (the record keeps its own). 0.
    int TransformBy(const Matrix44& matrix) override;
    // 2 after the open check.
    int Explode(LinkedList* outPieces) override;
    // Location, frame text and the frame's dimension variables on the console; 0.
    virtual int List();

    // Filing: the entity header, then style index, style, text height, gap, location, direction, normal
    // and text (the colours are not filed).
    int ReadBinary(FilerBase* filer) override;
    int WriteBinary(FilerBase* filer) override;
    // The marker, 3 (the style's name; a style that cannot be opened or named ends the record there with
    // that status), 10, 1, 210 and 11 (when variant or not the default).
    int WriteGroupCodes(FilerStub* filer) override;
    // 1, 3 (by name), 10, 11, 210; any other code answers 50 at the end and reading goes on.
    int ReadGroupCodes(FilerStub* filer) override;

    // Field access without checks (tests, the command layer).
    const char* FrameTextField() const { return frameText_; }
    int TextColourField() const { return textColour_; }
    int LineColourField() const { return lineColour_; }
    void SetSizesField(double textHeight, double gap) {
        textHeight_ = textHeight;
        gap_ = gap;
    }

private:
    // U = normal x direction.
    Vector3 UpAxis() const;
    // A temporary formatted text of the frame's style, height, normal and direction at the location
    // holding the text; null when it cannot be made (no formatted-text implementation installed).
    ApiMText* NewPartText(const Point3& location, const char* text);
    // Actual width and height of a part measured as a formatted text (0, 0 when it cannot be made).
    void MeasurePart(const char* text, double* outWidth, double* outHeight);
    // Row k's top-left corner.
    Point3 RowTopLeft(int row);

    std::int16_t textStyleIndex_ = 0;
    std::int16_t textColour_ = 0;
    std::int16_t lineColour_ = 0;
    double textHeight_ = 0.0;
    double gap_ = 0.0;
    Point3 location_;
    Vector3 normal_{0.0, 0.0, 1.0};
    Vector3 direction_{1.0, 0.0, 0.0};
    char* frameText_ = nullptr;
};
template <>
struct ClassTraits<EntityToleranceFrameImpl> {
    static ClassDescriptor* Desc() { return EntityToleranceFrameImplClassDesc(); }
};

// The frame implementation of an implementation (null for any other class).
EntityToleranceFrameImpl* EntityToleranceFrameImplOf(DbObjectImpl* impl);

// The maker of ApiToleranceFrame's implementation; null when memory runs out.
DbObjectImpl* EntityToleranceFrameImplCreate(ApiObject* object);

// ---- Commands on the current object ------------------------------------------------------------------
// Each works on the command layer's current object when it is a tolerance frame, upgraded to write for the
// call (and downgraded after it when it was open for read), and answers 1; 0 when the current object is
// none, no frame or cannot be written.

// The current dimension style (the record of the current style index) and the overrides of the current
// variables against it become the frame's.
int ToleranceFrameApplyStyle();
// The frame's style and overrides made current, the list applied; keep 1 stores the overrides of the
// result against the style, keep 0 the list itself; the state is restored and the frame drawn again.
int ToleranceFrameOverrides(void* overrideList, int keep);
// The frame's editing operation (FrameEdit).
int ToleranceFrameEdit();

// The creation command's variant for a given location: the symbol dialog, then the tolerance dialog; an
// accepted, non-empty text makes a new frame (not added to any space) with the current coordinate system's
// z axis as normal and x axis as direction. Null without the symbol font or the dialogs, when a dialog is
// not accepted or the text is empty.
ApiToleranceFrame* ToleranceFrameCreateAt(const Point3& location);

}  // namespace drafter
