// Slides, slide libraries and slide display (slides.h).
#include "commands/view/slides.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/dialogs/alerts.h"
#include "database/core/fixed_names.h"
#include "display/display_list.h"
#include "display/regen.h"
#include "display/screen_output.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_draw.h"
#include "editing/current_entity.h"
#include "editing/undo_log.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "input/line_input.h"
#include "input/pixel_geometry.h"
#include "platform/file_fault.h"

namespace drafter {

namespace {

// Search flags of slide files and libraries: the directories tried are listed in the not-found message;
// in scaled mode nothing is printed. Only the default extension is taken.
constexpr int kSlideSearchFlags = kPathRecordTried | kPathDefaultExtOnly;
constexpr int kSlideSearchFlagsQuiet = kPathQuiet | kPathDefaultExtOnly;
// The file prompt's flags of the slide to show (the last name offered as default).
constexpr int kSlideViewPromptFlags = 0x800;

const char* Text353(int item, const char* fallback) {
    return MsgTextOr(kSlideDisplayGroup, item, fallback);
}
const char* Text308(int item, const char* fallback) {
    return MsgTextOr(kSlideCommandGroup, item, fallback);
}

// The header as read, in the older layout's form.
struct SlideHeaderRead {
    // One byte longer than the field and zero-filled, so the copied signature stays terminated for
    // the strcmp in SlideShow.
    char signature[kSlideSignatureField + 1] = {};
    int type = 0;
    int level = 0;
    // The highest pixel numbers, not sizes: a slide 640 pixels wide has highX 639, which is why
    // RescaleDecide divides by highX + 1.
    int highX = 0;
    int highY = 0;
    double aspect = 0.0;
    int fillMode = 0;
};

// One state serves the viewport show, the scaled show and the commands. It holds the open stream,
// so the stream must be closed before the state is overwritten, as SlideDisplayReset does.
struct SlideDisplayState {
    PagedFile* stream = nullptr;
    // Set by a preload once the stream stands at the slide's first byte; the next SlideShow then
    // skips the name and the search and draws from there.
    int pending = 0;
    // keepLibrary is the caller's wish; libraryKept says that a library is in fact held, and
    // keptLibrary is its name as it was typed before the parenthesis.
    int keepLibrary = 0;
    bool libraryKept = false;
    std::string keptLibrary;
    // Nonzero for the length of a SlideShowScaled call. It selects the name, the search flags, the
    // output functions and whether messages go to the console.
    int scaled = 0;
    std::string scaledName;
    int originX = 0, originY = 0, widthLess1 = 0, heightLess1 = 0;
    double targetAspect = 1.0;
    SlideHeaderRead header;
    // Fixed-point factors with 16 fraction bits: 65536 leaves a coordinate as it is, 32768 halves
    // it.
    std::int32_t factorX = 65536, factorY = 65536;
    // Set by ReadHeader when the slide's words have their high byte first; ReadWord then swaps
    // each word of the records.
    int swap = 0;
    std::string defaultName;
    std::string inputName;
};
SlideDisplayState g_state;

SlideScaledOutput g_output{};
// Tells an output that was installed from the zeroed initial one, so that the first
// SlideScaledOutputSet can hand back the defaults as the old value.
bool g_outputSet = false;

std::uint16_t Swap16(std::uint16_t v) {
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}
std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more does not shift
// into the sign of an int.
std::int32_t Le32(const unsigned char* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

// The display's area-fill mode word, as slides record it.
int DisplayFillMode() {
    return DisplayDriver().polygonWhole;
}

// The pointer is cleared after the close, so calling this again, or with nothing open, does
// nothing.
void CloseStream() {
    if (g_state.stream) IgnoreResult(StreamClose(g_state.stream));
    g_state.stream = nullptr;
}

// Frees the kept library name and closes the stream.
void ReleaseKept() {
    g_state.libraryKept = false;
    g_state.keptLibrary.clear();
    CloseStream();
}

// Bounded reads: a short read raises CommandFailedFlag.
bool ReadExact(void* buffer, std::size_t size) {
    if (!g_state.stream || StreamRead(buffer, 1, size, g_state.stream) != size) {
        CommandFailedFlag() = 1;
        return false;
    }
    return true;
}
bool ReadWord(std::uint16_t* word) {
    unsigned char b[2];
    if (!ReadExact(b, 2)) return false;
    *word = Le16(b);
    // Le16 gives the little-endian reading whatever the host's order; the swap turns it into the
    // big-endian one. Bytes 01 02 read as 0x0201, or as 0x0102 with swap set.
    if (g_state.swap) *word = Swap16(*word);
    return true;
}
bool ReadSigned(int* value) {
    // Declared signed because plain char may be unsigned on some platforms; the offsets run from
    // -128 to 127.
    signed char c;
    if (!ReadExact(&c, 1)) return false;
    *value = c;
    return true;
}

int ScaleX(int x, bool rescale) {
    // The product is taken in 64 bits because a 16-bit coordinate times the factor can exceed 32.
    // Adding 0x8000 rounds to the nearest pixel: 101 at factor 32768 is 50.5 and gives 51.
    return rescale ? static_cast<int>((static_cast<std::int64_t>(x) * g_state.factorX + 0x8000) >> 16) : x;
}
int ScaleY(int y, bool rescale) {
    return rescale ? static_cast<int>((static_cast<std::int64_t>(y) * g_state.factorY + 0x8000) >> 16) : y;
}

void DrawVector(int x1, int y1, int x2, int y2, int target) {
    // The scaled output gets coordinates relative to the target rectangle together with its
    // origin, and adds the origin itself; the viewport path needs neither.
    if (g_state.scaled) {
        if (g_output.vector)
            g_output.vector(x1, y1, x2, y2, DrawColour, g_state.originX, g_state.originY, target);
        return;
    }
    ViewportVectorDraw(x1, y1, x2, y2, kViewportVectorPicture);
}
void DrawFill(const ScreenPolygon& polygon, int target) {
    if (g_state.scaled) {
        if (g_output.polygon) g_output.polygon(polygon, DrawColour, g_state.originX, g_state.originY, target);
        return;
    }
    ViewportPolygonFill(polygon);
}

// The header at the stream's position (step 11): the older 40-byte layout for level 1, else field by field.
bool ReadHeader() {
    SlideHeaderRead& h = g_state.header;
    h = SlideHeaderRead{};
    unsigned char b[kSlideOldHeaderSize];
    // Both layouts agree up to the level byte at 18, so this much is read first and the level then
    // decides how many more bytes belong to the header.
    if (!ReadExact(b, kSlideProbeSize)) return false;
    std::memcpy(h.signature, b, kSlideSignatureField);
    h.type = b[17];
    h.level = b[18];
    if (h.level <= 1) {
        if (!ReadExact(b + kSlideProbeSize, kSlideOldHeaderSize - kSlideProbeSize)) return false;
        h.highX = Le16(b + 20);
        h.highY = Le16(b + 22);
        // The aspect is a double stored low byte first. Building the bits from byte 31 down to
        // byte 24 gives the same value on a host of either byte order.
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[24 + i];
        std::memcpy(&h.aspect, &bits, sizeof h.aspect);
        h.fillMode = Le16(b + 32);
        // The fields are now in the common form, so the level is raised to match and later code
        // need not know of the older layout.
        h.level = 2;
        return true;
    }
    if (!ReadExact(b + kSlideProbeSize, kSlideHeaderSize - kSlideProbeSize)) return false;
    std::uint16_t hx = Le16(b + 19), hy = Le16(b + 21), fill = Le16(b + 27);
    // The aspect is low byte first even in a slide whose words are swapped; SlideWriter writes it
    // the same way, so it takes no part in the swap below.
    h.aspect = Le32(b + 23) / kSlideAspectScale;
    // The test word reads as its known value only in little-endian order. Otherwise the three
    // words already taken are swapped here, and the flag makes ReadWord swap those that follow.
    if (Le16(b + 29) != kSlideByteOrderTest) {
        g_state.swap = 1;
        hx = Swap16(hx);
        hy = Swap16(hy);
        fill = Swap16(fill);
    }
    h.highX = hx;
    h.highY = hy;
    h.fillMode = fill;
    return true;
}

// Step 12: whether to rescale, and the factors.
bool RescaleDecide() {
    const SlideHeaderRead& h = g_state.header;
    double w = 0, hgt = 0, t = 1.0;
    if (g_state.scaled) {
        w = g_state.widthLess1;
        hgt = g_state.heightLess1;
        t = g_state.targetAspect;
    } else {
        Viewport* v = CurrentViewport;
        if (!v) return false;
        // A slide made at exactly this size and aspect is drawn with its coordinates untouched,
        // which avoids any rounding.
        if (h.highX + 1 == static_cast<int>(v->screenWidth) &&
            h.highY + 1 == static_cast<int>(v->screenHeight) && v->aspectRatio() == h.aspect)
            return false;
        w = v->screenWidth;
        hgt = v->screenHeight;
        t = v->aspectRatio();
    }
    // Each factor alone would make the slide fill that direction. With a viewport 800 wide and
    // highX 399, fx is 800 * 65536 / 400 = 131072, a doubling.
    std::int64_t fx = static_cast<std::int64_t>(w * 65536.0) / (h.highX + 1);
    std::int64_t fy = static_cast<std::int64_t>(hgt * 65536.0) / (h.highY + 1);
    // One factor is reduced so that the picture keeps its proportions inside the target. A slide
    // of aspect 2.0 in a target of 1.0 fills the width and has fy halved; a narrower slide fills
    // the height and has fx reduced. An aspect of zero leaves both factors, so the slide is
    // stretched to fit.
    if (h.aspect > t) {
        fy = static_cast<std::int64_t>(fy / h.aspect * t);
    } else if (h.aspect > 0.0) {
        fx = static_cast<std::int64_t>(fx / t * h.aspect);
    }
    g_state.factorX = static_cast<std::int32_t>(fx);
    g_state.factorY = static_cast<std::int32_t>(fy);
    return true;
}

// Step 14: the records up to the end word, a failure or CommandFailedFlag.
void DrawRecords(bool rescale, int target) {
    // The last point stays in slide units, because offsets in the records are in those units;
    // scaling it first would add up rounding errors from vector to vector.
    int lastX = kSlideFirstLastPoint, lastY = kSlideFirstLastPoint;
    // The same point after scaling. A common-end vector ends on exactly this pixel, so joined
    // lines meet without a gap.
    int prevFromX = ScaleX(lastX, rescale), prevFromY = ScaleY(lastY, rescale);
    int fillCount = 0, fillValue = 0;
    PixelPoint kept[kSlideFillKept];
    for (;;) {
        if (CommandFailedFlag()) return;
        std::uint16_t w = 0;
        if (!ReadWord(&w)) return;
        if (w == kSlideEndWord) return;
        const int high = w >> 8;
        // The low byte doubles as the first offset of the short records, hence the sign: 0xFE
        // means -2.
        const int low = static_cast<signed char>(w & 0xFF);
        int fromX = 0, fromY = 0, toX = 0, toY = 0;
        bool toScaled = false;
        // A small high byte means that the word is no code but the first x of a full vector, with
        // three more words to follow.
        if (high <= kSlideFullVectorLast) {
            std::uint16_t a = 0, b = 0, c = 0;
            if (!ReadWord(&a) || !ReadWord(&b) || !ReadWord(&c)) return;
            fromX = w;
            fromY = a;
            toX = b;
            toY = c;
        } else if (high == kSlideOffsetVector) {
            // Both ends are measured from the previous vector's first point, not from its end.
            // With that point at (100, 50), a low byte of 5 and bytes 3, -4, 0 give a line from
            // (105, 53) to (96, 50).
            int dy1 = 0, dx2 = 0, dy2 = 0;
            if (!ReadSigned(&dy1) || !ReadSigned(&dx2) || !ReadSigned(&dy2)) return;
            fromX = lastX + low;
            fromY = lastY + dy1;
            toX = lastX + dx2;
            toY = lastY + dy2;
        } else if (high == kSlideEnd) {
            continue;  // 0xFC01 to 0xFCFF: skipped
        } else if (high == kSlideFill) {
            // A fill is a run of records with this code. One with a negative y opens it and
            // carries the fill value, those with y of 0 or more are vertices, and the next
            // negative y closes it and draws.
            std::uint16_t x = 0, y = 0;
            if (!ReadWord(&x) || !ReadWord(&y)) return;
            const int sy = static_cast<std::int16_t>(y);
            if (sy >= 0) {
                // Counting goes on past the array's end though nothing more is stored, so the
                // closing record can tell that the outline was too long and report its true number
                // of vertices.
                if (fillCount < kSlideFillKept)
                    kept[fillCount] = PixelPoint{ScaleX(x, rescale), ScaleY(sy, rescale)};
                ++fillCount;
            } else if (fillCount == 0) {
                fillValue = -sy;
            } else {
                if (fillCount >= 3 && fillCount <= kSlideFillKept) {
                    DrawFill(ScreenPolygon{static_cast<std::int16_t>(fillCount),
                                           static_cast<std::int16_t>(fillValue), kept},
                             target);
                } else {
                    ConsolePrint(
                        Text353(kSlideMsgFillDropped, "A filled area of %d vertices was left out.\n"),
                        fillCount);
                    InputBeep();
                }
                fillCount = 0;
            }
            continue;
        } else if (high == kSlideCommonEnd) {
            // Only the first point is stored. The second is the previous vector's first point,
            // taken already scaled, so it must not be scaled again below.
            int dy = 0;
            if (!ReadSigned(&dy)) return;
            fromX = lastX + low;
            fromY = lastY + dy;
            toX = prevFromX;
            toY = prevFromY;
            toScaled = true;
        } else {  // colour
            // Any code not matched above counts as a colour. This changes the global drawing
            // colour, which SlideShow saves beforehand and puts back afterwards.
            DrawColour = static_cast<std::int16_t>(w & 0xFF);
            continue;
        }
        // The first point, not the end, is what the next offset or common-end record refers to;
        // SlideWriter's callers must count their offsets from the same point.
        lastX = fromX;
        lastY = fromY;
        const int sx1 = ScaleX(fromX, rescale), sy1 = ScaleY(fromY, rescale);
        const int sx2 = toScaled ? toX : ScaleX(toX, rescale), sy2 = toScaled ? toY : ScaleY(toY, rescale);
        DrawVector(sx1, sy1, sx2, sy2, target);
        prevFromX = sx1;
        prevFromY = sy1;
    }
}

// The name the show uses (step 3).
std::string NameOf(int nameSource) {
    if (g_state.scaled) return g_state.scaledName;
    return nameSource == kSlideNameDefault ? g_state.defaultName : g_state.inputName;
}

// Opens a file along the search path with the slide flags → the stream or null.
PagedFile* SearchOpen(const std::string& name, const char* extension) {
    PagedFile* stream = nullptr;
    char found[kPathMax] = "";
    const int flags = g_state.scaled ? kSlideSearchFlagsQuiet : kSlideSearchFlags;
    if (PathSearch(flags, name.c_str(), extension, "rb", &stream, found, nullptr) != kPathDone)
        return nullptr;
    return stream;
}

// Step 7 for a library slide: checks the header and finds the entry → true with the stream at the slide.
bool LibraryFind(std::string slideName, const std::string& libraryName, bool preload) {
    unsigned char header[kSlideLibraryHeaderSize];
    // The search starts at the file's beginning each time, because a library kept open still
    // stands wherever the last slide left it.
    if (StreamSeek(g_state.stream, 0, 0) != 0 ||
        StreamRead(header, 1, sizeof header, g_state.stream) != sizeof header ||
        std::memcmp(header, kSlideLibrarySignature, kSlideLibrarySignatureCompared) != 0) {
        if (!g_state.scaled)
            ConsolePrint(Text353(kSlideMsgNotLibrary, "That file is not a slide library.\n"));
        ReleaseKept();
        return false;
    }
    // The asked name is raised to upper case and then compared exactly, so "bolt" finds an entry
    // stored as "BOLT" but not one stored in lower case.
    std::vector<char> upper(slideName.begin(), slideName.end());
    upper.push_back('\0');
    StrUpperInPlace(upper.data());
    slideName = upper.data();
    unsigned char entry[kSlideLibraryEntrySize];
    for (;;) {
        // An entry whose name starts with a zero byte ends the directory; a short read is treated
        // as the same end.
        if (StreamRead(entry, 1, sizeof entry, g_state.stream) != sizeof entry || entry[0] == 0) {
            if (!g_state.scaled)
                ConsolePrint(Text353(kSlideMsgNotInLibrary, "There is no slide %s in the library %s.\n"),
                             slideName.c_str(), libraryName.c_str());
            ReleaseKept();
            return false;
        }
        // The extra byte keeps the name terminated even when it fills the whole field of the
        // entry.
        char name[kSlideLibraryNameSize + 1] = {};
        std::memcpy(name, entry, kSlideLibraryNameSize);
        if (slideName == name) break;
    }
    // The offset counts from the start of the library file, so it can be used directly for the
    // seek below.
    const std::uint32_t start = static_cast<std::uint32_t>(Le32(entry + kSlideLibraryNameSize));
    // The next entry bounds the slide's data for a preload; our preload reads nothing ahead.
    if (preload) {
        unsigned char next[kSlideLibraryEntrySize];
        static_cast<void>(StreamRead(next, 1, sizeof next, g_state.stream));
    }
    return StreamSeek(g_state.stream, static_cast<long>(start), 0) == 0;
}

// Step 16's message and state.
int Failure() {
    // Every failure after a slide was found ends here. The stream and any kept library are
    // dropped, so the next show searches afresh, and the result -1 stands apart from the 0 of a
    // slide not found.
    CommandFailedFlag() = 1;
    if (!g_state.scaled) DisplayBusyFlag = 0;
    const char* text = Text353(kSlideMsgUnreadable, "The slide could not be read.");
    // A scaled show may run where there is no console to print to, so its message goes to an
    // alert.
    if (g_state.scaled) {
        IgnoreResult(ShowAlert(text));
    } else {
        ConsolePrint("%s\n", text);
    }
    g_state.pending = 0;
    g_state.libraryKept = false;
    g_state.keptLibrary.clear();
    CloseStream();
    return -1;
}

// The last parameter, the target, is not used by this default: it draws straight to the display
// driver, moved by the origin.
void DefaultVector(int x1, int y1, int x2, int y2, int colour, int originX, int originY, int) {
    const DisplayDriverOps& driver = DisplayDriver();
    if (driver.vector) driver.vector(x1 + originX, y1 + originY, x2 + originX, y2 + originY, colour, 0, 1, 0);
}
void DefaultPolygon(const ScreenPolygon& polygon, int colour, int originX, int originY, int) {
    const DisplayDriverOps& driver = DisplayDriver();
    if (!driver.polygon || polygon.count <= 0) return;
    // The vertices are copied before they are moved, since the polygon belongs to the caller and
    // is const.
    std::vector<PixelPoint> points(polygon.vertices, polygon.vertices + polygon.count);
    for (PixelPoint& p : points) {
        p.x += originX;
        p.y += originY;
    }
    // The driver's polygon call takes no colour argument, so the colour is passed through the
    // global DrawColour and restored after the call.
    const std::int16_t saved = DrawColour;
    DrawColour = static_cast<std::int16_t>(colour);
    const ScreenPolygon moved{polygon.count, polygon.fillMode, points.data()};
    if (driver.polygonWhole) driver.polygon(&moved, 0, 0);
    DrawColour = saved;
}

}  // namespace

// ---- The writer -----------------------------------------------------------------------------------------

SlideWriter::SlideWriter(int highX, int highY, double aspect, int fillMode, bool bigEndian, int level)
    : big_(bigEndian && level >= 2) {
    // The signature sits in a field padded with zeros; type and level follow at bytes 17 and 18,
    // where ReadHeader looks for them in both layouts.
    std::string field(kSlideSignatureField, '\0');
    std::memcpy(field.data(), kSlideSignature, sizeof kSlideSignature);
    bytes_ = field;
    bytes_.push_back(static_cast<char>(kSlideType));
    bytes_.push_back(static_cast<char>(level));
    // The older layout: a filler byte at 19, the sizes at 20 and 22, the aspect as a double at 24,
    // the fill mode at 32 and six zeros that bring it to 40 bytes. It stays little-endian, since
    // the constructor clears big_ for this level.
    if (level <= 1) {
        bytes_.push_back('\0');
        bytes_.push_back(static_cast<char>(highX & 0xFF));
        bytes_.push_back(static_cast<char>((highX >> 8) & 0xFF));
        bytes_.push_back(static_cast<char>(highY & 0xFF));
        bytes_.push_back(static_cast<char>((highY >> 8) & 0xFF));
        std::uint64_t bits = 0;
        std::memcpy(&bits, &aspect, sizeof bits);
        for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
        bytes_.push_back(static_cast<char>(fillMode & 0xFF));
        bytes_.push_back(static_cast<char>((fillMode >> 8) & 0xFF));
        bytes_.append(6, '\0');
        return;
    }
    Put16(static_cast<std::uint16_t>(highX));
    Put16(static_cast<std::uint16_t>(highY));
    const std::int32_t a = static_cast<std::int32_t>(aspect * kSlideAspectScale + 0.5);
    // Written low byte first even for a big-endian slide, as ReadHeader expects.
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(static_cast<char>((static_cast<std::uint32_t>(a) >> (8 * i)) & 0xFF));
    Put16(static_cast<std::uint16_t>(fillMode));
    // Going through Put16, the test word takes the slide's own byte order, which is how the reader
    // recognises it.
    Put16(kSlideByteOrderTest);
}

void SlideWriter::Put16(std::uint16_t value) {
    if (big_) {
        bytes_.push_back(static_cast<char>(value >> 8));
        bytes_.push_back(static_cast<char>(value & 0xFF));
    } else {
        bytes_.push_back(static_cast<char>(value & 0xFF));
        bytes_.push_back(static_cast<char>(value >> 8));
    }
}
void SlideWriter::Word(std::uint16_t word) {
    Put16(word);
}
void SlideWriter::Byte(int value) {
    bytes_.push_back(static_cast<char>(value & 0xFF));
}
// The high byte of x1 is what tells a reader that this is a full vector, so x1 must stay below the
// record codes; nothing here checks it.
void SlideWriter::Vector(int x1, int y1, int x2, int y2) {
    Put16(static_cast<std::uint16_t>(x1));
    Put16(static_cast<std::uint16_t>(y1));
    Put16(static_cast<std::uint16_t>(x2));
    Put16(static_cast<std::uint16_t>(y2));
}
// All four offsets are from the first point of the vector before, and each is cut to one byte, so
// the caller must keep them within -128 to 127.
void SlideWriter::OffsetVector(int dx1, int dy1, int dx2, int dy2) {
    Put16(static_cast<std::uint16_t>((kSlideOffsetVector << 8) | (dx1 & 0xFF)));
    Byte(dy1);
    Byte(dx2);
    Byte(dy2);
}
void SlideWriter::CommonEndVector(int dx, int dy) {
    Put16(static_cast<std::uint16_t>((kSlideCommonEnd << 8) | (dx & 0xFF)));
    Byte(dy);
}
void SlideWriter::Colour(int colour) {
    Put16(static_cast<std::uint16_t>((kSlideColour << 8) | (colour & 0xFF)));
}
void SlideWriter::Fill(int fillValue, const std::vector<std::pair<int, int>>& vertices) {
    // The marker is the negated fill value, placed where a vertex has its y. Zero could not be
    // told from a vertex, so values below 1 are written as 1, which becomes 0xFFFF and reads back
    // as -1.
    const std::uint16_t start = static_cast<std::uint16_t>(-(fillValue > 0 ? fillValue : 1));
    Put16(static_cast<std::uint16_t>(kSlideFill << 8));
    Put16(0);
    Put16(start);
    for (const auto& [x, y] : vertices) {
        Put16(static_cast<std::uint16_t>(kSlideFill << 8));
        Put16(static_cast<std::uint16_t>(x));
        Put16(static_cast<std::uint16_t>(y));
    }
    // The closing record repeats the opening one; the reader draws the outline when it meets this
    // second negative y.
    Put16(static_cast<std::uint16_t>(kSlideFill << 8));
    Put16(0);
    Put16(start);
}
// Each call appends an end word, so this is called once, after the last record.
std::string SlideWriter::Finish() {
    Put16(kSlideEndWord);
    return bytes_;
}

std::string SlideLibraryBuild(const std::vector<std::pair<std::string, std::string>>& slides,
                              bool upperCase) {
    std::string out(kSlideLibraryHeaderSize, '\0');
    std::memcpy(out.data(), kSlideLibrarySignature, sizeof kSlideLibrarySignature);
    // The first slide lies behind the header, one entry per slide and the empty entry that ends
    // the directory, hence size + 1.
    std::uint32_t offset =
        static_cast<std::uint32_t>(kSlideLibraryHeaderSize + (slides.size() + 1) * kSlideLibraryEntrySize);
    for (const auto& [name, bytes] : slides) {
        std::string entry(kSlideLibraryEntrySize, '\0');
        // The name is cut one short of its field, so at least one zero byte ends it.
        for (std::size_t i = 0; i < name.size() && i + 1 < kSlideLibraryNameSize; ++i)
            entry[i] =
                upperCase ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))) : name[i];
        for (int i = 0; i < 4; ++i)
            entry[kSlideLibraryNameSize + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
        out += entry;
        // The slides are appended below in the same order as their entries, so the running sum of
        // their sizes gives the next start.
        offset += static_cast<std::uint32_t>(bytes.size());
    }
    out.append(kSlideLibraryEntrySize, '\0');
    for (const auto& slide : slides) out += slide.second;
    return out;
}

