// The outline-font engine: one client record (FontEngine) fronting the engines that turn a character of the
// current outline font into a glyph outline and feed it, contour by contour, to the output operations of
// display/fonts/outline_fonts (through the output table below).
//
//   engine 1  fonts in the TrueType format (display/fonts/outline_engine_truetype.cpp, on FreeType)
//   engine 2  Type 1 fonts read by display/fonts/type1_reader (charstrings)
//   engine 3  not built: selecting it is error 5000
//
// Every engine implements OutlineEngine and registers itself with FontEngineRegister. No engine call throws
// or jumps: an error found deep inside travels back as a status code, which the caller hands to
// OutlineFontError.
//
// Output coordinates are integers in device units: the engine sets FontEngine::emScale at bind so that a
// device value times emScale is in text units (1.0 = the em). Points are clamped into the glyph box passed
// to the begin operation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/fonts/fixed_point.h"

namespace drafter {

struct Type1FontRecord;  // display/fonts/type1_reader.h
struct FontEngine;

// ---- Codes --------------------------------------------------------------------------------------------

constexpr int kEngineTrueType = 1;
constexpr int kEngineType1 = 2;
constexpr int kEngineThird = 3;

// Engine inner codes (code-map kinds).
constexpr int kInnerCodeTrueType = 3;
constexpr int kInnerCodeType1 = 6;
constexpr int kInnerCodeThird = 2;

// Request flag bits.
constexpr std::uint32_t kRequestReservedBits = 0x7;     // must be 0 (error 8)
constexpr std::uint32_t kRequestCubic = 0x8;            // curves go to the curve operation as cubics
constexpr std::uint32_t kRequestHinted = 0x10;          // hinted outline
constexpr std::uint32_t kRequestRefusedBits = 0xF000;   // refused by the request check (error 5)
constexpr std::uint32_t kRequestThirdRefused = 0xFF00;  // engine 3 refuses these (error 11)

// Engine statuses (0 = success).
constexpr int kEngineOk = 0;
constexpr int kEngineErrPrecision = 3;
constexpr int kEngineErrRefused = 5;
constexpr int kEngineErrRequestBits = 8;
constexpr int kEngineErrThirdRequest = 11;
constexpr int kEngineErrDamaged = 4001;          // Type 1: generic damaged font
constexpr int kEngineErrEncodingCode = 4010;     // an Encoding code outside 0..255
constexpr int kEngineErrStreamEnd = 4033;        // a length past the stream's end
constexpr int kEngineErrCharStringsCount = 4040; // a count above 65535
constexpr int kEngineErrSubrsCount = 4041;       // a count above 65535
constexpr int kEngineErrLengthPastEnd = 4042;    // a length past the stream's end
constexpr int kEngineErrSubrsIndex = 4043;       // a Subrs index outside 0..count - 1
constexpr int kEngineErrCloseFile = 4046;        // closefile before CharStrings
constexpr int kEngineErrFontMatrix = 4047;       // FontMatrix not exactly 6 numbers
constexpr int kEngineErrNoCharString = 4053;     // a name not in the CharStrings
constexpr int kEngineErrFirstByte = 4054;        // neither 0x80 nor '%'
constexpr int kEngineErrMemory = 4096;
constexpr int kEngineErrNoArea0 = 4097;
constexpr int kEngineErrNoClient = 4098;
constexpr int kEngineErrNoArea1 = 4100;
constexpr int kEngineErrSequence = 4101;         // a call whose earlier steps were not reached; other failures
constexpr int kEngineErrNoOutput = 4105;
constexpr int kEngineErrGlyphIndex = 4106;       // an index beyond the glyph count
constexpr int kEngineErrGlyphZero = 4107;        // glyph index 0 (the missing glyph)
constexpr int kEngineErrInterpreter = 4354;
constexpr int kEngineErrUnknownKind = 5000;
constexpr int kEngineErrHeadMagic = 5125;        // the font header's magic is not 0x5F0F3CF5
constexpr int kEngineErrNoCmapPair = 5126;       // no subtable for the platform and encoding
constexpr int kEngineErrComposite = 5127;        // a negative contour count other than -1
constexpr int kEngineErrNoCmap = 5129;           // no character-map table
constexpr int kEngineErrCmapFormat = 5130;       // a subtable format other than 0, 2, 4, 6

// Units per em of the engines.
constexpr int kType1UnitsPerEm = 1000;
constexpr int kTrueTypeUnitsPerEm = 2048;

constexpr std::uint32_t kTrueTypeHeadMagic = 0x5F0F3CF5;

// The three memory areas of engine 1 (base sizes).
constexpr std::size_t kEngineArea0Size = 564;
constexpr std::size_t kEngineArea1Size = 1224;
constexpr std::size_t kEngineArea2Size = 2056;

// Code word meaning "the value is already a glyph index".
constexpr std::uint32_t kCodeIsGlyphIndex = 0xFFFF;

// ---- Records ------------------------------------------------------------------------------------------

// The request of the current glyph: flags, the size (pixels per em; size2 when size is 0) and the 3 x 2
// transform (x' = a x + c y + tx, y' = b x + d y + ty) applied to the glyph at that size: device pixels =
// size x (a x + c y, b x + d y) for em coordinates x, y, plus (tx, ty) pixels. The identity leaves the em at
// size pixels, upright.
struct FontEngineRequest {
    std::uint32_t flags = 0;
    double size = 0.0;
    double size2 = 0.0;
    double transform[6] = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
};

// The font data an engine draws from: the Type 1 record or the TrueType-form file's bytes.
struct FontDataRecord {
    const void* data = nullptr;
    std::size_t size = 0;
};

// The output operations table (9 entries, in this order). Coordinates are device units.
struct FontEngineOutput {
    int (*requestCheck)(FontEngine* client, const FontEngineRequest* request);
    // Advance (ax, ay) and box {x min, x max, y min, y max}; 0 refuses the glyph.
    int (*beginGlyph)(FontEngine* client, std::int32_t ax, std::int32_t ay, const std::int16_t box[4]);
    void (*unused1)(FontEngine* client);
    void (*contourBegin)(FontEngine* client, std::int32_t x, std::int32_t y);
    // A cubic from the current point: two control points and the end point (x, y pairs).
    void (*curve)(FontEngine* client, const std::int32_t points[6]);
    void (*lineTo)(FontEngine* client, std::int32_t x, std::int32_t y);
    void (*contourEnd)(FontEngine* client);
    void (*unused2)(FontEngine* client);
    // 0 asks the walk to start again from the first contour.
    int (*endGlyph)(FontEngine* client);
};

// One engine. Every entry returns an engine status (0 = success).
class OutlineEngine {
public:
    virtual ~OutlineEngine() = default;
    // Set-up when the engine is selected.
    virtual int Select(FontEngine* client) = 0;
    // Binds the font data and installs the request's transform; sets client->emScale.
    virtual int Bind(FontEngine* client) = 0;
    // Draws one glyph: by glyph index when byIndex is set, else by the (already mapped) code.
    virtual int Glyph(FontEngine* client, std::uint32_t code, int byIndex) = 0;
    // Releases what the engine holds for the bound font.
    virtual void Release(FontEngine* client) = 0;
    // EncodingIsCustom's answer for a Type 1 record (engines other than 2: 2).
    virtual int EncodingKind(FontEngine*, const Type1FontRecord*) { return 2; }
};

struct FontEngine {
    std::int16_t kind = 0;
    std::int16_t mode = 0;
    std::int16_t innerCode = 0;
    std::uint8_t mapCodes = 0;
    FontDataRecord font;
    int unitsPerEm = 0;
    FontEngineRequest request;
    // Precision (FontEnginePrecision): the output's fractional bits (device units of 1 / 2^fractionBits of a
    // pixel), the shift from 16.16 to the output (16 - fractionBits), the rounding value of that shift, one
    // device pixel in output units (flattening stops below half of it), the whole-pixel mask and the
    // fractional bits the scaled coordinates can carry.
    std::int16_t fractionBits = 0;
    std::int16_t outputShift = 0;
    std::int32_t rounding = 0;
    std::int32_t flatness = 0;
    std::int32_t mask = 0;
    std::int16_t scaleBits = 0;
    // The glyph box kept at the begin operation: x min, x max, y min, y max.
    std::int16_t glyphBox[4] = {0, 0, 0, 0};
    const FontEngineOutput* output = nullptr;
    // Engine 1: the character-map choice.
    std::uint16_t cmapPlatform = 3;
    std::uint16_t cmapEncoding = 1;
    // Text units per device unit, set at bind.
    double emScale = 0.0;
    // Whether the bound font is usable.
    int bound = 0;
    // The selected engine (owned by its registry entry, not by the client).
    OutlineEngine* engine = nullptr;
    // The last status of an engine call.
    int status = 0;
    // Client data of the caller (the stream of display/fonts/outline_fonts).
    void* user = nullptr;
    // The glyph name the code of the current glyph maps to, for engines whose inner code is the glyph name
    // (empty: the code has none).
    char glyphName[33] = {};
};

// ---- Operations ---------------------------------------------------------------------------------------

// Registers the engine of a kind (1 or 2); the engine lives for the program's run.
void FontEngineRegister(int kind, OutlineEngine* engine);

// Sets kind and mode and initialises the engine; another kind (or one not built) is 5000.
int FontEngineSelect(FontEngine* client, int mode, int kind);
// Binds the font data → nonzero on success.
int FontEngineBind(FontEngine* client, const FontDataRecord* font);
// Draws one glyph → status. With the map-codes flag set, or in modes 0 and 1, the code is first converted
// from the kind the mode names into the engine's inner code through the code conversion table
// (display/fonts/code_convert.h): engine 2's glyph name goes to client->glyphName.
int FontEngineGlyph(FontEngine* client, std::uint32_t code);
// As FontEngineGlyph with box collectors: box = {x min, y min, x max, y max} shifted left by the output
// shift, zero when no point came.
int FontEngineGlyphBox(FontEngine* client, std::uint32_t code, std::int32_t box[4]);
// Releases the bound font.
void FontEngineRelease(FontEngine* client);
// 0 standard encoding, 1 a custom encoding with a real glyph name, 2 all placeholders (or not engine 2).
int EncodingIsCustom(FontEngine* client, const Type1FontRecord* record);

// The request check every engine runs: bits 0-2 → 8, bits 12-15 → 5.
int FontEngineRequestCheck(const FontEngineRequest* request);

// The precision selection at transformation time: unitsPerEm = t, matrix = the request's 2 x 2 terms times
// its size (pixels per em) and its translation, box = the font's box in font units {x min, y min, x max,
// y max}. Sets fractionBits, outputShift, rounding, flatness, mask and scaleBits → 0, or
// kEngineErrPrecision when no precision fits.
int FontEnginePrecision(FontEngine* client, int unitsPerEm, const double matrix[6], const double box[4]);

// The request's device matrix: size (or size2) times its 2 x 2 terms, then its translation.
void FontEngineDeviceMatrix(const FontEngineRequest* request, double matrix[6]);

// Clamps a point into the glyph box kept at the begin operation.
void FontEngineClamp(const FontEngine* client, std::int32_t* x, std::int32_t* y);

// ---- Shared walks ---------------------------------------------------------------------------------------

// One contour point of a quadratic outline: device coordinates and the on-curve flag.
struct QuadPoint {
    std::int32_t x;
    std::int32_t y;
    int onCurve;
};

// Walks quadratic contours (ends[i] = index of contour i's last point) into the client's output
// operations: one-point contours are skipped; an off-curve start moves to the end of its curve; midpoints
// between off-curve points; curves flattened (QuadraticFlatten) or raised to cubics with request bit 3.
// Returns the end operation's answer.
int TrueTypeContourStep(FontEngine* client, const QuadPoint* points, const std::int16_t* ends, int contours);

// Flattens the quadratic p0, c, p2 into lines to the client's line operation (the start p0 is current).
void QuadraticFlatten(FontEngine* client, std::int32_t x0, std::int32_t y0, std::int32_t cx, std::int32_t cy,
                      std::int32_t x2, std::int32_t y2);

// Flattens the cubic p0, c1, c2, p3 (x, y pairs, device units; p0 current) by CubicFlattenFixed
// (display/fonts/outline_engine_type1.h, with 24 fraction bits) into lines to the client's line operation: each
// piece's midpoint rounded to the nearest unit, then p3.
void CubicFlatten(FontEngine* client, const std::int32_t p[8]);

}  // namespace drafter
