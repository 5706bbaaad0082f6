// Engine 1: fonts in the TrueType format, on FreeType. Our code checks the table directory, the font header's
// magic and the character-map table through FontDataAccess before FreeType sees the bytes; FreeType loads the
// glyph and our contour walk reads its outline. FreeType's memory comes from MemAlloc / MemResize / MemFree;
// faces are made from the bytes in memory. No FreeType error leaves as anything but a status code.
//
// The transformation at bind: the request's size in pixels per em (72 dots per inch), its 2 x 2 terms and
// translation, the request check and the precision selection (FontEnginePrecision); glyphs come in pixels
// with the precision's fractional bits. With request bit 4 the font's glyph programs run (FreeType's
// interpreter of the format's instructions, in its classic mode that moves points in both directions),
// except below 2 pixels per em and, upright, when either axis scales below one pixel per em.
#include "display/fonts/outline_engine_truetype.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_MODULE_H
#include FT_DRIVER_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/memory.h"

namespace drafter {

// ---- Font data ----------------------------------------------------------------------------------------

namespace {
// Nesting of FontDataAccess: per level, the copy made (or null).
std::vector<void*> g_accessCopies;
}  // namespace

const void* FontDataAccess(const void* base, std::size_t offset, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(base) + offset;
    if ((reinterpret_cast<std::uintptr_t>(p) & 1) == 0) {
        g_accessCopies.push_back(nullptr);
        return p;
    }
    void* copy = MemAlloc(length ? length : 1);
    if (!copy) return nullptr;
    if (length) std::memcpy(copy, p, length);
    g_accessCopies.push_back(copy);
    return copy;
}

void FontDataRelease(const void* pointer) {
    if (g_accessCopies.empty()) return;
    void* copy = g_accessCopies.back();
    g_accessCopies.pop_back();
    if (copy && copy == pointer) MemFree(copy);
}

int FontDataAccessDepth() {
    return static_cast<int>(g_accessCopies.size());
}

namespace {

std::uint32_t Be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Reads length bytes at offset of the font data into out → 0, or the status when they lie past its end.
int ReadBytes(const FontDataRecord& font, std::size_t offset, std::size_t length, std::uint8_t* out) {
    if (!font.data || offset > font.size || length > font.size - offset) return kEngineErrSequence;
    const void* p = FontDataAccess(font.data, offset, length);
    if (!p) return kEngineErrMemory;
    std::memcpy(out, p, length);
    FontDataRelease(p);
    return kEngineOk;
}

// The offset and length of the table tagged tag → 1, or 0 when the directory has none; status on a
// damaged directory.
int TableFind(const FontDataRecord& font, const char tag[4], std::uint32_t* offset, std::uint32_t* length,
              int* status) {
    std::uint8_t header[12];
    if ((*status = ReadBytes(font, 0, sizeof header, header)) != kEngineOk) return 0;
    const int count = Be16(header + 4);
    for (int i = 0; i < count; ++i) {
        std::uint8_t entry[16];
        if ((*status = ReadBytes(font, 12 + 16 * static_cast<std::size_t>(i), sizeof entry, entry)) != kEngineOk)
            return 0;
        const std::uint32_t off = Be32(entry + 8);
        const std::uint32_t len = Be32(entry + 12);
        if (off > font.size || len > font.size - off) continue;  // a table past the file's end is absent
        if (std::memcmp(entry, tag, 4) == 0) {
            *offset = off;
            *length = len;
            return 1;
        }
    }
    return 0;
}

FT_Error ErrorOf(int status) {
    return static_cast<FT_Error>(status);
}

int StatusOf(FT_Error e) {
    if (e == FT_Err_Ok) return kEngineOk;
    if (e == FT_Err_Out_Of_Memory) return kEngineErrMemory;
    if (e == FT_Err_Invalid_Composite) return kEngineErrComposite;
    if (e == FT_Err_Invalid_Glyph_Index) return kEngineErrGlyphIndex;
    return kEngineErrSequence;
}

void* FtAlloc(FT_Memory, long size) {
    return size > 0 ? MemAlloc(static_cast<std::size_t>(size)) : nullptr;
}
void* FtRealloc(FT_Memory, long, long newSize, void* block) {
    return MemResize(block, static_cast<std::size_t>(newSize));
}
void FtFree(FT_Memory, void* block) {
    if (block) MemFree(block);
}

FT_MemoryRec_ g_memory = {nullptr, &FtAlloc, &FtFree, &FtRealloc};

std::int16_t To16(FT_Pos v) {
    return static_cast<std::int16_t>(std::clamp<FT_Pos>(v, -32767, 32767));
}

class TrueTypeEngine final : public OutlineEngine {
public:
    ~TrueTypeEngine() override { Shutdown(); }