int SlideFileWrite(const char* path, const std::string& bytes) {
    if (!path || !*path) return -1;
    return FileReplaceWhole(path, bytes.data(), bytes.size());
}

// ---- The recorder ---------------------------------------------------------------------------------------

namespace {

// The writer is a local of SlideRecordCurrentViewport, so the pointer is valid only during that
// call.
struct Recorder {
    SlideWriter* writer = nullptr;
    // -1 means that no colour has been written yet, and so that nothing has been drawn, since each
    // vector or fill writes its colour first.
    int colour = -1;
    int x0 = 0, y0 = 0;
};
// Kept global because the driver's drawing functions have no parameter through which it could
// reach them.
Recorder g_recorder;

void RecordColour(int colour) {
    if (colour != g_recorder.colour) {
        g_recorder.writer->Colour(colour);
        g_recorder.colour = colour;
    }
}
// Keeps a coordinate out of the record codes: -1 stored in 16 bits would be 0xFFFF and its high
// byte would read as a code. So -3 becomes 0 and 70000 becomes 0xFAFF.
int Clamp16(int v) {
    return v < 0 ? 0 : (v > 0xFAFF ? 0xFAFF : v);
}
// The driver gets screen pixels; subtracting the viewport's corner makes the slide independent of
// where the viewport stood.
void RecordVector(int x1, int y1, int x2, int y2, int colour, int, int, int) {
    RecordColour(colour & 0xFF);
    g_recorder.writer->Vector(Clamp16(x1 - g_recorder.x0), Clamp16(y1 - g_recorder.y0),
                              Clamp16(x2 - g_recorder.x0), Clamp16(y2 - g_recorder.y0));
}
// Fills of more than ten vertices go as fans of ten (whole for convex outlines).
void RecordPolygon(const ScreenPolygon* whole, int, int) {
    if (!whole || whole->count < 3) return;
    RecordColour(DrawColour & 0xFF);
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < whole->count; ++i)
        points.emplace_back(Clamp16(whole->vertices[i].x - g_recorder.x0),
                            Clamp16(whole->vertices[i].y - g_recorder.y0));
    if (points.size() <= static_cast<std::size_t>(kSlideFillKept)) {
        g_recorder.writer->Fill(whole->fillMode, points);
        return;
    }
    // Each piece starts at point 0 and repeats the last vertex of the piece before, so no gap is
    // left between them. Twelve points give 0 to 9, then 0, 9, 10, 11.
    for (std::size_t first = 1; first + 1 < points.size(); first += kSlideFillKept - 2) {
        std::vector<std::pair<int, int>> piece{points[0]};
        for (std::size_t i = first;
             i < points.size() && piece.size() < static_cast<std::size_t>(kSlideFillKept); ++i)
            piece.push_back(points[i]);
        if (piece.size() >= 3) g_recorder.writer->Fill(whole->fillMode, piece);
    }
}

}  // namespace

