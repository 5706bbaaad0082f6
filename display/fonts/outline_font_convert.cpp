// OutlineFontConvert: a Type 1 font read from a stream becomes a shape font. Each glyph of the font's
// encoding is drawn by the Type 1 engine (unhinted), scaled into shape units, its curves flattened, and
// written as shape codes under the code of the current code page whose character it is (the code conversion
// table names the glyph; a font with an encoding of its own keeps its codes): a pen-up displacement to each contour's start, then pen down and one
// displacement list (code 9) around the contour; last, a pen-up move to the advance. The parameters come
// from message (477, 1): shape units per em, above- and below-baseline sizes, and the curve flatness in
// tenths of a shape unit.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "display/fonts/code_convert.h"
#include "display/fonts/outline_engine_type1.h"
#include "display/fonts/outline_font_convert.h"
#include "display/fonts/outline_fonts.h"
#include "display/fonts/shape_codes.h"
#include "display/fonts/shape_compile.h"
#include "display/fonts/shape_font_file.h"
#include "display/fonts/type1_reader.h"
#include "foundation/code_page.h"
#include "foundation/format.h"
#include "foundation/message_file.h"

namespace drafter {

namespace {

constexpr int kConvertMessageGroup = 477;
constexpr int kConvertParameterItem = 1;
constexpr int kConvertParameterCount = 4;
// The defaults when the message file gives none.
constexpr double kDefaultParameters[kConvertParameterCount] = {128, 96, 32, 5};
constexpr int kFlatnessTries = 4;  // a glyph over the code-byte limit is tried with a doubled flatness

struct Parameters {
    double unitsPerEm;
    int above;
    int below;
    double flatness;  // shape units
};

Parameters ParametersRead() {
    double values[kConvertParameterCount];
    for (int i = 0; i < kConvertParameterCount; ++i) values[i] = kDefaultParameters[i];
    // Only asked of an open message table that has the entry (a closed one is an error to ask).
    if (MsgTextOr(kConvertMessageGroup, kConvertParameterItem, nullptr)) {
        char* tokens[kConvertParameterCount] = {};
        if (MsgTableTokens(kConvertMessageGroup, kConvertParameterItem, tokens, sizeof(char*), kConvertParameterCount) >=
            0) {
            for (int i = 0; i < kConvertParameterCount; ++i) {
                if (!tokens[i]) continue;
                char* end = nullptr;
                const double v = std::strtod(tokens[i], &end);
                if (end != tokens[i] && std::isfinite(v) && v > 0 && v < 256) values[i] = v;
            }
        }
    }
    return {values[0], static_cast<int>(values[1]), static_cast<int>(values[2]), values[3] / 10.0};
}

// Builds the shape codes of one glyph from the engine's outline.
class ShapeCodeSink : public Type1PathSink {
public:
    ShapeCodeSink(double scale, double flatness) : scale_(scale), flatness_(flatness) {}

