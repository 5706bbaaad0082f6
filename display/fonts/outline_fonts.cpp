// Outline-font management and glyph output: the open fonts' recently-used list, opening and binding a font,
// character codes to the engine, and the engine's outlines to the graphics output or the text extents.
#include "display/fonts/outline_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "database/tables/legacy_table.h"
#include "display/fonts/font_context.h"
#include "display/graphics/graphics_context.h"
#include "display/fonts/outline_engine_truetype.h"
#include "display/fonts/text_draw.h"
#include "display/viewport.h"
#include "editing/legacy_tables.h"
#include "foundation/char_class.h"
#include "foundation/code_page.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "geometry/transform34.h"

namespace drafter {

namespace {

// The code-page name whose wide fonts use encoding 4 (else 3) of platform 3.
constexpr const char* kWideCodePageName = "ANSI_936";
// Text units per em (the em is the text height).
constexpr double kUnitFactor = 1.0;
// Buffers start with this many entries and grow by at least as many.
constexpr std::size_t kBufferStep = 1024;

// Makes room in a shared glyph buffer for the entry at index `count`: it starts at kBufferStep entries and
// grows by half its size (at least kBufferStep), so that a glyph of many flattened points is not copied
// over and over.
template <typename T>
void BufferRoomFor(std::vector<T>& buffer, std::size_t count) {
    // One call makes room for a single entry, so it has to come before each append. A full buffer
    // of 1024 grows by 1024 to 2048, while one of 4096 grows by half to 6144. Growing may move the
    // storage, so code that must come back to an entry keeps its index and not a pointer.
    if (count >= buffer.size()) buffer.resize(buffer.size() + std::max(kBufferStep, buffer.size() / 2));
}

// An entry can outlive its object: trimming frees the font but keeps the name and its place in the
// list. The kind decides how the object is freed, so it must match the allocator that made it.
struct ListEntry {
    std::string name;
    void* object = nullptr;  // null once trimmed
    std::size_t size = 0;
    int kind = 0;
};

// The one current font together with the buffers of the glyph being built. The output callbacks
// ignore their client argument and work on this state, so one font is current and one glyph is
// collected at a time.
struct State {
    std::uint8_t ready = 0;
    int kind = 0;
    FontEngine client;
    // Points at a font object owned by the list and does not own it.
    FontDataRecord data;
    int unitsPerEm = 0;
    // Text units per engine output unit, copied from the client after each successful bind.
    double emScale = 0.0;
    Point3 pen;  // the outline pen, text coordinates
    std::string name;
    int encodingKind = 0;  // how byte codes reach the engine: 0, 1 code page, 2 double-byte, 3 unchanged
    int trueTypeLoaded = 0;
    int fillMode = kOutlineFillShell;
    double lastAdvance = 0.0;
    std::vector<ListEntry> list;
    PagedFile* stream = nullptr;
    // Shared point and face buffers of the glyph being collected.
    std::vector<Point3> points;
    // Contours laid end to end, each a point count followed by that many indices into points. A
    // negative count marks a hole and a final 0 ends the list. A square with a triangular hole is
    // 4,0,1,2,3,-3,4,5,6,0.
    std::vector<std::int32_t> faces;
    std::vector<Point3> ring;  // one contour as a closed polyline, kept between glyphs
    // Sinks of the glyph output (made once; tests may install their own).
    GraphicsAttributes* attributes = nullptr;
    GraphicsGeometry* geometry = nullptr;
    std::unique_ptr<GraphicsAttributes> ownAttributes;
    std::unique_ptr<GraphicsGeometry> ownGeometry;
    std::unique_ptr<GraphicsContext> ownContext;
    OutlineType1Reader type1;
};

State& S() {
    static State s;
    return s;
}

// One glyph being drawn or measured.
class GlyphCollector {
public:
    explicit GlyphCollector(int measureMode) : measure(measureMode) {}
    virtual ~GlyphCollector() = default;
    // 0 collects points for drawing, and any other value widens the text extents instead. From 2
    // up the extents also take in the advance.
    int measure;
    GraphicsContext* context = nullptr;
    Point3 advance;
    Point3 previous;
    int firstPoint = 1;
    int firstContour = 1;
    int contourSign = 1;
    std::size_t contourCount = 0;
    // Index in faces of the current contour's count, which is known only when the contour ends.
    std::size_t contourSlot = 0;
    std::size_t pointCount = 0;
    std::size_t faceCount = 0;
};

// Exists from GlyphOutlineBegin to GlyphOutlineEnd. The contour functions return at once while it
// is null.
GlyphCollector* g_collector = nullptr;
// The pen glyphs are drawn with: text drawing's, or an outline context's while it draws.
ShapePen* g_drawPen = nullptr;
ShapePen* DrawPen() {
    return g_drawPen ? g_drawPen : TextDrawPen();
}

void ErrorPrint(int item, const char* fallback) {
    ConsolePrint(MsgTextOr(kOutlineMessageGroup, item, fallback));
}

// Clears the pointer after freeing, so a second call on a trimmed entry does nothing. Type 1
// records go back through the installed reader, and TrueType blocks were made by MemAllocZeroed
// and go to MemFree.
void EntryFree(ListEntry& e) {
    if (!e.object) return;
    if (e.kind == kOutlineKindType1) {
        if (S().type1.free) S().type1.free(e.object);
    } else {
        MemFree(e.object);
    }
    e.object = nullptr;
}

Point3 TextToWorld(const Point3& p) {
    Point3 out;
    TransformPoint(&out, &p, &DrawPen()->transform, 1);
    return out;
}

GraphicsContext* GlyphContext() {
    State& s = S();
    if (TheGraphicsContext) return TheGraphicsContext;
    if (!s.ownContext) s.ownContext = std::make_unique<GraphicsContext>();
    return s.ownContext.get();
}

// Fills in only the sinks that are still null, so installed ones stay in use. It must run before
// EmissionBegin, which uses both pointers unchecked.
void SinksEnsure() {
    State& s = S();
    if (!s.attributes) {
        s.ownAttributes = std::make_unique<GraphicsAttributes>();
        s.attributes = s.ownAttributes.get();
    }
    if (!s.geometry) {
        s.ownGeometry = std::make_unique<GraphicsGeometry>(GlyphContext());
        s.geometry = s.ownGeometry.get();
    }
}

// Linetype and fill are set again for each emission, so values left in the attributes by earlier
// drawing do not carry over to the glyph.
void EmissionBegin(GraphicsContext* ctx) {
    State& s = S();
    ctx->SetAttributes(s.attributes);
    ctx->SetGeometry(s.geometry);
    ctx->SetRegenKind(ViewKindFromFlag(CurrentViewport ? CurrentViewport->viewKind : 0));
    s.attributes->SetLinetypeIndex(0);
    s.attributes->SetFillType(1);
}

// Output-table entries over the Glyph* operations.
int OutRequest(FontEngine*, const FontEngineRequest*) { return kEngineOk; }
int OutBegin(FontEngine*, std::int32_t ax, std::int32_t ay, const std::int16_t*) { return GlyphOutlineBegin(ax, ay); }
void OutNothing(FontEngine*) {}
void OutContourBegin(FontEngine*, std::int32_t x, std::int32_t y) { GlyphContourBegin(x, y); }
// Curve callbacks add nothing; a contour gets its points from its start point and the line
// callbacks alone.
void OutCurve(FontEngine*, const std::int32_t*) {}
void OutLine(FontEngine*, std::int32_t x, std::int32_t y) { GlyphContourPoint(x, y); }
void OutContourEnd(FontEngine*) { GlyphContourEnd(); }
int OutEnd(FontEngine*) { return GlyphOutlineEnd(); }
const FontEngineOutput kOutput = {&OutRequest, &OutBegin, &OutNothing, &OutContourBegin, &OutCurve,
                                  &OutLine, &OutContourEnd, &OutNothing, &OutEnd};

// Reads the whole TrueType-form file into a zeroed block → the block, or null after (655,4) / (655,5).
void* OutlineFontFileRead(PagedFile* stream, std::size_t* size) {
    *size = 0;
    // This failure prints nothing here, but OutlineFontOpen still reports the null result with the
    // font's name.
    if (StreamSeek(stream, 0, SEEK_END) != 0) return nullptr;
    const long length = StreamTell(stream);
    // A length of zero or less covers both an empty file and a failed tell. The seek back to the
    // start is needed because the length was measured at the end.
    if (length <= 0 || StreamSeek(stream, 0, SEEK_SET) != 0) {
        ErrorPrint(kOutlineMsgShortRead, "\nThe outline font file could not be read.\n");
        return nullptr;
    }
    // Ownership passes to the caller, which hands the block to the list.
    void* block = MemAllocZeroed(static_cast<std::size_t>(length));
    if (!block) {
        ErrorPrint(kOutlineMsgNoMemory, "\nNot enough memory for the outline font.\n");
        return nullptr;
    }
    if (StreamRead(block, 1, static_cast<std::size_t>(length), stream) != static_cast<std::size_t>(length)) {
        MemFree(block);
        ErrorPrint(kOutlineMsgShortRead, "\nThe outline font file could not be read.\n");
        return nullptr;
    }
    *size = static_cast<std::size_t>(length);
    return block;
}

// Adds the opened font to the drawing's text-font table under its file name (without the folder). A name
// the table already holds is not added again: every open of the same font would otherwise append another
// record of that name. Without a drawing (no text-font table) nothing is stored.
void FontTableAppend(const char* name) {
    const LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableTextFont);
    if (!handle || handle->tableId == kNullObjectId) return;
    // "fonts/a.ttf" is stored as "a.ttf". A name ending in a slash leaves nothing to store and is
    // skipped below.
    const char* slash = std::strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    if (!*base) return;
    auto entry = std::make_unique<LegacyTableEntry>();
    if (TableLookupByNameInTables(handle, base, entry.get()) >= 0) return;
    // The lookup was given the first record to fill, so the new entry starts from a fresh one.
    entry = std::make_unique<LegacyTableEntry>();
    entry->dependencyIndex = -1;
    std::snprintf(entry->name, sizeof entry->name, "%s", base);
    // Storing at the index equal to the count appends the record.
    LegacyTableStore(handle, LegacyTableCount(handle), entry.get());
}

// Common exit for a failed open. It closes only a stream that OutlineFontOpen opened itself; a
// caller's stream stays open. Clearing user keeps the client from pointing at a closed file.
int OpenFail(PagedFile* opened) {
    S().ready = 0;
    if (opened) StreamClose(opened);
    S().client.user = nullptr;
    return -1;
}

// Converts a byte code to the engine's code by the current encoding kind.
unsigned CodeConvert(unsigned code) {
    switch (S().encodingKind) {
        case 0:
        case 1: {
            const CodePageRecord* record = CodePageCurrentRecord();
            // With a code page only the low byte is converted, so 0x141 is looked up as 0x41.
            // Without one the code passes through whole.
            return record ? CharToUnicode(code & 0xFF, record) : code;
        }
        case 2: {
            // The high byte goes first: 0x8140 becomes the bytes 0x81, 0x40 and a terminator.
            // Codes up to 0xFF are not pairs and pass unchanged.
            const char pair[3] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF), 0};
            return code > 0xFF ? TextCharToUnicode(pair, CodePageCurrentRecord()) : code;
        }
        case 3:
            return code;
        default:
            // U+FFFD is the Unicode replacement character.
            return 0xFFFD;
    }
}

}  // namespace