std::string SlideRecordCurrentViewport() {
    Viewport* v = CurrentViewport;
    if (!v) return {};
    // The header's fill mode is read here, before the recorder is bound, because the recorder sets
    // polygonWhole to 1 whatever the real display has.
    SlideWriter writer(static_cast<int>(v->screenWidth) - 1, static_cast<int>(v->screenHeight) - 1,
                       v->aspectRatio(), DisplayFillMode());
    // A copy by value, since it is needed to bind the real driver again at the end.
    const DisplayDriverOps saved = DisplayDriver();
    DisplayDriverOps recorder = saved;
    recorder.clearScreen = nullptr;
    recorder.cursorMove = nullptr;
    recorder.vector = &RecordVector;
    recorder.polygon = &RecordPolygon;
    // Asks for fills as whole outlines, the form RecordPolygon stores.
    recorder.polygonWhole = 1;
    recorder.systemCursor = nullptr;
    recorder.cursorImageRemove = nullptr;
    recorder.vectorComplement = nullptr;
    recorder.charOut = nullptr;
    recorder.charsEnd = nullptr;
    recorder.cursorStateNotice = nullptr;
    // Must be filled in before the driver is bound, since the recording functions use its writer
    // without a check.
    g_recorder = Recorder{&writer, -1, v->pixelX0, v->pixelY0};
    DisplayDriverBind(&recorder);
    RedrawCurrentViewport();
    // When the redraw gave no vector or fill, the viewport is regenerated with the recorder still
    // bound. If that draws nothing either, the slide is just a header and an end word.
    const bool replayed = g_recorder.colour >= 0;
    if (!replayed) RegenCurrentViewportRebuild();
    // The real driver goes back before the recorder is cleared; a drawing call in between would
    // otherwise meet a null writer.
    DisplayDriverBind(&saved);
    g_recorder = Recorder{};
    return writer.Finish();
}