    void MoveTo(double x, double y) override {
        EndList();
        // Pen up and a displacement to the contour's start.
        codes_.push_back(kShapeCodePenUp);
        Displace(Round(x), Round(y), false);
        startX_ = Round(x);
        startY_ = Round(y);
        fx_ = x * scale_;
        fy_ = y * scale_;
        codes_.push_back(kShapeCodePenDown);
        codes_.push_back(kShapeCodeDisplacementList);
        inList_ = true;
    }
    void LineTo(double x, double y) override {
        fx_ = x * scale_;
        fy_ = y * scale_;
        Displace(Round(x), Round(y), true);
    }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
        // In 16.16 shape units scaled so that one unit of the flattening is the flatness.
        const double unit = 65536.0 / flatness_;
        const std::int32_t p[8] = {
            Fixed(fx_ * unit), Fixed(fy_ * unit), Fixed(x1 * scale_ * unit), Fixed(y1 * scale_ * unit),
            Fixed(x2 * scale_ * unit), Fixed(y2 * scale_ * unit), Fixed(x3 * scale_ * unit), Fixed(y3 * scale_ * unit)};
        Type1CubicFlatten(p, &ShapeCodeSink::FlatLine, this);
        fx_ = x3 * scale_;
        fy_ = y3 * scale_;
    }
    void ClosePath() override {
        if (!inList_) return;
        Displace(startX_, startY_, true);
        EndList();
    }
    // Ends the glyph: pen up, to the advance, end byte.
    std::vector<std::uint8_t> Finish(double advance) {
        EndList();
        codes_.push_back(kShapeCodePenUp);
        Displace(Round(advance), 0, false);
        codes_.push_back(kShapeCodeEnd);
        return codes_;
    }

private:
    static void FlatLine(std::int32_t x, std::int32_t y, void* context) {
        auto* self = static_cast<ShapeCodeSink*>(context);
        const double unit = 65536.0 / self->flatness_;
        self->Displace(static_cast<int>(std::lround(x / unit)), static_cast<int>(std::lround(y / unit)), true);
    }
    static std::int32_t Fixed(double v) {
        if (v > 2147483647.0) return 2147483647;
        if (v < -2147483647.0) return -2147483647;
        return static_cast<std::int32_t>(std::lround(v));
    }
    int Round(double fontUnits) const { return static_cast<int>(std::lround(fontUnits * scale_)); }

    // Moves the pen to (x, y): list pairs while in a list, else displacements (code 8), each step within a
    // byte; a (0, 0) step is never written (it would end a list).
    void Displace(int x, int y, bool list) {
        int dx = x - penX_, dy = y - penY_;
        while (dx || dy) {
            const int sx = dx > 127 ? 127 : dx < -127 ? -127 : dx;
            const int sy = dy > 127 ? 127 : dy < -127 ? -127 : dy;
            if (!(list && inList_)) codes_.push_back(kShapeCodeDisplacement);
            codes_.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(sx)));
            codes_.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(sy)));
            dx -= sx;
            dy -= sy;
        }
        penX_ = x;
        penY_ = y;
    }
    void EndList() {
        if (!inList_) return;
        codes_.push_back(0);
        codes_.push_back(0);
        inList_ = false;
    }

    double scale_, flatness_;
    std::vector<std::uint8_t> codes_;
    int penX_ = 0, penY_ = 0;
    int startX_ = 0, startY_ = 0;
    double fx_ = 0, fy_ = 0;  // the current point in shape units (unrounded)
    bool inList_ = false;
};

// The glyph name of a code: the font's own encoding when it has one; else the name the code conversion table
// gives the current code page's character (the code itself without a code page), or null.
const char* GlyphNameOf(const Type1FontRecord* font, bool ownEncoding, int code, CodeValue* value) {
    if (ownEncoding) return Type1EncodingName(font, code);
    const CodePageRecord* record = CodePageCurrentRecord();
    value->code = record ? CharToUnicode(static_cast<unsigned>(code), record) : static_cast<unsigned>(code);
    return CodeConvert(kCodeKindUnicode, kCodeKindName, value) ? value->name : nullptr;
}

// Converted big fonts held in memory by name.
std::map<std::string, std::vector<std::uint8_t>>& Held() {
    static std::map<std::string, std::vector<std::uint8_t>> held;
    return held;
}

void PrintFailure(const char* name, int code) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer,
                  MsgTextOr(kShapeCompileMessageGroup, 21, "\nOutline font %s could not be converted: error %d.\n"),
                  name ? name : "", code);
    ConsolePrint("%s", buffer);
}

}  // namespace