    int Select(FontEngine* client) override {
        (void)ErrorOf;
        if (!client->output) return kEngineErrNoOutput;
        if (!library_) {
            if (FT_New_Library(&g_memory, &library_) != FT_Err_Ok) {
                library_ = nullptr;
                return kEngineErrMemory;
            }
            FT_Add_Default_Modules(library_);
            // The classic interpreter: glyph programs move points in x as well as in y.
            FT_UInt version = TT_INTERPRETER_VERSION_35;
            FT_Property_Set(library_, "truetype", "interpreter-version", &version);
        }
        return kEngineOk;
    }

    int Bind(FontEngine* client) override {
        const FontDataRecord& font = client->font;
        if (!library_ || !font.data) return kEngineErrSequence;
        if (face_ && (faceData_ != font.data || faceSize_ != font.size)) Release(client);
        if (!face_) {
            if (const int status = TrueTypeFontCheck(font.data, font.size)) return status;
            FT_Face face = nullptr;
            const FT_Error e = FT_New_Memory_Face(library_, static_cast<const FT_Byte*>(font.data),
                                                  static_cast<FT_Long>(font.size), 0, &face);
            if (e != FT_Err_Ok) return StatusOf(e);
            face_ = face;
            faceData_ = font.data;
            faceSize_ = font.size;
        }
        // The character map chosen at open.
        FT_CharMap chosen = nullptr;
        for (int i = 0; i < face_->num_charmaps; ++i) {
            FT_CharMap m = face_->charmaps[i];
            if (m->platform_id == client->cmapPlatform && m->encoding_id == client->cmapEncoding) chosen = m;
        }
        if (!chosen || FT_Set_Charmap(face_, chosen) != FT_Err_Ok) return kEngineErrNoCmapPair;
        if (const int check = FontEngineRequestCheck(&client->request)) return check;
        const int upem = face_->units_per_EM > 0 ? face_->units_per_EM : kTrueTypeUnitsPerEm;
        client->unitsPerEm = upem;
        const double size = std::fabs(client->request.size != 0.0 ? client->request.size : client->request.size2);
        if (!(size > 0.0) || size > 16384.0) return kEngineErrPrecision;
        double device[6];
        FontEngineDeviceMatrix(&client->request, device);
        const double box[4] = {static_cast<double>(face_->bbox.xMin), static_cast<double>(face_->bbox.yMin),
                               static_cast<double>(face_->bbox.xMax), static_cast<double>(face_->bbox.yMax)};
        if (const int e = FontEnginePrecision(client, upem, device, box)) return e;
        // The size at 72 dots per inch (points are pixels), then the request's terms over the size in 16.16.
        const auto size26 = static_cast<FT_F26Dot6>(std::lround(size * 64));
        if (FT_Set_Char_Size(face_, size26, size26, 72, 72) != FT_Err_Ok) return kEngineErrPrecision;
        const double* t = client->request.transform;
        for (int k = 0; k < 4; ++k)
            if (std::fabs(t[k]) >= 32767.0) return kEngineErrPrecision;
        FT_Matrix matrix{std::lround(t[0] * 65536), std::lround(t[2] * 65536), std::lround(t[1] * 65536),
                         std::lround(t[3] * 65536)};
        FT_Vector delta{std::lround(t[4] * 64), std::lround(t[5] * 64)};
        FT_Set_Transform(face_, &matrix, &delta);
        // Glyph programs: asked for, at 2 pixels per em or more, and upright only from one pixel per em on.
        const bool upright = t[1] == 0.0 && t[2] == 0.0;
        programs_ = (client->request.flags & kRequestHinted) != 0 && size >= 2.0 &&
                    !(upright && (std::fabs(device[0]) < 1.0 || std::fabs(device[3]) < 1.0));
        shift_ = 6 - client->fractionBits;
        // Pixels per em as FreeType scales (it rounds them for fonts whose header asks for whole pixels).
        const double ppem = face_->size->metrics.y_scale * static_cast<double>(upem) / (65536.0 * 64.0);
        client->emScale = 1.0 / std::ldexp(ppem > 0 ? ppem : size, client->fractionBits);
        return kEngineOk;
    }

    // A FreeType 26.6 value in output units.
    std::int32_t Out(FT_Pos v) const {
        if (shift_ > 0) return static_cast<std::int32_t>((v + (FT_Pos{1} << (shift_ - 1))) >> shift_);
        return static_cast<std::int32_t>(v * (FT_Pos{1} << -shift_));
    }