// ---- Showing ----------------------------------------------------------------------------------------------

void SlideNameSet(int source, const char* name) {
    (source == kSlideNameDefault ? g_state.defaultName : g_state.inputName) = name ? name : "";
}
// The pointer refers to the stored string and holds until that name is next changed or the state
// is reset.
const char* SlideNameGet(int source) {
    return (source == kSlideNameDefault ? g_state.defaultName : g_state.inputName).c_str();
}

int SlidePending() {
    return g_state.pending;
}

void SlideDisplayReset() {
    // Closed first, because the fresh state would lose the stream pointer. The installed scaled
    // output is kept apart and survives the reset.
    CloseStream();
    g_state = SlideDisplayState{};
}

void SlideLibraryKeepOpen() {
    // Opens nothing itself: the library is held from the next library slide shown, and later
    // slides from it are found without a new search.
    g_state.keepLibrary = 1;
}

void SlideLibraryRelease() {
    g_state.keepLibrary = 0;
    if (g_state.libraryKept) ReleaseKept();
}

double SlidePixelAspect() {
    const double aspect = ScreenAspect();
    return aspect > 0.0 ? aspect : 1.0;
}

SlideScaledOutput SlideScaledOutputDefault() {
    return SlideScaledOutput{&DefaultVector, &DefaultPolygon};
}

