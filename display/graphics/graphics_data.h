// Graphics data objects: the per-edge, per-face and per-vertex data of mesh and shell calls and the text
// style of styled-text calls, made and destroyed through the program-wide GraphicsFactory.
//
// Code outside the display holds each data object through its handle, which makes it through the factory,
// forwards every accessor and destroys it again; the geometry calls of graphics_context.h take the handles:
//
//     GraphicsStartup();                              // start-up: classes, contexts, the registered factory
//     EdgeAttributesHandle edges;                     // EdgeAttributesNew through GraphicsFactoryGet()
//     edges.SetColours(colours);                      // the arrays stay the caller's
//     geometry->Mesh(rows, columns, points, &edges, nullptr, nullptr);
//
//     TextStyleParamsHandle style("plain.dff", nullptr, 2.5, 1, 0, 1, 0, 0, 0, 0, 0);
//     Point2 size; style.Extents("ABC", 0, -1, 0, &size);
//
// TextStyleParams validates its values, makes itself the current text state of the text drawing
// (LoadFonts) and measures text (Extents). Fonts are looked up through TextStyleServices::fontFileFind,
// which the application installs (without it no font is found and the fallback names are taken); the state
// goes to the text drawing and texts are measured on its shape path unless the services name others.
#pragma once

#include <cstdint>

#include "foundation/object_base.h"
#include "foundation/service_objects.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Module constants (choices of this program) -----------------------------------------------------

constexpr double kTextStyleDefaultHeight = 0.2;
// Oblique angles whose magnitude lies strictly between the bounds are refused (stored as 0).
constexpr double kTextStyleObliqueLow = 85.0 * 3.14159265358979323846 / 180.0;
constexpr double kTextStyleObliqueHigh = 275.0 * 3.14159265358979323846 / 180.0;
// The spacing factors taken (bounds included).
constexpr double kTextStyleSpacingMin = 0.75;
constexpr double kTextStyleSpacingMax = 4.0;
// The measured box of a style with extendBelow / extendAbove reaches at least this far (unit height).
constexpr double kTextStyleFixedDepth = -0.25;
constexpr double kTextStyleFixedHeight = 1.0;
// The font-file kinds of the look-up: a main font, a big font.
constexpr int kFontFileKindMain = 1;
constexpr int kFontFileKindBig = 4;
// LoadFonts result bits (only the low byte carries meaning).
constexpr int kLoadFontsDone = 0x01;
constexpr int kLoadFontsMainFailed = 0x02;
constexpr int kLoadFontsBigFailed = 0x04;
constexpr int kLoadFontsMainReplaced = 0x08;
constexpr int kLoadFontsBigReplaced = 0x10;
// Text flag bits the style sets: backward, upside down; the vertical-text flag's value.
constexpr int kTextStyleFlagBackward = 0x02;
constexpr int kTextStyleFlagUpsideDown = 0x04;
constexpr int kTextVerticalFlagValue = 4;
// The name the factory is registered under in the service-objects directory.
inline constexpr const char* kGraphicsFactoryName = "GraphicsFactory";

// ---- The text state the styles set ------------------------------------------------------------------

// The current text state of the text drawing as LoadFonts leaves it (the text module takes it through
// TextStyleServices::stateApply).
constexpr int kTextStateNameMax = 260;
struct TextStyleLoadedState {
    char fontName[kTextStateNameMax];
    char bigFontName[kTextStateNameMax];
    double spacingFactor = 1.0;
    int textFlags = 0;
    int verticalFlag = 0;
    double height = kTextStyleDefaultHeight;
    double widthFactor = 1.0;
    double obliqueAngle = 0.0;
};
extern TextStyleLoadedState TextStyleLoaded;
// 1 while Extents measures (the measuring flag of the module).
extern int TextStyleMeasuring;
// The current spacing table (PrepareSpacing), null when none: [0] running index, [1] 0, [2 + k] the end x
// of character k.
extern double* TextSpacingTable;

