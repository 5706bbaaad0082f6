// Outline-font management and glyph output.
//
// Text styles may name outline fonts: Type 1 fonts (display/fonts/type1_reader) and fonts in the TrueType format
// (used in place from the file's bytes). OutlineFontOpen opens one (the font-file loader hands it kinds 32
// and 64), keeps it in a most-recently-used list, binds it to the font engine (display/fonts/outline_engine) and
// makes it current; text drawing (display/fonts/text_draw) then draws and measures through OutlineCodeDraw and
// OutlineCharExtents. The engine's outline comes back through the Glyph* output operations and leaves as one
// filled Shell with holes (fill mode 1) or as closed Polylines, on the world graphics context, or widens the
// text extents when measuring.
//
// Failures print (655, n) and leave the ready flag clear, so that text falls back to the shape path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "display/fonts/outline_engine.h"
#include "display/fonts/outline_engine_truetype.h"
#include "geometry/point_vector.h"

namespace drafter {

struct PagedFile;
class GraphicsAttributes;
class GraphicsGeometry;

constexpr int kOutlineMessageGroup = 655;

// Outline kinds (the loader decides them from the file's first bytes).
constexpr int kOutlineKindType1 = 32;
constexpr int kOutlineKindTrueType = 64;
constexpr int kOutlineKindThird = 128;

// Engine modes chosen at open.
constexpr int kEngineModeCode = 3;
constexpr int kEngineModeIndex = 7;

// Open messages: memory (655,4), short read (655,5), Type 1 read (655,6), no platform-3 map (655,7), no
// kind (655,8), bind (655,9), bind while drawing (655,12), the TrueType-form read failed (655,80).
constexpr int kOutlineMsgNoMemory = 4;
constexpr int kOutlineMsgShortRead = 5;
constexpr int kOutlineMsgType1Read = 6;
constexpr int kOutlineMsgNoMap = 7;
constexpr int kOutlineMsgNoKind = 8;
constexpr int kOutlineMsgBind = 9;
constexpr int kOutlineMsgBindDrawing = 12;
constexpr int kOutlineMsgReadFailed = 80;

// The code page whose encoding choice differs.
constexpr int kOutlineWideCodePage = 15720;

// Fill modes: 1 = one filled shell with holes, else closed polylines per contour.
constexpr int kOutlineFillShell = 1;

// The configured length of the list: entries from here on lose their font objects.
constexpr int kOutlineFontListKeep = 8;

// ---- Management ---------------------------------------------------------------------------------------

// Opens the named font of the kind (stream null: the list, else the file by name) → 0 or -1.
int OutlineFontOpen(PagedFile* stream, int noTable, const char* name, int kind, int flags);
// Opens the record's font again when its name differs from the current one → nonzero on success.
int OutlineFontReopen(const char* name, int kind);
// The current kind is an outline kind and the ready flag is set.
int OutlineFontActive();
int IsOutlineKind(int kind);
void OutlineFontReadyClear();
// Engine release, frees the buffers, clears the ready flag.
void OutlineFontRelease();
// Clears the recently-used list (frees every font object).
void OutlineFontListClear();
// The font loader sets the current font's kind (an outline kind only while an outline font is current).
void OutlineFontKindSet(int kind);

// The Type 1 reader (each open installs engine 2's): read → 1 with the record and its size, or 0 after
// its message; free releases a record.
struct OutlineType1Reader {
    int (*read)(FontEngine* client, void** record, std::size_t* size) = nullptr;
    void (*free)(void* record) = nullptr;
};
OutlineType1Reader OutlineType1ReaderSet(const OutlineType1Reader& reader);

// The list: find → the held font object (moved to the front) or null; add takes ownership of object.
const void* OutlineFontListFind(const char* name);
void OutlineFontListAdd(const char* name, void* object, std::size_t size, int kind);
// For tests: the names in list order and whether each still holds its object.
int OutlineFontListCount();
const char* OutlineFontListName(int i);
int OutlineFontListHeld(int i);

// ---- Drawing ------------------------------------------------------------------------------------------

// What TextDrawWithFont (display/fonts/text_draw) runs first with an outline font active: the outline pen to the
// origin and the font bound again → 1, or 0 after (655,12) (no text is started).
int OutlineTextBind();
// Draws one code (wide: unchanged, else through the encoding kind) → 0 or the engine status.
int OutlineCodeDraw(unsigned code, int wide);
// Widens the text extents by the code's box → 0 or -1.
int OutlineCharExtents(unsigned code);
double OutlineEmScale();
// The x advance of the last glyph, text units.
double OutlineAdvanceX();
void OutlinePenSet(const Point3* point);
void OutlinePenGet(Point3* point);
// 1 = glyphs as one filled shell, else closed polylines.
void OutlineFillModeSet(int mode);
int OutlineFillMode();
// The sinks the glyph output uses (null: the screen forms, made once).
void OutlineGlyphSinksSet(GraphicsAttributes* attributes, GraphicsGeometry* geometry);

// The outline-font context (a FontContext whose characters are the current outline font's glyphs, drawn
// with the context's own pen; measuring widens the text extents) and its DrawCode → 1 drawn, 0 failed.
class FontContext;
FontContext* OutlineFontContextCreate();
int OutlineCharDraw(FontContext* ctx, unsigned code);

// ---- Engine output operations -------------------------------------------------------------------------

int GlyphOutlineBegin(std::int32_t ax, std::int32_t ay);
void GlyphContourBegin(std::int32_t x, std::int32_t y);
void GlyphContourPoint(std::int32_t x, std::int32_t y);
void GlyphContourEnd();
int GlyphOutlineEnd();
// The output table over these operations.
const FontEngineOutput* OutlineOutputTable();

// ---- Font data and streams ----------------------------------------------------------------------------

// In-place access to the font bytes: FontDataAccess (outline_engine_truetype.h).

// The next byte of the client's stream → 1, or 0 at the end.
int OutlineStreamByte(FontEngine* client, std::uint8_t* byte);

// Prints the code's (655, n) message, if it has one.
void OutlineFontError(FontEngine* client, int code);
// The message item of an engine code, 0 for none.
int OutlineErrorItem(int code);

// The module's engine client.
FontEngine* OutlineEngineClient();

}  // namespace drafter