SlideScaledOutput SlideScaledOutputSet(const SlideScaledOutput& output) {
    // Returns what was in effect, the defaults when nothing had been set, so a caller can put it
    // back afterwards.
    const SlideScaledOutput old = g_outputSet ? g_output : SlideScaledOutputDefault();
    g_output = output;
    g_outputSet = true;
    return old;
}

// Returns 1 when the slide was drawn or preloaded, 0 when there was no name or nothing was found,
// and -1 when it was found but could not be read.
int SlideShow(int nameSource, int target) {
    if (!g_outputSet) {
        g_output = SlideScaledOutputDefault();
        g_outputSet = true;
    }
    bool preload = false;
    if (!(g_state.pending && g_state.stream)) {
        g_state.pending = 0;
        std::string name = NameOf(nameSource);
        // A leading asterisk asks for a preload: the slide is found and checked now and drawn by
        // the next call. The scaled show takes no preload, so there the asterisk stays part of the
        // name.
        if (!g_state.scaled && !name.empty() && name[0] == '*') {
            preload = true;
            name.erase(0, 1);
        }
        if (name.empty()) return 0;
        // A name such as "parts(bolt)" means slide "bolt" in library "parts"; without a
        // parenthesis the whole name is a slide file.
        const std::size_t open = name.find('(');
        if (open != std::string::npos) {
            const std::string library = name.substr(0, open);
            const std::size_t close = name.find(')', open + 1);
            const std::string slide =
                name.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
            if (close == std::string::npos) {
                // No closing parenthesis names no library: only a library kept open is looked in.
                if (!(g_state.libraryKept && g_state.stream)) return 0;
            } else if (!(g_state.libraryKept && g_state.keptLibrary == library && g_state.stream)) {
                ReleaseKept();
                // Noted before the open is tried; if it fails, the block below takes the note
                // back.
                if (g_state.keepLibrary) {
                    g_state.libraryKept = true;
                    g_state.keptLibrary = library;
                }
                g_state.stream = SearchOpen(library, kSlideLibraryExtension);
            }
            if (!g_state.stream) {
                g_state.libraryKept = false;
                g_state.keptLibrary.clear();
                return 0;
            }
            if (!LibraryFind(slide, close == std::string::npos ? g_state.keptLibrary : library, preload))
                return 0;
        } else {
            // A plain slide file needs the one stream, so a kept library is given up even while
            // keepLibrary is set.
            ReleaseKept();
            g_state.stream = SearchOpen(name, kSlideExtension);
            if (!g_state.stream) return 0;
        }
    }
    // For a library slide this is its place inside the library, not 0, so the rewinds below must
    // come back to it.
    const long start = StreamTell(g_state.stream);
    const std::int16_t savedColour = DrawColour;
    // Step 8: the signature.
    unsigned char probe[kSlideProbeSize];
    if (StreamRead(probe, 1, sizeof probe, g_state.stream) != sizeof probe ||
        std::memcmp(probe, kSlideSignature, kSlideSignatureCompared) != 0)
        return Failure();
    if (preload) {
        // The check has consumed the signature, so the stream goes back to the slide's start for
        // the call that will draw it.
        if (StreamSeek(g_state.stream, start, 0) != 0) return Failure();
        g_state.pending = 1;
        return 1;
    }
    if (!g_state.scaled) UndoRecordViewChange(nullptr);
    // Cleared for each slide, or one in the other byte order would leave its setting to the next.
    g_state.swap = 0;
    if (StreamSeek(g_state.stream, start, 0) != 0 || !ReadHeader()) return Failure();
    const bool rescale = RescaleDecide();
    if (!g_state.scaled) {
        const SlideHeaderRead& h = g_state.header;
        // A mismatch is no more than a notice; the slide is still drawn.
        if (std::strcmp(h.signature, kSlideSignature) != 0 || h.type != kSlideType ||
            h.level != kSlideLevel || h.fillMode != DisplayFillMode())
            ConsolePrint(Text353(kSlideMsgOtherDisplay, "The slide was made on another kind of display.\n"));
        DisplayBusyFlag = kDisplayBusyDrawing;
        RedrawCurrentViewport();
    }
    DrawRecords(rescale, target);
    DrawColour = savedColour;
    // Step 15: the common end.
    if (!g_state.scaled) {
        DisplayBusyFlag = 0;
        if (TiledLayout == 0 && CurrentViewport) ViewportDrawBorder(1);
    }
    // DrawRecords returns nothing, so a short read shows only in this flag. A flag left set from
    // before the call would count as a failure too.
    if (CommandFailedFlag()) return Failure();
    g_state.pending = 0;
    if (!(g_state.keepLibrary && g_state.libraryKept)) ReleaseKept();
    return 1;
}

