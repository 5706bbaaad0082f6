// The Type 1 font reader: reads a font in the published Type 1 format, in either layout (binary segments
// starting with byte 0x80, or text starting with '%'), into a Type1FontRecord. The public dictionary is read
// in the clear; the private part is eexec-decrypted (hexadecimal or binary). CharStrings and Subrs are kept as
// the still charstring-encrypted bytes read from the file; the Type 1 engine (outline_engine_type1.h)
// interprets them.
//
// Usage:
//     Type1FontRecord* font = nullptr; int error = 0;
//     if (Type1FontReadStream(stream, &font, &error)) { ...; Type1FontFree(font); }
//     else the error is one of the kType1Error codes below (the partly built record is already freed).
// Type1FontWrite writes a font of ours (tests and fuzz seeds), optionally damaged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drafter {

struct PagedFile;

// ---- Constants --------------------------------------------------------------------------------------------

constexpr int kType1TokenMax = 100;       // characters of a token, a font name, the information string
constexpr int kType1GlyphNameMax = 32;    // characters of a glyph name
constexpr int kType1SlashNameMax = 10;    // characters of the "/" token inside an Encoding array
constexpr int kType1ArrayMax = 32;        // numbers of a private number array (ours)
constexpr int kType1CountMax = 65535;     // CharStrings and Subrs counts
constexpr std::uint16_t kEexecKey = 55665;
constexpr std::uint16_t kCharStringKey = 4330;
constexpr std::uint16_t kType1Multiplier = 52845;
constexpr std::uint16_t kType1Increment = 22719;
// The key after one cipher byte: (cipher + key) * 52845 + 22719, modulo 65536. The sum times the
// multiplier reaches 3.5e9, past what an int holds, so the arithmetic is done unsigned in 32 bits.
constexpr std::uint16_t Type1KeyNext(std::uint8_t cipher, std::uint16_t key) {
    return static_cast<std::uint16_t>((std::uint32_t{cipher} + key) * kType1Multiplier + kType1Increment);
}
// The default FontBBox and the tolerance under which a read box is replaced by it (ours).
constexpr double kType1DefaultBox[4] = {0.0, -250.0, 1000.0, 1000.0};
constexpr double kType1BoxTolerance = 1e-6;
// The blue values' defaults when a font leaves them out.
constexpr double kType1DefaultBlueScale = 0.039625;
constexpr std::int32_t kType1DefaultBlueShift = 7;
constexpr std::int32_t kType1DefaultBlueFuzz = 1;

// The reader's error codes (printed through the outline-font message table).
enum : int {
    kType1ErrMemory = 4000,
    kType1ErrCharStringMemory = 4002,
    kType1ErrSubrsMemory = 4003,
    kType1ErrEncodingSlash = 4004,
    kType1ErrCharStringsEnd = 4005,
    kType1ErrBlueFuzz = 4006,
    kType1ErrBlueScale = 4007,
    kType1ErrBlueShift = 4008,
    kType1ErrBlueValues = 4009,
    kType1ErrEncodingCode = 4010,
    kType1ErrFamilyBlues = 4011,
    kType1ErrFamilyOtherBlues = 4012,
    kType1ErrBox1 = 4013,  // .. 4016 for the box's numbers 1..4
    kType1ErrMatrix = 4017,
    kType1ErrFontNameToken = 4018,
    kType1ErrFontName = 4019,
    kType1ErrForceBold = 4020,
    kType1ErrInfo = 4021,
    kType1ErrLanguageGroup = 4022,
    kType1ErrOtherBlues = 4023,
    kType1ErrSubrRead = 4024,
    kType1ErrCharStringRead = 4025,
    kType1ErrStdHW = 4026,
    kType1ErrStdVW = 4027,
    kType1ErrStemSnapH = 4028,
    kType1ErrStemSnapV = 4029,
    kType1ErrSubrLength = 4030,
    kType1ErrEexecShort = 4031,
    kType1ErrGlyphName = 4032,
    kType1ErrCharStringShort = 4033,
    kType1ErrCharStringLength = 4034,
    kType1ErrSubrsEnd = 4035,
    kType1ErrEncodingEnd = 4036,
    kType1ErrEexec = 4037,
    kType1ErrLenIV = 4038,
    kType1ErrKey = 4039,
    kType1ErrCharStringCount = 4040,
    kType1ErrSubrCount = 4041,
    kType1ErrSubrShort = 4042,
    kType1ErrSubrIndex = 4043,
    kType1ErrEncoding = 4044,
    kType1ErrBoxBracket = 4045,
    kType1ErrEnd = 4046,
    kType1ErrMatrixCount = 4047,
    kType1ErrCharStringBad = 4049,  // ours: a charstring the engine cannot interpret
    kType1ErrEncodingMemory = 4051,
    kType1ErrEncodingName = 4052,
    kType1ErrNoGlyph = 4053,
    kType1ErrLayout = 4054,
};