struct TextStyleServices {
    // The font-file look-up of the application (FontFileFind): positive found, -1 not found (the style
    // takes the fallback name), 0 and other values failures.
    int (*fontFileFind)(const char* name, int kind) = nullptr;
    // The fallback name of the look-up for the kind (null: the standard font and big font).
    const char* (*fallbackName)(int kind) = nullptr;
    // The text drawing takes TextStyleLoaded as its current state (null: the text drawing's own style
    // record, vertical flag and spacing record).
    void (*stateApply)(const TextStyleLoadedState* state) = nullptr;
    // Measures in the current state at the height: extents = low x, low y, high x, high y → 1 measured, 0
    // nothing (null: the text drawing's measure mode over the current fonts).
    int (*measure)(const char* text, int withMoves, int length, int raw, double height, double extents[4]) =
        nullptr;
};
TextStyleServices TextStyleServicesSet(const TextStyleServices& services);
// 1 when fonts can be found (the application installed its look-up): texts then measure in their fonts.
int TextStyleMeasureAvailable();

// ---- Data objects ----------------------------------------------------------------------------------

class EdgeAttributes {
public:
    EdgeAttributes() = default;
    virtual ~EdgeAttributes() = default;
    virtual std::int16_t* SetColours(std::int16_t* a) { return colours = a; }
    virtual std::int16_t* SetLayerIndices(std::int16_t* a) { return layerIndices = a; }
    virtual std::int16_t* SetLinetypeIndices(std::int16_t* a) { return linetypeIndices = a; }
    virtual const char** SetLayerNames(const char** a) { return layerNames = a; }
    virtual const char** SetLinetypeNames(const char** a) { return linetypeNames = a; }
    virtual void* SetEdgeArray6(void* a) { return edgeArray6 = a; }
    virtual std::int32_t* SetVisibility(std::int32_t* a) { return visibility = a; }
    virtual std::int16_t* Colours() const { return colours; }
    virtual std::int16_t* LayerIndices() const { return layerIndices; }
    virtual std::int16_t* LinetypeIndices() const { return linetypeIndices; }
    virtual const char** LayerNames() const { return layerNames; }
    virtual const char** LinetypeNames() const { return linetypeNames; }
    virtual void* EdgeArray6() const { return edgeArray6; }
    virtual std::int32_t* Visibility() const { return visibility; }

    std::int16_t* colours = nullptr;
    std::int16_t* layerIndices = nullptr;
    const char** layerNames = nullptr;
    std::int16_t* linetypeIndices = nullptr;
    const char** linetypeNames = nullptr;
    void* edgeArray6 = nullptr;
    std::int32_t* visibility = nullptr;
};

class FaceAttributes {
public:
    FaceAttributes() = default;
    virtual ~FaceAttributes() = default;
    virtual std::int16_t* SetColours(std::int16_t* a) { return colours = a; }
    virtual std::int16_t* SetLayerIndices(std::int16_t* a) { return layerIndices = a; }
    virtual const char** SetLayerNames(const char** a) { return layerNames = a; }
    virtual void* SetFaceArray4(void* a) { return faceArray4 = a; }
    virtual void* SetFaceArray5(void* a) { return faceArray5 = a; }
    virtual std::int32_t* SetVisibility(std::int32_t* a) { return visibility = a; }
    virtual std::int16_t* Colours() const { return colours; }
    virtual std::int16_t* LayerIndices() const { return layerIndices; }
    virtual const char** LayerNames() const { return layerNames; }
    virtual void* FaceArray4() const { return faceArray4; }
    virtual void* FaceArray5() const { return faceArray5; }
    virtual std::int32_t* Visibility() const { return visibility; }

    std::int16_t* colours = nullptr;
    std::int16_t* layerIndices = nullptr;
    const char** layerNames = nullptr;
    void* faceArray4 = nullptr;
    void* faceArray5 = nullptr;
    std::int32_t* visibility = nullptr;
};