int SlideShowScaled(const char* name, int x, int y, int width, int height, int target) {
    CommandFailedFlag() = 0;
    // A preloaded slide would be drawn in place of the one named here, so it is dropped. A library
    // kept open with nothing pending stays available.
    if (g_state.pending && g_state.stream) {
        CloseStream();
        g_state.libraryKept = false;
        g_state.keptLibrary.clear();
    }
    g_state.pending = 0;
    g_state.scaled = 1;
    g_state.scaledName = name ? name : "";
    g_state.originX = x;
    g_state.originY = y;
    g_state.widthLess1 = width - 1;
    g_state.heightLess1 = height - 1;
    // The rectangle's shape corrected for the pixels' own: 321 by 201 with square pixels gives 320
    // / 200 = 1.6. A height of 1 or less would divide by zero or give a negative shape, so it
    // takes 1.0.
    g_state.targetAspect = height > 1 ? (width - 1) * SlidePixelAspect() / (height - 1) : 1.0;
    const int result = SlideShow(kSlideNameDefault, target);
    // The failure is reported by the result alone; a bad picture does not make the surrounding
    // command count as failed.
    CommandFailedFlag() = 0;
    // Reset on every outcome, since SlideShow returns here in each case and the next ordinary show
    // must go to the viewport.
    g_state.scaled = 0;
    g_state.scaledName.clear();
    return result;
}