    int Glyph(FontEngine* client, std::uint32_t code, int byIndex) override {
        if (!face_) return kEngineErrSequence;
        const FT_UInt index = byIndex ? static_cast<FT_UInt>(code) : FT_Get_Char_Index(face_, code);
        if (static_cast<FT_Long>(index) >= face_->num_glyphs) return kEngineErrGlyphIndex;
        if (index == 0) return kEngineErrGlyphZero;
        const FT_Int32 flags = FT_LOAD_NO_BITMAP | (programs_ ? FT_LOAD_NO_AUTOHINT : FT_LOAD_NO_HINTING);
        const FT_Error e = FT_Load_Glyph(face_, index, flags);
        if (e != FT_Err_Ok) return StatusOf(e);
        FT_GlyphSlot slot = face_->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return kEngineErrSequence;
        const FT_Outline& o = slot->outline;
        // The points for the walk; their extent is the glyph box (every point, on and off the curve).
        points_.resize(static_cast<std::size_t>(o.n_points));
        std::int32_t lo[2] = {0, 0}, hi[2] = {0, 0};
        for (int i = 0; i < o.n_points; ++i) {
            const int on = FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON ? 1 : 0;
            const QuadPoint p{Out(o.points[i].x), Out(o.points[i].y), on};
            points_[i] = p;
            lo[0] = i ? std::min(lo[0], p.x) : p.x, hi[0] = i ? std::max(hi[0], p.x) : p.x;
            lo[1] = i ? std::min(lo[1], p.y) : p.y, hi[1] = i ? std::max(hi[1], p.y) : p.y;
        }
        client->glyphBox[0] = To16(lo[0]);
        client->glyphBox[1] = To16(hi[0]);
        client->glyphBox[2] = To16(lo[1]);
        client->glyphBox[3] = To16(hi[1]);
        if (client->output->beginGlyph &&
            !client->output->beginGlyph(client, Out(slot->advance.x), Out(slot->advance.y), client->glyphBox))
            return kEngineOk;
        ends_.assign(o.contours, o.contours + o.n_contours);
        // A false end restarts the walk from the first contour (a bounded number of times).
        for (int pass = 0; pass < 4; ++pass)
            if (TrueTypeContourStep(client, points_.data(), ends_.data(), o.n_contours)) break;
        return kEngineOk;
    }

    void Release(FontEngine*) override {
        if (face_) FT_Done_Face(face_);
        face_ = nullptr;
        faceData_ = nullptr;
        faceSize_ = 0;
    }

    void Shutdown() {
        Release(nullptr);
        if (library_) FT_Done_Library(library_);
        library_ = nullptr;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    const void* faceData_ = nullptr;
    std::size_t faceSize_ = 0;
    bool programs_ = false;  // glyph programs run
    int shift_ = 0;          // from FreeType's 26.6 to the output's fractional bits
    std::vector<QuadPoint> points_;
    std::vector<std::int16_t> ends_;
};

TrueTypeEngine* g_engine = nullptr;

}  // namespace

int TrueTypeFontCheck(const void* data, std::size_t size) {
    FontDataRecord font{data, size};
    std::uint32_t off = 0, len = 0;
    int status = kEngineOk;
    if (!TableFind(font, "head", &off, &len, &status)) return status != kEngineOk ? status : kEngineErrHeadMagic;
    std::uint8_t head[16];
    if (len < 16 || ReadBytes(font, off, sizeof head, head) != kEngineOk) return kEngineErrHeadMagic;
    if (Be32(head + 12) != kTrueTypeHeadMagic) return kEngineErrHeadMagic;
    return kEngineOk;
}

int TrueTypeCmapSelect(const void* data, std::size_t size, int platform, int encoding) {
    FontDataRecord font{data, size};
    std::uint32_t off = 0, len = 0;
    int status = kEngineOk;
    if (!TableFind(font, "cmap", &off, &len, &status)) return status != kEngineOk ? status : kEngineErrNoCmap;
    std::uint8_t header[4];
    if (len < 4 || ReadBytes(font, off, sizeof header, header) != kEngineOk) return kEngineErrNoCmap;
    if (Be16(header) != 0) return kEngineErrNoCmap;
    const int count = Be16(header + 2);
    for (int i = 0; i < count; ++i) {
        std::uint8_t entry[8];
        if (8 + 8 * static_cast<std::size_t>(i) > len) break;
        if (ReadBytes(font, off + 4 + 8 * static_cast<std::size_t>(i), sizeof entry, entry) != kEngineOk) break;
        if (Be16(entry) != platform || Be16(entry + 2) != encoding) continue;
        const std::uint32_t sub = Be32(entry + 4);
        std::uint8_t format[2];
        if (sub > len - 2 || ReadBytes(font, off + sub, 2, format) != kEngineOk) return kEngineErrCmapFormat;
        const int f = Be16(format);
        if (f != 0 && f != 2 && f != 4 && f != 6) return kEngineErrCmapFormat;
        return kEngineOk;
    }
    return kEngineErrNoCmapPair;
}

void TrueTypeEngineInstall() {
    if (!g_engine) {
        g_engine = new TrueTypeEngine();
        FontEngineRegister(kEngineTrueType, g_engine);
    }
}

void TrueTypeEngineShutdown() {
    if (g_engine) {
        FontEngineRegister(kEngineTrueType, nullptr);
        delete g_engine;
        g_engine = nullptr;
    }
}

}  // namespace drafter