class VertexAttributes {
public:
    VertexAttributes() = default;
    virtual ~VertexAttributes() = default;
    virtual void* SetVertexArray(void* a) { return vertexArray = a; }
    virtual void* VertexArray() const { return vertexArray; }
    virtual std::int32_t SetOrientation(std::int32_t o) { return orientation = o; }
    virtual std::int32_t Orientation() const { return orientation; }

    void* vertexArray = nullptr;
    std::int32_t orientation = -1;
};

class TextStyleParams {
public:
    TextStyleParams() = default;
    virtual ~TextStyleParams();
    TextStyleParams(const TextStyleParams&) = delete;
    TextStyleParams& operator=(const TextStyleParams&) = delete;

    // Makes the style the current text state and looks its fonts up → the kLoadFonts bits.
    virtual int LoadFonts();
    virtual void SetHeight(double value);
    virtual void SetWidthFactor(double value);
    virtual void SetObliqueAngle(double value);
    virtual void SetSpacingFactor(double value);
    // Frees the current spacing table.
    virtual void ReleaseSpacing();
    // A zeroed table of n x 8 + 16 bytes for a factor in range and not 1 (the previous table freed);
    // otherwise none.
    virtual void PrepareSpacing(double factor, std::int32_t count);
    virtual void SetBackward(std::int32_t v) { backward = v; }
    virtual void SetUpsideDown(std::int32_t v) { upsideDown = v; }
    virtual void SetVertical(std::int32_t v) { vertical = v; }
    virtual void SetExtendBelow(std::int32_t v) { extendBelow = v; }
    virtual void SetExtendAbove(std::int32_t v) { extendAbove = v; }
    // Null leaves the name unchanged.
    virtual void SetFontName(const char* name);
    virtual void SetBigFontName(const char* name);
    virtual double Height() const { return height; }
    virtual double WidthFactor() const { return widthFactor; }
    virtual double ObliqueAngle() const { return obliqueAngle; }
    virtual double SpacingFactor() const { return spacingFactor; }
    virtual std::int32_t Backward() const { return backward; }
    virtual std::int32_t UpsideDown() const { return upsideDown; }
    virtual std::int32_t Vertical() const { return vertical; }
    virtual std::int32_t ExtendBelow() const { return extendBelow; }
    virtual std::int32_t ExtendAbove() const { return extendAbove; }
    virtual const char* FontName() const { return fontName; }
    virtual const char* BigFontName() const { return bigFontName; }
    // Width and height of the text (length < 0: all of it) in this style.
    virtual void Extents(const char* text, std::int32_t withMoves, std::int32_t length, std::int32_t raw,
                         Point2* out);

    double height = kTextStyleDefaultHeight;
    double widthFactor = 1.0;
    double obliqueAngle = 0.0;
    double spacingFactor = 1.0;
    std::int32_t backward = 0;
    std::int32_t upsideDown = 0;
    std::int32_t vertical = 0;
    std::int32_t extendBelow = 0;
    std::int32_t extendAbove = 0;
    char* fontName = nullptr;
    char* bigFontName = nullptr;
};

// 1 when the spacing factor lies within the spacing range.
int TextSpacingInRange(double factor);

// ---- The factory ------------------------------------------------------------------------------------

class GraphicsFactory : public OwnedBufferObject {
public:
    ClassDescriptor* ClassDesc() const override;
    virtual EdgeAttributes* EdgeAttributesNew();
    virtual FaceAttributes* FaceAttributesNew();
    virtual VertexAttributes* VertexAttributesNew();
    // extendAbove comes before extendBelow.
    virtual TextStyleParams* TextStyleParamsNewWith(const char* fontName, const char* bigFontName, double height,
                                                    double widthFactor, double obliqueAngle, double spacingFactor,
                                                    std::int32_t backward, std::int32_t upsideDown,
                                                    std::int32_t vertical, std::int32_t extendAbove,
                                                    std::int32_t extendBelow);
    virtual TextStyleParams* TextStyleParamsNew();
    virtual void EdgeAttributesDelete(EdgeAttributes* object);
    virtual void FaceAttributesDelete(FaceAttributes* object);
    virtual void VertexAttributesDelete(VertexAttributes* object);
    virtual void TextStyleParamsDelete(TextStyleParams* object);
};
DRAFTER_DECLARE_CLASS(GraphicsFactory)