// ---- Commands -------------------------------------------------------------------------------------------

void SlideMakeViewCommand(int mode) {
    // Mode 0 writes the current viewport to a slide file, mode 1 shows a slide, and any other mode
    // fails the command.
    char name[kPathMax] = "";
    int flags = 0;
    if (mode == 0) {
        const int asked = InputFileName(Text308(kSlideMsgMakeTitle, "Make slide"),
                                        g_state.defaultName.c_str(), name, sizeof name, &flags,
                                        Text308(kSlideMsgMakePrompt, "Slide file to write"), kSlideExtension);
        InputStateGet().inputPending = 0;
        if (asked != 0) return;
        if (!CurrentViewport) {
            ConsolePrint(Text308(kSlideMsgNoViewport, "There is no view to record.\n"));
            CommandFailedFlag() = 1;
            return;
        }
        std::string path = name;
        // The dot is looked for after the last slash only, so "v1.2/plan" still gets the extension
        // while "plan.old" keeps its own.
        const std::size_t slash = path.rfind('/');
        if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
            path += kSlideExtension;
        if (SlideFileWrite(path.c_str(), SlideRecordCurrentViewport()) != 0) {
            ConsolePrint(Text308(kSlideMsgWriteFailed, "The slide %s could not be written.\n"), path.c_str());
            CommandFailedFlag() = 1;
            return;
        }
        // The name as entered, without the added extension, becomes the default for the next
        // prompt.
        g_state.defaultName = name;
        return;
    }
    if (mode != 1) {
        CommandFailedFlag() = 1;
        return;
    }
    if (CurrentViewport && CurrentViewport->hookValue) static_cast<void>(ViewportHookCall(0));
    // A slide preloaded by an earlier call is shown at once, without asking for a name.
    if (g_state.pending && g_state.stream) {
        IgnoreResult(SlideShow(kSlideNameDefault, 0));
        return;
    }
    flags = kSlideViewPromptFlags;
    const int asked = InputFileName(Text308(kSlideMsgViewTitle, "View slide"), g_state.defaultName.c_str(),
                                    name, sizeof name, &flags,
                                    Text308(kSlideMsgViewPrompt, "Slide file to view"), kSlideExtension);
    InputStateGet().inputPending = 0;
    // An answer of -4 leaves the command, while -1 takes the name offered as the default.
    if (asked == -4) return;
    if (asked == -1) std::snprintf(name, sizeof name, "%s", g_state.defaultName.c_str());
    g_state.inputName = name;
    // Preload and library forms are shown but not remembered, because the default is also offered
    // as the file to write in mode 0.
    if (name[0] != '*' && std::strchr(name, '(') == nullptr) g_state.defaultName = name;
    IgnoreResult(SlideShow(kSlideNameInput, 0));
}

}  // namespace drafter