// ---- The list ----------------------------------------------------------------------------------------------

const void* OutlineFontListFind(const char* name) {
    auto& list = S().list;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name != name) continue;
        // The name is known but its object was trimmed. Null makes the caller load the font again,
        // and OutlineFontListAdd then replaces this stale entry.
        if (!list[i].object) return nullptr;
        ListEntry e = std::move(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        list.insert(list.begin(), std::move(e));
        // Callers rely on the hit now being first: OutlineFontOpen reads the size from
        // list.front() right after a find.
        return list.front().object;
    }
    return nullptr;
}

void OutlineFontListAdd(const char* name, void* object, std::size_t size, int kind) {
    auto& list = S().list;
    // Runs backwards so that erasing an entry does not shift one that is still to be visited. An
    // older object under the same name is freed, but if the very same object is added again only
    // its entry goes, since the new entry takes it over.
    for (std::size_t i = list.size(); i-- > 0;) {
        if (list[i].name == name && list[i].object != object) {
            EntryFree(list[i]);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (list[i].name == name) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    list.insert(list.begin(), ListEntry{name, object, size, kind});
    // Entries from index 8 on lose their objects but keep their names, so the ninth most recent
    // font must be loaded again when it is next wanted. The list itself is not shortened.
    for (std::size_t i = kOutlineFontListKeep; i < list.size(); ++i) EntryFree(list[i]);
}

void OutlineFontListClear() {
    for (ListEntry& e : S().list) EntryFree(e);
    S().list.clear();
}

int OutlineFontListCount() {
    return static_cast<int>(S().list.size());
}
// The pointer refers to the string inside the list entry, so use it before the list changes.
const char* OutlineFontListName(int i) {
    return i >= 0 && i < OutlineFontListCount() ? S().list[i].name.c_str() : nullptr;
}
int OutlineFontListHeld(int i) {
    return i >= 0 && i < OutlineFontListCount() && S().list[i].object ? 1 : 0;
}

// ---- Opening -----------------------------------------------------------------------------------------------

OutlineType1Reader OutlineType1ReaderSet(const OutlineType1Reader& reader) {
    OutlineType1Reader old = S().type1;
    S().type1 = reader;
    return old;
}

int IsOutlineKind(int kind) {
    // The kinds are separate bits, 32, 64 and 128, so any one of them set in the value is enough.
    return (kind & (kOutlineKindType1 | kOutlineKindTrueType | kOutlineKindThird)) != 0 ? 1 : 0;
}

int OutlineFontActive() {
    return IsOutlineKind(S().kind) && S().ready ? 1 : 0;
}

void OutlineFontReadyClear() {
    S().ready = 0;
}

void OutlineFontKindSet(int kind) {
    S().kind = kind;
}

FontEngine* OutlineEngineClient() {
    return &S().client;
}

namespace {
// Engine 2's Type 1 read with the error it answers printed here: the engine does not call up into the manager.
int ReadType1Reporting(FontEngine* client, void** record, std::size_t* size) {
    int error = 0;
    if (Type1EngineFontRead(client, record, size, &error)) return 1;
    OutlineFontError(client, error);
    return 0;
}
}  // namespace

// Both branches get the font object from the list or a file, select an engine and set the encoding
// kind, then meet at a common bind. The ready flag is set only after that bind succeeds, and each
// failure leaves through OpenFail, which clears it.
int OutlineFontOpen(PagedFile* stream, int noTable, const char* name, int kind, int flags) {
    (void)flags;
    State& s = S();
    TrueTypeEngineInstall();
    Type1EngineInstall();
    OutlineType1ReaderSet(OutlineType1Reader{&ReadType1Reporting, &Type1EngineFontFree});
    if (!name) name = "";
    // The old engine state must be released before the client is overwritten below, because the
    // fresh client no longer refers to it.
    FontEngineRelease(&s.client);
    FontEngine fresh;
    fresh.output = &kOutput;
    s.client = fresh;
    s.client.user = stream;
    s.kind = kind;
    s.trueTypeLoaded = 0;
    PagedFile* opened = nullptr;
    if (kind & kOutlineKindType1) {
        // The list is searched only when no stream is given; a caller's stream is always read
        // anew. A hit has been moved to the front, which is where its size is taken from.
        void* record = const_cast<void*>(stream ? nullptr : OutlineFontListFind(name));
        std::size_t size = 0;
        if (!record) {
            if (!stream) {
                opened = StreamOpen(name, "rb");
                s.client.user = opened;
            }
            PagedFile* in = static_cast<PagedFile*>(s.client.user);
            // Rewinds first, because a caller's stream may already have been read from, for
            // instance to find out the font's kind.
            if (!in || !s.type1.read || StreamSeek(in, 0, SEEK_SET) != 0 ||
                !s.type1.read(&s.client, &record, &size)) {
                ErrorPrint(kOutlineMsgType1Read, "\nThe Type 1 font could not be read.\n");
                return OpenFail(opened);
            }
            // From here the list owns the record, so a later bind failure has nothing to free and
            // the font stays held for the next try.
            OutlineFontListAdd(name, record, size, kOutlineKindType1);
        } else {
            size = s.list.front().size;
        }
        int mode = kEngineModeCode;
        if (const int status = FontEngineSelect(&s.client, mode, kEngineType1)) {
            OutlineFontError(&s.client, status);
            ErrorPrint(kOutlineMsgBind, "\nThe outline font could not be bound.\n");
            return OpenFail(opened);
        }
        // A font with its own encoding is selected again in index mode; the others stay in code
        // mode.
        if (EncodingIsCustom(&s.client, static_cast<const Type1FontRecord*>(record)) == 1) {
            mode = kEngineModeIndex;
            FontEngineSelect(&s.client, mode, kEngineType1);
        }
        s.data = FontDataRecord{record, size};
        s.unitsPerEm = kType1UnitsPerEm;
        s.encodingKind = 0;
    } else if (kind & kOutlineKindTrueType) {
        if (const int status = FontEngineSelect(&s.client, kEngineModeCode, kEngineTrueType)) {
            OutlineFontError(&s.client, status);
            return OpenFail(opened);
        }
        void* bytes = const_cast<void*>(stream ? nullptr : OutlineFontListFind(name));
        std::size_t size = 0;
        if (bytes) {
            size = s.list.front().size;
        } else {
            if (!stream) opened = StreamOpen(name, "rb");
            PagedFile* in = stream ? stream : opened;
            bytes = in ? OutlineFontFileRead(in, &size) : nullptr;
            if (!bytes) {
                ConsolePrint(MsgTextOr(kOutlineMessageGroup, kOutlineMsgReadFailed,
                                       "\nThe outline font %s could not be read.\n"),
                             name);
                return OpenFail(opened);
            }
            OutlineFontListAdd(name, bytes, size, kOutlineKindTrueType);
        }
        // Normally encoding 1 of platform 3 is tried first and then 0. On the wide code page it is
        // 4 or 3 by the page's name, and then 1.
        int a = 0, b = 1;
        if (CodePageNumber() == kOutlineWideCodePage) {
            a = 1;
            b = std::strcmp(CodePageName(), kWideCodePageName) == 0 ? 4 : 3;
        }
        // Holds the encoding that was really found, which decides how codes are converted later: 0
        // gives encoding kind 3, 1 gives kind 1, and 3 or 4 give kind 2.
        int encoding = b;
        if (TrueTypeCmapSelect(bytes, size, 3, b) != kEngineOk) {
            encoding = a;
            if (TrueTypeCmapSelect(bytes, size, 3, a) != kEngineOk) {
                ErrorPrint(kOutlineMsgNoMap, "\nThe outline font has no usable character map.\n");
                return OpenFail(opened);
            }
        }
        s.client.cmapPlatform = 3;
        s.client.cmapEncoding = static_cast<std::uint16_t>(encoding);
        s.data = FontDataRecord{bytes, size};
        s.unitsPerEm = kTrueTypeUnitsPerEm;
        s.trueTypeLoaded = 1;
        // Encoding 0 (symbol fonts) takes the codes as they come; others go through the code page.
        s.encodingKind = encoding == 0 ? 3 : encoding >= 2 ? 2 : 1;
    } else {
        ErrorPrint(kOutlineMsgNoKind, "\nThe font is of no outline kind.\n");
        return OpenFail(opened);
    }
    // The em size and the chosen character map are set on the client before the bind, since the
    // bind is what yields the em scale read below.
    s.client.unitsPerEm = s.unitsPerEm;
    s.client.request.size = s.unitsPerEm;
    if (!FontEngineBind(&s.client, &s.data)) {
        OutlineFontError(&s.client, s.client.status);
        ErrorPrint(kOutlineMsgBind, "\nThe outline font could not be bound.\n");
        return OpenFail(opened);
    }
    s.emScale = s.client.emScale;
    s.name = name;
    s.ready = 1;
    if (!noTable) FontTableAppend(name);
    if (opened) StreamClose(opened);
    // The stream serves the opening only. Later glyphs come from the font data held by the list.
    s.client.user = nullptr;
    return 0;
}

// Returns at once when the named font is already current and ready. Otherwise it opens by name
// with noTable set, so reopening adds nothing to the drawing's font table.
int OutlineFontReopen(const char* name, int kind) {
    if (!name) return 0;
    if (S().name == name && S().ready) return 1;
    return OutlineFontOpen(nullptr, 1, name, kind, 0) == 0 ? 1 : 0;
}

// The font objects stay in the list, so opening the same font again may need no file read.
void OutlineFontRelease() {
    State& s = S();
    FontEngineRelease(&s.client);
    s.points.clear();
    // clear() alone keeps the capacity; shrink_to_fit asks for the memory to be given back.
    s.points.shrink_to_fit();
    s.faces.clear();
    s.faces.shrink_to_fit();
    s.ring.clear();
    s.ring.shrink_to_fit();
    s.ready = 0;
}

// ---- Drawing -----------------------------------------------------------------------------------------------

int OutlineTextBind() {
    State& s = S();
    // With no outline font active there is nothing to bind, and 1 lets the text go on.
    if (!OutlineFontActive()) return 1;
    s.pen = Point3();
    if (!FontEngineBind(&s.client, &s.data)) {
        ErrorPrint(kOutlineMsgBindDrawing, "\nThe outline font could not be bound for drawing.\n");
        return 0;
    }
    s.emScale = s.client.emScale;
    return 1;
}

// A failure gives -1 whatever the engine's status was; the status itself goes to OutlineFontError.
// On success the glyph has already gone out, and the pen has moved, through the output callbacks.
int OutlineCodeDraw(unsigned code, int wide) {
    State& s = S();
    if (!s.ready) return -1;
    const unsigned converted = wide ? code : CodeConvert(code);
    const int status = FontEngineGlyph(&s.client, converted);
    if (status != kEngineOk) {
        OutlineFontError(&s.client, status);
        return -1;
    }
    return 0;
}

// Fails without a message, unlike OutlineCodeDraw. The box is not offset by the outline pen.
int OutlineCharExtents(unsigned code) {
    State& s = S();
    if (!s.ready) return -1;
    std::int32_t box[4];
    if (FontEngineGlyphBox(&s.client, CodeConvert(code), box) != kEngineOk) return -1;
    // The box comes shifted left by the output shift; the em scale is per output unit.
    const double k = std::ldexp(s.emScale * kUnitFactor, -s.client.outputShift);
    Point3 lo, hi;
    // With an output shift of 6, a box coordinate of 640 is 640 / 64 = 10 output units, or 10
    // times the em scale in text units.
    const Point3 a(box[0] * k, box[1] * k, 0.0), b(box[2] * k, box[3] * k, 0.0);
    TransformPoint(&lo, &a, &TextDrawPen()->transform, 0);
    TransformPoint(&hi, &b, &TextDrawPen()->transform, 0);
    TextExtentsAdd(&lo, &hi);
    return 0;
}

double OutlineEmScale() {
    return S().emScale;
}

// This is the font's own advance, even where a character-spacing record moved the pen elsewhere.
double OutlineAdvanceX() {
    return S().lastAdvance;
}

// Keeps two pens in step: the text pen takes the point as given, while the outline pen holds it in
// text coordinates, hence the inverse transform.
void OutlinePenSet(const Point3* point) {
    TextPenSet(point);
    Transform34 inverse;
    InvertTransform(&inverse, &TextDrawPen()->transform);
    TransformPoint(&S().pen, point, &inverse, 1);
}

void OutlinePenGet(Point3* point) {
    *point = TextToWorld(S().pen);
}

void OutlineFillModeSet(int mode) {
    S().fillMode = mode;
}
int OutlineFillMode() {
    return S().fillMode;
}

// The pointers are borrowed, so the caller keeps the sinks alive while glyphs may be drawn. Null
// makes SinksEnsure create its own at the next drawn glyph.
void OutlineGlyphSinksSet(GraphicsAttributes* attributes, GraphicsGeometry* geometry) {
    S().attributes = attributes;
    S().geometry = geometry;
}

// ---- Glyph output ------------------------------------------------------------------------------------------

int GlyphOutlineBegin(std::int32_t ax, std::int32_t ay) {
    State& s = S();
    // A collector is still here if the previous glyph never reached GlyphOutlineEnd.
    delete g_collector;
    g_collector = new GlyphCollector(DrawPen()->measure);
    g_collector->context = GlyphContext();
    const double k = s.emScale * kUnitFactor;
    // With an em scale of 0.001, an advance of 600 becomes 0.6 text units.
    g_collector->advance = Point3(ax * k, ay * k, 0.0);
    s.lastAdvance = ax * k;
    return 1;
}

void GlyphContourBegin(std::int32_t x, std::int32_t y) {
    GlyphCollector* c = g_collector;
    if (!c) return;
    if (!c->measure) {
        State& s = S();
        // The sign goes by order alone: the first contour is the outer one and each later contour
        // of the glyph counts as a hole.
        c->contourSign = c->firstContour ? 1 : -1;
        BufferRoomFor(s.faces, c->faceCount);
        c->contourSlot = c->faceCount;
        // Holds the place of the count until GlyphContourEnd writes it through contourSlot.
        s.faces[c->faceCount++] = 0;
        c->contourCount = 0;
    }
    GlyphContourPoint(x, y);
}

void GlyphContourPoint(std::int32_t x, std::int32_t y) {
    State& s = S();
    GlyphCollector* c = g_collector;
    if (!c) return;
    const double k = s.emScale * kUnitFactor;
    // The pen offset is added in text coordinates, before the transform, so it is scaled and
    // turned along with the glyph.
    const Point3 text(x * k + s.pen.x, y * k + s.pen.y, s.pen.z);
    const Point3 world = TextToWorld(text);
    if (c->measure) {
        // The first point has no predecessor, so it is paired with itself. Otherwise the default
        // origin would be drawn into the extents.
        if (c->firstPoint) c->previous = world;
        TextExtentsAdd(&c->previous, &world);
        c->previous = world;
        c->firstPoint = 0;
        return;
    }
    BufferRoomFor(s.points, c->pointCount);
    BufferRoomFor(s.faces, c->faceCount);
    s.points[c->pointCount] = world;
    s.faces[c->faceCount++] = static_cast<std::int32_t>(c->pointCount);
    ++c->pointCount;
    ++c->contourCount;
}

void GlyphContourEnd() {
    GlyphCollector* c = g_collector;
    if (!c) return;
    if (!c->measure) {
        const auto n = static_cast<std::int32_t>(c->contourCount);
        S().faces[c->contourSlot] = c->contourSign > 0 ? n : -n;
    }
    // Cleared after the first contour ends, which makes the following ones holes.
    c->firstContour = 0;
}

int GlyphOutlineEnd() {
    State& s = S();
    GlyphCollector* c = g_collector;
    if (!c) return 1;
    // A glyph without points, such as a space, emits nothing but still moves the pen below.
    if (!c->measure && c->pointCount > 0) {
        BufferRoomFor(s.faces, c->faceCount);
        // The closing 0 ends the face list for the shell and also stops the polyline loop.
        s.faces[c->faceCount++] = 0;
        SinksEnsure();
        GraphicsContext* ctx = c->context;
        if (s.fillMode == kOutlineFillShell) {
            EmissionBegin(ctx);
            ctx->SetFlag();  // shell output
            s.geometry->Shell(static_cast<int>(c->pointCount), s.points.data(), static_cast<int>(c->faceCount),
                              s.faces.data(), nullptr, nullptr, nullptr);
            ctx->ClearFlag();
        } else {
            std::vector<Point3>& ring = s.ring;
            std::size_t f = 0;
            // Steps from count to count: for 4,0,1,2,3,-3,4,5,6,0 the index f goes 0, 5, 9 and
            // stops at the 0. The sign is dropped because holes are drawn as ordinary closed
            // lines.
            while (f < c->faceCount && s.faces[f] != 0) {
                const std::int32_t n = s.faces[f] < 0 ? -s.faces[f] : s.faces[f];
                ring.clear();
                for (std::int32_t i = 0; i < n; ++i) ring.push_back(s.points[s.faces[f + 1 + i]]);
                // Repeats the first point to close the line, so four corners give five points.
                if (n > 0) ring.push_back(ring.front());
                f += 1 + static_cast<std::size_t>(n);
                EmissionBegin(ctx);
                s.geometry->Polyline(static_cast<int>(ring.size()), ring.data());
            }
        }
    }
    // Advance the pen.
    Point3 p = s.pen;
    Point3 advance = c->advance;
    CharSpacingRecord* spacing = CharSpacingRecordCurrent();
    // values[0] is a running glyph index and the pen positions start at values[2]: at index 0 the
    // pen goes to x = values[2] and the font's own x advance is dropped, while y still advances.
    // Past the capacity the normal advance applies, though the index still counts up. Measuring
    // skips this so that it does not use up positions meant for drawing.
    if (spacing && spacing->values && !c->measure) {
        const auto i = static_cast<std::size_t>(spacing->values[0]);
        if (i + 2 < spacing->capacity) {
            p.x = spacing->values[i + 2];
            advance.x = 0.0;
        }
        spacing->values[0] += 1.0;
    }
    const Point3 before = TextToWorld(p);
    p = Point3(p.x + advance.x, p.y + advance.y, p.z + advance.z);
    s.pen = p;
    const Point3 after = TextToWorld(p);
    // Taking in the advance lets a glyph with no outline, such as a space, count towards the
    // measured width.
    if (c->measure >= 2) TextExtentsAdd(&before, &after);
    // The outline pen is in text coordinates, but the shape pen gets the transformed point. This
    // is also how the new position reaches an outline context, whose pen DrawPen returns while it
    // draws.
    DrawPen()->pen = DrawPen()->next = after;
    delete c;
    g_collector = nullptr;
    return 1;
}

// ---- The outline-font context ----------------------------------------------------------------------------

namespace {
class OutlineFontContext final : public FontContext {
public:
    int DrawCode(unsigned code) override { return OutlineCharDraw(this, code); }
    void ExtentsWiden(const Point3& a, const Point3& b) override { TextExtentsAdd(&a, &b); }
};
}  // namespace

// Returns null when memory runs out; otherwise the caller owns the context.
FontContext* OutlineFontContextCreate() {
    return new (std::nothrow) OutlineFontContext();
}

int OutlineCharDraw(FontContext* ctx, unsigned code) {
    if (!ctx || !OutlineFontActive()) return 0;
    State& s = S();
    ShapePen* saved = g_drawPen;
    // Redirects DrawPen, so the glyph callbacks use this context's transform, measure mode and pen
    // until it is put back below.
    g_drawPen = &ctx->pen;
    Transform34 inverse;
    InvertTransform(&inverse, &ctx->pen.transform);
    const Point3 savedPen = s.pen;
    TransformPoint(&s.pen, &ctx->pen.pen, &inverse, 1);
    // The code goes to the engine as it is, without CodeConvert.
    const int status = FontEngineGlyph(&s.client, code);
    // The shared pen is restored before the status is checked, so a failed glyph leaves it
    // unchanged too. The advance is not lost, since GlyphOutlineEnd has written it to the
    // context's pen.
    s.pen = savedPen;
    g_drawPen = saved;
    if (status != kEngineOk) {
        OutlineFontError(&s.client, status);
        return 0;
    }
    return 1;
}

const FontEngineOutput* OutlineOutputTable() {
    return &kOutput;
}

// ---- Font data and streams -----------------------------------------------------------------------------

int OutlineStreamByte(FontEngine* client, std::uint8_t* byte) {
    // user is null outside an open, so a read then reports the end instead of touching a closed
    // file.
    PagedFile* stream = client ? static_cast<PagedFile*>(client->user) : nullptr;
    if (!stream) return 0;
    return StreamRead(byte, 1, 1, stream) == 1 ? 1 : 0;
}

int OutlineErrorItem(int code) {
    switch (code) {
        case 1: return 13;
        case 3: return 14;
        case 4: return 15;
        case 7: return 17;
        case 9: return 19;
        default: break;
    }
    // Maps 4002 to item 23, 4010 to 31, 4052 to 73 and 4056 to 77. The gaps, 4004 to 4009 and
    // 4053, have no message and give 0.
    if (code == 4002 || code == 4003 || (code >= 4010 && code <= 4052) || (code >= 4054 && code <= 4056))
        return code - 3979;
    return 0;
}

void OutlineFontError(FontEngine*, int code) {
    const int item = OutlineErrorItem(code);
    // Codes without a message item are dropped silently, so callers need their own message or
    // return value to show the failure.
    if (item == 0) return;
    ConsolePrint(MsgTextOr(kOutlineMessageGroup, item, "\nOutline font error %d.\n"), code);
}

}  // namespace drafter