// ---- The record ---------------------------------------------------------------------------------------------

struct Type1Subr {
    std::uint8_t* data;
    std::uint32_t length;
};
struct Type1CharString {
    char* name;
    std::uint8_t* data;
    std::uint32_t length;
};

struct Type1Private {
    std::int32_t uniqueId;
    double* blueValues;
    double* otherBlues;
    double* familyBlues;
    double* familyOtherBlues;
    double blueScale;
    std::int32_t blueShift;
    std::int32_t blueFuzz;
    double stdHW;
    double stdVW;
    double* stemSnapH;
    double* stemSnapV;
    std::int32_t forceBold;
    std::int32_t languageGroup;
    std::uint16_t blueValuesCount, otherBluesCount, familyBluesCount, familyOtherBluesCount;
    std::uint16_t stemSnapHCount, stemSnapVCount;
};

// The marker stored as the encoding for the standard encoding.
extern const char* const* const kType1StandardEncodingMark;

struct Type1FontRecord {
    double fontMatrix[6];
    char info[kType1TokenMax + 1];
    char fontName[kType1TokenMax + 1];
    double fontBBox[4];
    const char** encoding;  // 256 names (null: none given), or kType1StandardEncodingMark
    std::uint16_t subrCount;
    Type1Subr* subrs;
    std::uint16_t charStringCount;
    Type1CharString* charStrings;
    std::uint16_t lenIV;
    Type1Private priv;
};

// The placeholder glyph name of an encoding entry without a glyph.
constexpr const char kType1NotDef[] = ".notdef";

// ---- Operations -------------------------------------------------------------------------------------------

// Next byte (0..255) of a source, or -1 at its end.
using Type1ByteSource = int (*)(void* context);

// Reads a font from the source → 1 with *out set, or 0 with *error set and nothing left allocated.
int Type1FontParse(Type1ByteSource source, void* context, Type1FontRecord** out, int* error);
// The same over a stream (one byte at a time) and over bytes in memory.
int Type1FontReadStream(PagedFile* stream, Type1FontRecord** out, int* error);
int Type1FontReadBytes(const std::uint8_t* bytes, std::size_t size, Type1FontRecord** out, int* error);
// Frees the record and everything it holds (null is ignored).
void Type1FontFree(Type1FontRecord* font);

// The CharStrings entry of exactly this name, or null with *error = kType1ErrNoGlyph.
const Type1CharString* CharStringFind(const Type1FontRecord* font, const char* name, int* error);
// The data of Subrs entry n, or null.
const Type1Subr* Type1SubrGet(const Type1FontRecord* font, int n);
// The encoding's name for a code (the standard encoding's when the font uses it), or null.
const char* Type1EncodingName(const Type1FontRecord* font, int code);
// The standard encoding's name of a code 0..255 (".notdef" for unused codes).
const char* Type1StandardName(int code);
// 0: standard encoding; 1: a custom encoding naming some real glyph; 2: all placeholders (or none).
int Type1EncodingKind(const Type1FontRecord* font);

// ---- Our writer (tests and fuzz seeds) --------------------------------------------------------------------

struct Type1FontSpec {
    std::string fontName = "DrafterTest";
    std::string info = "Drafter Test";
    std::vector<double> matrix{0.001, 0, 0, 0.001, 0, 0};
    double box[4] = {0, -200, 800, 900};
    // Empty: StandardEncoding; else pairs of code and glyph name.
    std::vector<std::pair<int, std::string>> encoding;
    std::vector<std::vector<std::uint8_t>> subrs;  // plain charstrings
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> glyphs;  // plain charstrings
    std::vector<double> blueValues{-15, 0, 700, 715};
    std::vector<double> otherBlues;  // empty: none written
    std::vector<double> familyBlues;  // empty: none written
    double blueScale = 0.039625;
    int blueShift = 7;
    int blueFuzz = 1;
    int lenIV = 4;
    bool binaryLayout = false;  // segments (0x80) instead of text with a hexadecimal private part
    // Damage, for the tests of bad files.
    bool twoPrivate = false;          // a second Private with other values
    bool earlyClosefile = false;      // closefile before the CharStrings, then nothing
    bool shortCharString = false;     // the last charstring declares one byte more than it holds
    bool badFirstByte = false;        // the file starts with neither 0x80 nor '%'
};

// Writes the font → its bytes.
std::vector<std::uint8_t> Type1FontWrite(const Type1FontSpec& spec);
// Charstring encoding helpers for the writer's users: a number, an operator (escape operators as 12, n).
void Type1CharStringNumber(std::vector<std::uint8_t>& out, int value);
void Type1CharStringOp(std::vector<std::uint8_t>& out, int op);
void Type1CharStringEscape(std::vector<std::uint8_t>& out, int op);

}  // namespace drafter