// Start-up: registers the graphics classes, resolves their bases, makes the two drawing contexts and one
// GraphicsFactory, entered under kGraphicsFactoryName in the service-objects directory. Idempotent.
void GraphicsStartup();
// Program end: takes the factory out of the directory and deletes it; destroys the contexts.
void GraphicsShutdown();
// The registered factory (looked up once and kept). Without a registered one (a program part running
// without start-up) a factory of this module answers, so handles always have one.
GraphicsFactory* GraphicsFactoryGet();

// ---- Handles ----------------------------------------------------------------------------------------

class EdgeAttributesHandle : public ObjectBase {
public:
    EdgeAttributesHandle();
    ~EdgeAttributesHandle() override;
    EdgeAttributesHandle(const EdgeAttributesHandle&) = delete;
    EdgeAttributesHandle& operator=(const EdgeAttributesHandle&) = delete;
    ClassDescriptor* ClassDesc() const override;
    virtual std::int16_t* SetColours(std::int16_t* a) { return data->SetColours(a); }
    virtual std::int16_t* SetLayerIndices(std::int16_t* a) { return data->SetLayerIndices(a); }
    virtual std::int16_t* SetLinetypeIndices(std::int16_t* a) { return data->SetLinetypeIndices(a); }
    virtual const char** SetLayerNames(const char** a) { return data->SetLayerNames(a); }
    virtual const char** SetLinetypeNames(const char** a) { return data->SetLinetypeNames(a); }
    virtual void* SetEdgeArray6(void* a) { return data->SetEdgeArray6(a); }
    virtual std::int32_t* SetVisibility(std::int32_t* a) { return data->SetVisibility(a); }
    virtual std::int16_t* Colours() const { return data->Colours(); }
    virtual std::int16_t* LayerIndices() const { return data->LayerIndices(); }
    virtual std::int16_t* LinetypeIndices() const { return data->LinetypeIndices(); }
    virtual const char** LayerNames() const { return data->LayerNames(); }
    virtual const char** LinetypeNames() const { return data->LinetypeNames(); }
    virtual void* EdgeArray6() const { return data->EdgeArray6(); }
    virtual std::int32_t* Visibility() const { return data->Visibility(); }

    EdgeAttributes* data;
};
DRAFTER_DECLARE_CLASS(EdgeAttributesHandle)

class FaceAttributesHandle : public ObjectBase {
public:
    FaceAttributesHandle();
    ~FaceAttributesHandle() override;
    FaceAttributesHandle(const FaceAttributesHandle&) = delete;
    FaceAttributesHandle& operator=(const FaceAttributesHandle&) = delete;
    ClassDescriptor* ClassDesc() const override;
    virtual std::int16_t* SetColours(std::int16_t* a) { return data->SetColours(a); }
    virtual std::int16_t* SetLayerIndices(std::int16_t* a) { return data->SetLayerIndices(a); }
    virtual const char** SetLayerNames(const char** a) { return data->SetLayerNames(a); }
    virtual void* SetFaceArray4(void* a) { return data->SetFaceArray4(a); }
    virtual void* SetFaceArray5(void* a) { return data->SetFaceArray5(a); }
    virtual std::int32_t* SetVisibility(std::int32_t* a) { return data->SetVisibility(a); }
    virtual std::int16_t* Colours() const { return data->Colours(); }
    virtual std::int16_t* LayerIndices() const { return data->LayerIndices(); }
    virtual const char** LayerNames() const { return data->LayerNames(); }
    virtual void* FaceArray4() const { return data->FaceArray4(); }
    virtual void* FaceArray5() const { return data->FaceArray5(); }
    virtual std::int32_t* Visibility() const { return data->Visibility(); }

