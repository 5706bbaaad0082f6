// Graphics data objects (graphics_data.h).
#include "display/graphics/graphics_data.h"

#include "display/graphics/capture_device.h"
#include "display/graphics/graphics_record.h"

#include <cmath>
#include <cstring>
#include <new>

#include "database/core/fixed_names.h"
#include "display/graphics/graphics_context.h"
#include "display/fonts/text_draw.h"
#include "entities/text.h"
#include "display/viewport_chain.h"
#include "foundation/dictionary.h"
#include "foundation/memory.h"
#include "foundation/registry_names.h"
#include "foundation/service_registry.h"

namespace drafter {

// Builds text-style parameters and the attribute objects that drawing calls take, and measures
// text in such a style. A handle gets its data object from the factory in effect and gives it back
// to the factory when it is destroyed. LoadFonts copies a style into the shared TextStyleLoaded,
// finds its font files and passes the state on to the text drawing; Extents builds on that,
// measuring at height 1 and scaling the result. Installed services take precedence over the
// built-in paths. GraphicsStartup registers the classes and the factory, and GraphicsShutdown
// undoes the factory, the contexts and the spacing table.
DRAFTER_DEFINE_CLASS(GraphicsFactory, "GraphicsFactory", kBufferedServiceClassName)
DRAFTER_DEFINE_CLASS(EdgeAttributesHandle, "EdgeAttributesHandle", "ObjectBase")
DRAFTER_DEFINE_CLASS(FaceAttributesHandle, "FaceAttributesHandle", "ObjectBase")
DRAFTER_DEFINE_CLASS(VertexAttributesHandle, "VertexAttributesHandle", "ObjectBase")
DRAFTER_DEFINE_CLASS(TextStyleParamsHandle, "TextStyleParamsHandle", "ObjectBase")

TextStyleLoadedState TextStyleLoaded = {};
// Extents holds this at 1 just while the measuring call runs, so code reached from there can tell
// measuring from drawing.
int TextStyleMeasuring = 0;
// Allocated by PrepareSpacing and freed by ReleaseSpacing; g_spacingRecord.values points at the
// same block, so the two must change together.
double* TextSpacingTable = nullptr;

namespace {

// Null members are legal: each use tests its member and takes a built-in path instead.
TextStyleServices g_textServices;
GraphicsFactory* g_factory = nullptr;   // the registered one, once found
GraphicsFactory* g_ownFactory = nullptr;  // answered while none is registered

// Answers null when the block cannot be had. The object is constructed inside a MemAllocObject
// block, so it must go back through DeleteData and not through a plain delete.
template <typename T>
T* NewData() {
    void* block = MemAllocObject(sizeof(T));
    return block ? new (block) T() : nullptr;
}

template <typename T>
void DeleteData(T* object) {
    if (!object) return;
    object->~T();
    MemFreeObject(object);
}

// An installed service may decline by answering null; the standard names then apply. A kind other
// than the big-font one gets the main font's name.
const char* FallbackName(int kind) {
    if (g_textServices.fallbackName) {
        if (const char* name = g_textServices.fallbackName(kind)) return name;
    }
    return kind == kFontFileKindBig ? kStandardBigFontFileName : kStandardFontFileName;
}

// strncpy writes no terminator when the name fills the space, so the last byte is set by hand;
// longer names are cut to kTextStateNameMax - 1 characters. A null name gives an empty buffer.
void CopyName(char* buffer, const char* name) {
    std::strncpy(buffer, name ? name : "", kTextStateNameMax - 1);
    buffer[kTextStateNameMax - 1] = '\0';
}

// Step 4 / 5 of LoadFonts for one name → its result bits.
int LoadOne(char** name, char* buffer, int kind, int replacedBit, int failedBit) {
    // A style without this font is no failure: no bits are reported and the buffer stays as
    // LoadFonts emptied it.
    if (!*name || !**name) return 0;
    CopyName(buffer, *name);
    // Without a finder the answer counts as -1, the one answer that leads to the fallback name.
    // Above 0 means found; 0 or another negative value fails at once and leaves the style's name
    // alone.
    const int answer = g_textServices.fontFileFind ? g_textServices.fontFileFind(buffer, kind) : -1;
    if (answer > 0) return 0;
    if (answer != -1) return failedBit;
    const char* fallback = FallbackName(kind);
    // The fallback itself was not found, so replacing it by itself would report a replacement
    // again on each later call.
    if (std::strcmp(*name, fallback) == 0) return failedBit;
    // The replaced name is found by the next LoadFonts; this call does not load it again.
    StrDupInto(fallback, name);
    return replacedBit;
}

// The spacing record the text drawing reads while a spacing table is current.
CharSpacingRecord g_spacingRecord;

// The text drawing takes the loaded state: width factor, oblique angle, flags, the vertical flag and the
// spacing record.
void ApplyToTextDrawing(const TextStyleLoadedState* state) {
    TextCurrentStyle* current = TextStyleCurrent();
    current->widthFactor = state->widthFactor;
    current->oblique = state->obliqueAngle;
    current->flags = state->textFlags;
    TextVerticalSet(state->verticalFlag);
}

// Measures with the fonts made current by LoadFonts (the shape path of the text drawing).
int MeasureWithCurrentFonts(const char* text, int withMoves, int length, int raw, double height,
                            double extents[4]) {
    // The box is global to the text drawing, so it is emptied first to keep an earlier text out of
    // this measurement.
    TextBoxSetEmpty();
    TextMeasureLoaded(text, height, withMoves, length, raw, TextStyleLoaded.widthFactor,
                      TextStyleLoaded.obliqueAngle, TextStyleLoaded.textFlags);
    const TextBox* box = TextBoxGlobal();
    // A box whose right edge lies left of its left edge counts as nothing measured; extents is
    // then left untouched and the caller supplies the zeros.
    if (box->highX < box->lowX) return 0;
    extents[0] = box->lowX;
    extents[1] = box->lowY;
    extents[2] = box->highX;
    extents[3] = box->highY;
    return 1;
}

// An installed stateApply replaces the built-in transfer entirely; it does not run in addition to
// it. Changes to TextStyleLoaded reach the text drawing through this call, so it must follow them.
void ApplyState() {
    if (g_textServices.stateApply)
        g_textServices.stateApply(&TextStyleLoaded);
    else
        ApplyToTextDrawing(&TextStyleLoaded);
}

int Measure(const char* text, int withMoves, int length, int raw, double height, double extents[4]) {
    return (g_textServices.measure ? g_textServices.measure : &MeasureWithCurrentFonts)(text, withMoves, length, raw,
                                                                                      height, extents);
}

}  // namespace

// Replaces the whole set at once, so a member left null switches that service off. The old set is
// answered so that a caller can put it back.
TextStyleServices TextStyleServicesSet(const TextStyleServices& services) {
    const TextStyleServices old = g_textServices;
    g_textServices = services;
    return old;
}

// Depends on the font finder alone: measuring has a built-in form, but finding font files has
// none.
int TextStyleMeasureAvailable() {
    return g_textServices.fontFileFind ? 1 : 0;
}

// Both limits are included, and a NaN fails both comparisons and answers 0.
int TextSpacingInRange(double factor) {
    return (factor >= kTextStyleSpacingMin && factor <= kTextStyleSpacingMax) ? 1 : 0;
}

// ---- TextStyleParams ------------------------------------------------------------------------------

TextStyleParams::~TextStyleParams() {
    StrDupInto(nullptr, &fontName);
    StrDupInto(nullptr, &bigFontName);
}

void TextStyleParams::SetHeight(double value) {
    height = value <= 0.0 ? kTextStyleDefaultHeight : value;
}

void TextStyleParams::SetWidthFactor(double value) {
    widthFactor = value <= 0.0 ? 1.0 : value;
}

// Magnitudes strictly between the two limits are stored as 0, for either sign; the limits
// themselves and values outside them are kept with their sign.
void TextStyleParams::SetObliqueAngle(double value) {
    const double a = std::fabs(value);
    obliqueAngle = (a > kTextStyleObliqueLow && a < kTextStyleObliqueHigh) ? 0.0 : value;
}

// An out-of-range factor is ignored and the previous one stays, unlike TextStyleParamsNewWith,
// which falls back to 1.0.
void TextStyleParams::SetSpacingFactor(double value) {
    if (TextSpacingInRange(value)) spacingFactor = value;
}

// Null means no change; an empty string is stored, and LoadFonts then skips this font.
void TextStyleParams::SetFontName(const char* name) {
    if (name) StrDupInto(name, &fontName);
}

void TextStyleParams::SetBigFontName(const char* name) {
    if (name) StrDupInto(name, &bigFontName);
}

void TextStyleParams::ReleaseSpacing() {
    // The record is withdrawn before its table is freed, or the text drawing would keep a pointer
    // to released memory. A record set by someone else is left current.
    if (CharSpacingRecordCurrent() == &g_spacingRecord) CharSpacingRecordSet(nullptr);
    if (TextSpacingTable) MemFree(TextSpacingTable);
    TextSpacingTable = nullptr;
}

void TextStyleParams::PrepareSpacing(double factor, std::int32_t count) {
    // The previous table is freed here (a table made by an earlier text would otherwise be lost).
    ReleaseSpacing();
    // A factor of 1.0 needs no table, so after this return neither a table nor this module's
    // record is in effect.
    if (!TextSpacingInRange(factor) || factor == 1.0) return;
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    // Two entries more than the character count, 8 bytes each: a count of 5 gives 5 * 8 + 16 = 56
    // bytes, which is the 7 entries stated in capacity. A negative count is taken as 0 and still
    // gives 2 entries.
    TextSpacingTable = static_cast<double*>(MemAllocZeroed(n * 8 + 16));
    g_spacingRecord.factor = factor;
    g_spacingRecord.capacity = n + 2;
    g_spacingRecord.values = TextSpacingTable;
    CharSpacingRecordSet(&g_spacingRecord);
}

// Answers a bit set. The done bit is added only when neither font failed, so a replaced font still
// counts as done, and so does a style with no font names. A replacement changes this object's own
// name, so the next call looks for the fallback.
int TextStyleParams::LoadFonts() {
    TextStyleLoaded.fontName[0] = '\0';
    TextStyleLoaded.bigFontName[0] = '\0';
    TextStyleLoaded.spacingFactor = spacingFactor;
    // Starts from the loaded flags so that bits other than backward and upside-down survive.
    int flags = TextStyleLoaded.textFlags;
    flags = backward ? (flags | kTextStyleFlagBackward) : (flags & ~kTextStyleFlagBackward);
    flags = upsideDown ? (flags | kTextStyleFlagUpsideDown) : (flags & ~kTextStyleFlagUpsideDown);
    TextStyleLoaded.textFlags = flags;
    if (vertical) TextStyleLoaded.verticalFlag = kTextVerticalFlagValue;
    TextStyleLoaded.height = height;
    TextStyleLoaded.widthFactor = widthFactor;
    TextStyleLoaded.obliqueAngle = obliqueAngle;

    int result = LoadOne(&fontName, TextStyleLoaded.fontName, kFontFileKindMain, kLoadFontsMainReplaced,
                         kLoadFontsMainFailed);
    result |= LoadOne(&bigFontName, TextStyleLoaded.bigFontName, kFontFileKindBig, kLoadFontsBigReplaced,
                      kLoadFontsBigFailed);
    ApplyState();
    if (result & (kLoadFontsMainFailed | kLoadFontsBigFailed)) return result & 0xFF;
    return (result | kLoadFontsDone) & 0xFF;
}

void TextStyleParams::Extents(const char* text, std::int32_t withMoves, std::int32_t length, std::int32_t raw,
                              Point2* out) {
    // Saved before LoadFonts, which overwrites all three in the shared state.
    const int savedFlags = TextStyleLoaded.textFlags;
    const double savedWidth = TextStyleLoaded.widthFactor;
    const double savedOblique = TextStyleLoaded.obliqueAngle;
    LoadFonts();
    if (TextSpacingInRange(spacingFactor) && spacingFactor != 1.0)
        PrepareSpacing(spacingFactor, length >= 0 ? length : static_cast<std::int32_t>(text ? std::strlen(text) : 0));
    TransformStateSave(0);
    // Mirroring is switched off for the measurement so that the box is that of plain, unmirrored
    // text.
    TextStyleLoaded.textFlags &= ~(kTextStyleFlagBackward | kTextStyleFlagUpsideDown);
    TextStyleLoaded.obliqueAngle = obliqueAngle;
    TextStyleLoaded.widthFactor = widthFactor;
    ApplyState();
    double e[4] = {0.0, 0.0, 0.0, 0.0};
    TextStyleMeasuring = 1;
    // Measured at height 1.0, so the fixed depth and height below compare in the same unit. Null
    // text or a failed measurement gives a zero box, which the extend options can still enlarge.
    if (text && !Measure(text, withMoves, length, raw, 1.0, e)) e[0] = e[1] = e[2] = e[3] = 0.0;
    TextStyleMeasuring = 0;
    TextStyleLoaded.obliqueAngle = savedOblique;
    TextStyleLoaded.widthFactor = savedWidth;
    TextStyleLoaded.textFlags = savedFlags;
    // Restoring TextStyleLoaded alone is not enough: the text drawing took over the measuring
    // values and needs the saved ones passed on again.
    ApplyState();
    TransformStateSave(1);
    // The box is only ever enlarged here: the bottom moves down to the fixed depth and the top up
    // to the fixed height, so texts with and without tall or hanging letters can get equal
    // heights.
    if (extendBelow && e[1] > kTextStyleFixedDepth) e[1] = kTextStyleFixedDepth;
    if (extendAbove && e[3] < kTextStyleFixedHeight) e[3] = kTextStyleFixedHeight;
    // Scaling comes last. With height 2, a box from (0, -0.25) to (3, 1) becomes (0, -0.5) to (6,
    // 2), and the answer is 6 by 2.5.
    for (double& v : e) v *= height;
    *out = Point2{e[2] - e[0], e[3] - e[1]};
}

// ---- The factory ------------------------------------------------------------------------------------

EdgeAttributes* GraphicsFactory::EdgeAttributesNew() {
    return NewData<EdgeAttributes>();
}
FaceAttributes* GraphicsFactory::FaceAttributesNew() {
    return NewData<FaceAttributes>();
}
VertexAttributes* GraphicsFactory::VertexAttributesNew() {
    return NewData<VertexAttributes>();
}
TextStyleParams* GraphicsFactory::TextStyleParamsNew() {
    return NewData<TextStyleParams>();
}

TextStyleParams* GraphicsFactory::TextStyleParamsNewWith(const char* font, const char* bigFont, double h,
                                                         double width, double oblique, double spacing,
                                                         std::int32_t back, std::int32_t upside,
                                                         std::int32_t vert, std::int32_t above,
                                                         std::int32_t below) {
    TextStyleParams* style = NewData<TextStyleParams>();
    if (!style) return nullptr;
    // The setters apply their usual corrections, such as a width of 0 becoming 1.0, while the five
    // switches are stored as given.
    style->SetFontName(font);
    style->SetBigFontName(bigFont);
    style->SetHeight(h);
    style->SetWidthFactor(width);
    style->SetObliqueAngle(oblique);
    style->spacingFactor = TextSpacingInRange(spacing) ? spacing : 1.0;
    style->backward = back;
    style->upsideDown = upside;
    style->vertical = vert;
    style->extendAbove = above;
    style->extendBelow = below;
    return style;
}

void GraphicsFactory::EdgeAttributesDelete(EdgeAttributes* object) {
    DeleteData(object);
}
void GraphicsFactory::FaceAttributesDelete(FaceAttributes* object) {
    DeleteData(object);
}
void GraphicsFactory::VertexAttributesDelete(VertexAttributes* object) {
    DeleteData(object);
}
void GraphicsFactory::TextStyleParamsDelete(TextStyleParams* object) {
    DeleteData(object);
}

void GraphicsStartup() {
    // The classes go into the class table once it is there (program start-up makes it first).
    if (ClassTableGet()) {
        GraphicsContextClassesRegister();
        GraphicsFactoryClassRegister();
        EdgeAttributesHandleClassRegister();
        FaceAttributesHandleClassRegister();
        VertexAttributesHandleClassRegister();
        TextStyleParamsHandleClassRegister();
        CaptureDeviceClassRegister();
        // Runs after all the registrations, since classes name their parent by text and the parent
        // must be in the table to be found.
        ClassResolveAll();
    }
    GraphicsContextsCreate();
    GraphicsRecordInstall();
    ServiceDirectory* directory = ServiceDirectoryFind(kServiceObjectsDirectoryName);
    // A factory already registered under the name is kept, which also makes a repeated call
    // harmless here. With no directory, GraphicsFactoryGet answers its own factory.
    if (!directory || directory->FindText(kGraphicsFactoryName)) return;
    if (GraphicsFactory* factory = new GraphicsFactory()) directory->AddText(kGraphicsFactoryName, factory, nullptr);
}

void GraphicsShutdown() {
    GraphicsRecordUninstall();
    if (ServiceDirectory* directory = ServiceDirectoryFind(kServiceObjectsDirectoryName)) {
        ObjectBase* factory = directory->FindText(kGraphicsFactoryName);
        if (factory) {
            // Taken out of the directory before it is deleted, so that no lookup can find a dead
            // object.
            directory->RemoveText(kGraphicsFactoryName);
            delete factory;
        }
    }
    // The cached pointer may be the factory just deleted. Handles should be gone by now: one
    // destroyed later would make GraphicsFactoryGet create a new factory.
    g_factory = nullptr;
    delete g_ownFactory;
    g_ownFactory = nullptr;
    GraphicsContextsDestroy();
    // ReleaseSpacing is a member but works on module-wide state, so a temporary style serves just
    // to call it.
    TextStyleParams scratch;
    scratch.ReleaseSpacing();
}

GraphicsFactory* GraphicsFactoryGet() {
    if (g_factory) return g_factory;
    if (ServiceDirectory* directory = ServiceDirectoryFind(kServiceObjectsDirectoryName)) {
        if (ObjectBase* found = directory->FindText(kGraphicsFactoryName)) {
            // Only a registered factory of the right class is cached. The own factory below is
            // not, so one registered later takes over at the next call.
            if (GraphicsFactory* factory = KindCast<GraphicsFactory>(found)) return g_factory = factory;
        }
    }
    if (!g_ownFactory) g_ownFactory = new GraphicsFactory();
    return g_ownFactory;
}

// ---- Handles ----------------------------------------------------------------------------------------

EdgeAttributesHandle::EdgeAttributesHandle() : data(GraphicsFactoryGet()->EdgeAttributesNew()) {}
// The factory is looked up again here and may differ from the one that made the data.
// GraphicsFactory keeps no record of its objects, so either instance can delete them; null data is
// accepted.
EdgeAttributesHandle::~EdgeAttributesHandle() {
    GraphicsFactoryGet()->EdgeAttributesDelete(data);
}
FaceAttributesHandle::FaceAttributesHandle() : data(GraphicsFactoryGet()->FaceAttributesNew()) {}
FaceAttributesHandle::~FaceAttributesHandle() {
    GraphicsFactoryGet()->FaceAttributesDelete(data);
}
VertexAttributesHandle::VertexAttributesHandle() : data(GraphicsFactoryGet()->VertexAttributesNew()) {}
VertexAttributesHandle::~VertexAttributesHandle() {
    GraphicsFactoryGet()->VertexAttributesDelete(data);
}
TextStyleParamsHandle::TextStyleParamsHandle() : data(GraphicsFactoryGet()->TextStyleParamsNew()) {}
TextStyleParamsHandle::TextStyleParamsHandle(const char* font, const char* bigFont, double h, double width,
                                             double oblique, double spacing, std::int32_t back,
                                             std::int32_t upside, std::int32_t vert, std::int32_t above,
                                             std::int32_t below)
    : data(GraphicsFactoryGet()->TextStyleParamsNewWith(font, bigFont, h, width, oblique, spacing, back, upside,
                                                        vert, above, below)) {}
TextStyleParamsHandle::~TextStyleParamsHandle() {
    GraphicsFactoryGet()->TextStyleParamsDelete(data);
}

}  // namespace drafter