int OutlineFontGlyphCodes(const Type1FontRecord* font, const char* glyph, double unitsPerEm, double flatness,
                          std::vector<std::uint8_t>* codes) {
    const double scale = unitsPerEm / kType1UnitsPerEm;
    for (int attempt = 0; attempt < kFlatnessTries; ++attempt, flatness *= 2) {
        ShapeCodeSink sink(scale, flatness);
        Type1GlyphMetrics metrics;
        const int error = Type1GlyphOutline(font, glyph, 0, 0, &sink, &metrics);
        if (error) return error;
        *codes = sink.Finish(metrics.advanceX);
        if (codes->size() <= static_cast<std::size_t>(kShapeMaxCodeBytes) - 1) return 0;
    }
    return kType1ErrCharStringBad;
}

int OutlineFontConvert(PagedFile* stream, const char* outputName, const char* heldName, int inMemory) {
    const Parameters parameters = ParametersRead();
    Type1FontRecord* font = nullptr;
    int error = 0;
    if (!stream || !Type1FontReadStream(stream, &font, &error)) {
        PrintFailure(outputName, error);
        return 0;
    }
    std::vector<ShapeRecord> records;
    // Shape 0: the header, named after the font.
    ShapeRecord header;
    header.number = 0;
    const char* title = font->info[0] ? font->info : font->fontName;
    header.bytes.assign(title, title + std::strlen(title));
    header.bytes.push_back(0);
    const auto clampByte = [](int v) { return static_cast<std::uint8_t>(v < 1 ? 1 : v > 255 ? 255 : v); };
    header.bytes.push_back(clampByte(parameters.above));
    header.bytes.push_back(static_cast<std::uint8_t>(parameters.below < 0 ? 0 : parameters.below > 255 ? 255 : parameters.below));
    header.bytes.push_back(0);  // modes
    if (inMemory) {
        header.bytes.push_back(0);                               // flags
        header.bytes.push_back(clampByte(parameters.above));     // cell height
    }
    header.bytes.push_back(kShapeCodeEnd);
    records.push_back(std::move(header));
    const bool ownEncoding = Type1EncodingKind(font) == 1;
    for (int code = 1; code < 256; ++code) {
        CodeValue value;
        const char* name = GlyphNameOf(font, ownEncoding, code, &value);
        if (!name || !std::strcmp(name, kType1NotDef)) continue;
        int missing = 0;
        if (!CharStringFind(font, name, &missing)) continue;
        std::vector<std::uint8_t> codes;
        if (OutlineFontGlyphCodes(font, name, parameters.unitsPerEm, parameters.flatness, &codes) != 0) continue;
        ShapeRecord record;
        record.number = code;
        record.bytes.push_back(0);  // glyph names hold lower case: stored empty, as the compiler does
        record.bytes.insert(record.bytes.end(), codes.begin(), codes.end());
        records.push_back(std::move(record));
    }
    Type1FontFree(font);
    if (records.size() < 2) {
        PrintFailure(outputName, kType1ErrNoGlyph);
        return 0;
    }
    std::vector<std::uint8_t> image;
    if (!ShapeFontImage(inMemory ? kFontFileBig : kFontFileShape, records, nullptr, 0, &image)) {
        PrintFailure(outputName, kType1ErrCharStringBad);
        return 0;
    }
    if (inMemory) {
        Held()[heldName ? heldName : (outputName ? outputName : "")] = std::move(image);
        return 1;
    }
    if (!outputName || !FontFileReplace(outputName, image.data(), image.size())) {
        ConsolePrint("%s", MsgTextOr(kShapeCompileMessageGroup, 20, "\nThe compiled font could not be written.\n"));
        return 0;
    }
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, MsgTextOr(kShapeCompileMessageGroup, 19, "\nCompiled %s: %d bytes.\n"),
                  outputName, static_cast<int>(image.size()));
    ConsolePrint("%s", buffer);
    return 1;
}

const std::vector<std::uint8_t>* OutlineFontConverted(const char* heldName) {
    const auto it = Held().find(heldName ? heldName : "");
    return it == Held().end() ? nullptr : &it->second;
}

void OutlineFontConvertedDrop(const char* heldName) {
    Held().erase(heldName ? heldName : "");
}

}  // namespace drafter