    FaceAttributes* data;
};
DRAFTER_DECLARE_CLASS(FaceAttributesHandle)

class VertexAttributesHandle : public ObjectBase {
public:
    VertexAttributesHandle();
    ~VertexAttributesHandle() override;
    VertexAttributesHandle(const VertexAttributesHandle&) = delete;
    VertexAttributesHandle& operator=(const VertexAttributesHandle&) = delete;
    ClassDescriptor* ClassDesc() const override;
    virtual void* SetVertexArray(void* a) { return data->SetVertexArray(a); }
    virtual void* VertexArray() const { return data->VertexArray(); }
    virtual std::int32_t SetOrientation(std::int32_t o) { return data->SetOrientation(o); }
    virtual std::int32_t Orientation() const { return data->Orientation(); }

    VertexAttributes* data;
};
DRAFTER_DECLARE_CLASS(VertexAttributesHandle)

class TextStyleParamsHandle : public ObjectBase {
public:
    TextStyleParamsHandle();
    TextStyleParamsHandle(const char* fontName, const char* bigFontName, double height, double widthFactor,
                          double obliqueAngle, double spacingFactor, std::int32_t backward,
                          std::int32_t upsideDown, std::int32_t vertical, std::int32_t extendAbove,
                          std::int32_t extendBelow);
    ~TextStyleParamsHandle() override;
    TextStyleParamsHandle(const TextStyleParamsHandle&) = delete;
    TextStyleParamsHandle& operator=(const TextStyleParamsHandle&) = delete;
    ClassDescriptor* ClassDesc() const override;
    virtual int LoadFonts() { return data->LoadFonts(); }
    virtual void SetHeight(double v) { data->SetHeight(v); }
    virtual void SetWidthFactor(double v) { data->SetWidthFactor(v); }
    virtual void SetObliqueAngle(double v) { data->SetObliqueAngle(v); }
    virtual void SetSpacingFactor(double v) { data->SetSpacingFactor(v); }
    virtual void ReleaseSpacing() { data->ReleaseSpacing(); }
    virtual void PrepareSpacing(double factor, std::int32_t count) { data->PrepareSpacing(factor, count); }
    virtual void SetBackward(std::int32_t v) { data->SetBackward(v); }
    virtual void SetUpsideDown(std::int32_t v) { data->SetUpsideDown(v); }
    virtual void SetVertical(std::int32_t v) { data->SetVertical(v); }
    virtual void SetExtendBelow(std::int32_t v) { data->SetExtendBelow(v); }
    virtual void SetExtendAbove(std::int32_t v) { data->SetExtendAbove(v); }
    virtual void SetFontName(const char* n) { data->SetFontName(n); }
    virtual void SetBigFontName(const char* n) { data->SetBigFontName(n); }
    virtual double Height() const { return data->Height(); }
    virtual double WidthFactor() const { return data->WidthFactor(); }
    virtual double ObliqueAngle() const { return data->ObliqueAngle(); }
    virtual double SpacingFactor() const { return data->SpacingFactor(); }
    virtual std::int32_t Backward() const { return data->Backward(); }
    virtual std::int32_t UpsideDown() const { return data->UpsideDown(); }
    virtual std::int32_t Vertical() const { return data->Vertical(); }
    virtual std::int32_t ExtendBelow() const { return data->ExtendBelow(); }
    virtual std::int32_t ExtendAbove() const { return data->ExtendAbove(); }
    virtual const char* FontName() const { return data->FontName(); }
    virtual const char* BigFontName() const { return data->BigFontName(); }
    virtual Point2 Extents(const char* text, std::int32_t withMoves, std::int32_t length, std::int32_t raw) {
        Point2 out{0.0, 0.0};
        data->Extents(text, withMoves, length, raw, &out);
        return out;
    }

    TextStyleParams* data;
};
DRAFTER_DECLARE_CLASS(TextStyleParamsHandle)

}  // namespace drafter
