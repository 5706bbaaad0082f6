// Engine 2 as the font-engine client sees it: the Type 1 charstring interpreter (outline_engine_type1.h) behind
// the OutlineEngine interface. Glyphs are drawn unhinted in font units (device unit = font unit, so that the
// box and advance are the font's own); cubic curves are flattened (CubicFlatten) or passed on as cubics.
// Codes find their glyph name through the font's encoding (mode 7) or, mapped by the client through the code
// conversion table, in FontEngine::glyphName.
#include <cmath>
#include <string_view>

#include "display/outline_engine.h"
#include "display/outline_engine_type1.h"
#include "display/outline_fonts.h"
#include "display/type1_reader.h"

namespace drafter {

namespace {

std::int32_t Round(double v) {
    return static_cast<std::int32_t>(std::lround(v));
}

// Sends the interpreter's path to the client's output operations.
struct ClientSink : Type1PathSink {
    explicit ClientSink(FontEngine* c) : client(c) {}
    void MoveTo(double x, double y) override {
        Close();
        cx = Round(x), cy = Round(y);
        FontEngineClamp(client, &cx, &cy);
        if (client->output->contourBegin) client->output->contourBegin(client, cx, cy);
        open = true;
    }
    void LineTo(double x, double y) override {
        std::int32_t px = Round(x), py = Round(y);
        FontEngineClamp(client, &px, &py);
        if (client->output->lineTo) client->output->lineTo(client, px, py);
        cx = px, cy = py;
    }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
        std::int32_t p[8] = {cx, cy, Round(x1), Round(y1), Round(x2), Round(y2), Round(x3), Round(y3)};
        for (int k = 2; k < 8; k += 2) FontEngineClamp(client, &p[k], &p[k + 1]);
        if (client->request.flags & kRequestCubic) {
            if (client->output->curve) client->output->curve(client, p + 2);
        } else {
            CubicFlatten(client, p);
        }
        cx = p[6], cy = p[7];
    }
    void ClosePath() override { Close(); }
    void Close() {
        if (open && client->output->contourEnd) client->output->contourEnd(client);
        open = false;
    }
    FontEngine* client;
    std::int32_t cx = 0, cy = 0;
    bool open = false;
};

std::int16_t To16(double v) {
    return static_cast<std::int16_t>(std::fmax(-32767.0, std::fmin(32767.0, std::floor(v + 0.5))));
}

class Type1Engine final : public OutlineEngine {
public:
    int Select(FontEngine* client) override { return client->output ? kEngineOk : kEngineErrNoOutput; }

    int Bind(FontEngine* client) override {
        const auto* font = static_cast<const Type1FontRecord*>(client->font.data);
        if (!font) return kEngineErrSequence;
        // Units per em from the font matrix (0.001 for the usual 1000 units).
        const double m = std::fabs(font->fontMatrix[3]) > 1e-9 ? std::fabs(font->fontMatrix[3]) : 0.001;
        client->unitsPerEm = static_cast<int>(std::lround(1.0 / m));
        client->emScale = m;
        client->outputShift = 0;
        client->flatness = 1;
        return kEngineOk;
    }

    int Glyph(FontEngine* client, std::uint32_t code, int byIndex) override {
        const auto* font = static_cast<const Type1FontRecord*>(client->font.data);
        if (!font) return kEngineErrSequence;
        (void)byIndex;
        // Mode 7: the font's own encoding (codes of 256 and more draw nothing); else the glyph name the code
        // conversion table gave the code.
        if (client->mode == 7 && code > 255) return kEngineOk;
        const char* name = client->mode == 7 ? Type1EncodingName(font, static_cast<int>(code)) : client->glyphName;
        if (!name || !*name || std::string_view(name) == kType1NotDef) return kEngineOk;
        double box[4];
        Type1GlyphMetrics metrics;
        if (const int e = Type1GlyphBox(font, name, box, &metrics)) return e;
        client->glyphBox[0] = To16(std::floor(box[0])), client->glyphBox[1] = To16(std::ceil(box[2]));
        client->glyphBox[2] = To16(std::floor(box[1])), client->glyphBox[3] = To16(std::ceil(box[3]));
        if (client->output->beginGlyph &&
            !client->output->beginGlyph(client, Round(metrics.advanceX), Round(metrics.advanceY), client->glyphBox))
            return kEngineOk;
        for (int pass = 0; pass < 4; ++pass) {
            ClientSink sink(client);
            if (const int e = Type1GlyphOutline(font, name, 0.0, 0.0, &sink, &metrics)) return e;
            sink.Close();
            if (!client->output->endGlyph || client->output->endGlyph(client)) break;
        }
        return kEngineOk;
    }

    void Release(FontEngine*) override {}

    int EncodingKind(FontEngine*, const Type1FontRecord* record) override { return Type1EncodingKind(record); }
};

Type1Engine g_engine;

int ReadType1(FontEngine* client, void** record, std::size_t* size) {
    Type1FontRecord* font = nullptr;
    int error = 0;
    if (!Type1FontReadStream(static_cast<PagedFile*>(client->user), &font, &error)) {
        OutlineFontError(client, error);
        return 0;
    }
    *record = font;
    *size = sizeof(Type1FontRecord);
    return 1;
}

void FreeType1(void* record) {
    Type1FontFree(static_cast<Type1FontRecord*>(record));
}

}  // namespace

void Type1EngineInstall() {
    FontEngineRegister(kEngineType1, &g_engine);
    OutlineType1Reader reader;
    reader.read = &ReadType1;
    reader.free = &FreeType1;
    OutlineType1ReaderSet(reader);
}

}  // namespace drafter
