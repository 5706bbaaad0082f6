/*
 * Turns a Type 1 charstring into path and hint calls on a sink, and flattens cubic curves to lines
 * by halving. Type1GlyphOutline sets up one Interpreter per glyph; Call decrypts a charstring, Run
 * decodes it byte by byte, and Escape and Seac handle the longer operators, with subroutines and
 * accent parts going back through Call. They all share one operand stack, current point and
 * contour state, so the order in which these change matters. Failures travel up as false with a
 * code left in the state. Type1GlyphBox runs the same path with a sink that only gathers bounds,
 * while the flattening functions use none of this state.
 */
#include "display/fonts/outline_engine_type1.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace drafter {

namespace {

// Charstring operators.
enum : int {
    // These all lie below 32 because Run takes any byte from 32 up as the start of a number.
    kOpHstem = 1, kOpVstem = 3, kOpVmoveto = 4, kOpRlineto = 5, kOpHlineto = 6, kOpVlineto = 7,
    kOpRrcurveto = 8, kOpClosepath = 9, kOpCallsubr = 10, kOpReturn = 11, kOpEscape = 12, kOpHsbw = 13,
    kOpEndchar = 14, kOpRmoveto = 21, kOpHmoveto = 22, kOpVhcurveto = 30, kOpHvcurveto = 31,
};
// Values of the byte that follows kOpEscape; they overlap the single-byte codes, so the two sets
// need separate switches.
enum : int {
    kEscDotsection = 0, kEscVstem3 = 1, kEscHstem3 = 2, kEscSeac = 6, kEscSbw = 7, kEscDiv = 12,
    kEscCallothersubr = 16, kEscPop = 17, kEscSetcurrentpoint = 33,
};
// The other-subroutines the engine knows: flex end, flex start, flex point, hint replacement.
enum : int { kOtherFlexEnd = 0, kOtherFlexStart = 1, kOtherFlexPoint = 2, kOtherHintReplace = 3 };

// State of one glyph's interpretation. The first five members are filled in this order by the
// brace initialiser in Type1GlyphOutline, so keep new members after them or change that line too.
// The pointers are borrowed.
struct Interpreter {
    const Type1FontRecord* font;
    Type1PathSink* sink;
    Type1GlyphMetrics* metrics;
    // Added to every absolute position (side bearing, setcurrentpoint). Seac shifts it while the
    // accent is drawn and then puts it back.
    double originX, originY;
    double stack[kType1StackMax] = {};
    int top = 0;
    std::vector<double> ps{};  // results of other-subroutines, taken by pop (last first)
    double x = 0, y = 0;     // current point
    double sbX = 0, sbY = 0; // the side-bearing point the stems are relative to
    bool open = false;       // a contour has been started in the sink
    // A move was taken but not yet passed to the sink; it goes out with the first line or curve,
    // so of several moves in a row only the last is seen.
    bool movePending = false;
    // While set, moves collect flex points and leave the contour alone.
    bool flexing = false;
    int flexCount = 0;
    double flexStartX = 0, flexStartY = 0;  // the point the flex curves start from
    double flex[kType1FlexPoints][2] = {};
    bool ended = false;
    bool inSeac = false;
    // Calls in progress, with the glyph's own charstring counted as 1.
    int depth = 0;
    int error = 0;

    // Keeps the first error and returns false, so that callers can write "return Fail()" and every
    // level above stops.
    bool Fail() {
        if (!error) error = kType1ErrCharStringBad;
        return false;
    }
    bool Push(double v) {
        if (top >= kType1StackMax) return Fail();
        stack[top++] = v;
        return true;
    }

    void MoveTo(double nx, double ny) {
        x = nx;
        y = ny;
        // In a flex, the moves only mark points: the contour stays open and nothing reaches the
        // sink until the flex ends. The bound keeps further points from running past the array.
        if (flexing) {
            if (flexCount < kType1FlexPoints) {
                flex[flexCount][0] = x;
                flex[flexCount][1] = y;
                ++flexCount;
            }
            return;
        }
        // A new move ends the contour before it, even when the charstring gave no closepath.
        if (open) {
            sink->ClosePath();
            open = false;
        }
        movePending = true;
    }
    void StartIfPending() {
        // A line after closepath without a move starts a contour at the current point.
        if (movePending || !open) {
            sink->MoveTo(x, y);
            open = true;
            movePending = false;
        }
    }
    void LineTo(double nx, double ny) {
        // Must come before x and y change, since a pending contour starts at the old current
        // point.
        StartIfPending();
        x = nx;
        y = ny;
        sink->LineTo(x, y);
    }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
        StartIfPending();
        sink->CurveTo(x1, y1, x2, y2, x3, y3);
        x = x3;
        y = y3;
    }
    // Does nothing in the sink when no contour is open, so it can be called again after endchar.
    // The current point stays where it was.
    void ClosePath() {
        if (open) sink->ClosePath();
        open = false;
        movePending = false;
    }

    bool Run(const std::uint8_t* data, std::uint32_t length);
    bool Call(const std::uint8_t* cipher, std::uint32_t length);
    bool Escape(int op);
    bool Seac();
};

// Decrypts a charstring and runs it.
bool Interpreter::Call(const std::uint8_t* cipher, std::uint32_t length) {
    // The extra level is for the glyph's own charstring: with a limit of 10, the glyph runs at
    // depth 1 and its subroutines at 2 to 11. The parts of an accented character use up a level as
    // well.
    if (depth >= kType1SubrDepthMax + 1) return Fail();
    // A lenIV of 0xFFFF marks charstrings stored unencrypted, which also have no leading bytes to
    // drop.
    const bool plain = font->lenIV == 0xFFFF;
    const std::uint32_t skip = plain ? 0 : font->lenIV;
    if (length < skip) return Fail();
    // Each call has its own buffer, so a subroutine can't disturb the bytes its caller is still
    // reading.
    std::vector<std::uint8_t> data(length);
    std::uint16_t key = kCharStringKey;
    // The leading bytes are decrypted too, although they are dropped: each key depends on the
    // cipher byte before it, so skipping them would garble the rest.
    for (std::uint32_t i = 0; i < length; ++i) {
        if (plain) {
            data[i] = cipher[i];
        } else {
            data[i] = static_cast<std::uint8_t>(cipher[i] ^ (key >> 8));
            key = Type1KeyNext(cipher[i], key);
        }
    }
    ++depth;
    const bool ok = Run(data.data() + skip, length - skip);
    --depth;
    return ok;
}

// Numbers are pushed, and operators take their operands from the top of the stack and then clear
// it, except those that leave results for the next operator. Running out of bytes without return
// or endchar counts as success; the callers close what is still open.
bool Interpreter::Run(const std::uint8_t* data, std::uint32_t length) {
    std::uint32_t at = 0;
    // The ended flag also stops the outer levels when endchar is met inside a subroutine.
    while (at < length && !ended) {
        const int v = data[at++];
        if (v >= 32) {
            double value;
            // One byte gives -107 to 107: 139 is 0 and 239 is 100.
            if (v <= 246) {
                value = v - 139;
            } else if (v <= 250) {
                if (at >= length) return Fail();
                // Two bytes give 108 to 1131: 248, 10 is 1 * 256 + 10 + 108 = 374.
                value = (v - 247) * 256 + data[at++] + 108;
            } else if (v <= 254) {
                if (at >= length) return Fail();
                // The mirror range, -108 to -1131: 252, 10 is -256 - 10 - 108 = -374.
                value = -(v - 251) * 256 - data[at++] - 108;
            } else {
                if (at + 4 > length) return Fail();
                // Byte 255 leads a big-endian 32-bit integer. It is built unsigned, so that
                // shifting the top byte can't overflow, and then read as signed.
                const std::uint32_t u = static_cast<std::uint32_t>(data[at]) << 24 |
                                        static_cast<std::uint32_t>(data[at + 1]) << 16 |
                                        static_cast<std::uint32_t>(data[at + 2]) << 8 | data[at + 3];
                at += 4;
                value = static_cast<std::int32_t>(u);
            }
            if (!Push(value)) return false;
            continue;
        }
        const double* s = stack;
        // Checks for at least n operands. The cases read from the top down, so surplus entries
        // lower on the stack are ignored.
        auto need = [&](int n) { return top >= n || Fail(); };
        switch (v) {
            case kOpHstem:
                if (!need(2)) return false;
                // Stem positions are relative to the side-bearing point: after hsbw with 50 and
                // 600 at origin 0, a vstem of 20 and 30 reaches the sink as position 70, width 30.
                sink->Stem(1, sbY + s[top - 2], s[top - 1]);
                break;
            case kOpVstem:
                if (!need(2)) return false;
                sink->Stem(0, sbX + s[top - 2], s[top - 1]);
                break;
            case kOpVmoveto:
                if (!need(1)) return false;
                MoveTo(x, y + s[top - 1]);
                break;
            case kOpHmoveto:
                if (!need(1)) return false;
                MoveTo(x + s[top - 1], y);
                break;
            case kOpRmoveto:
                if (!need(2)) return false;
                MoveTo(x + s[top - 2], y + s[top - 1]);
                break;
            case kOpRlineto:
                if (!need(2)) return false;
                LineTo(x + s[top - 2], y + s[top - 1]);
                break;
            case kOpHlineto:
                if (!need(1)) return false;
                LineTo(x + s[top - 1], y);
                break;
            case kOpVlineto:
                if (!need(1)) return false;
                LineTo(x, y + s[top - 1]);
                break;
            case kOpRrcurveto: {
                if (!need(6)) return false;
                const double* a = s + top - 6;
                // Each pair is an offset from the point before it, not from the start of the
                // curve.
                const double x1 = x + a[0], y1 = y + a[1], x2 = x1 + a[2], y2 = y1 + a[3];
                CurveTo(x1, y1, x2, y2, x2 + a[4], y2 + a[5]);
                break;
            }
            case kOpVhcurveto: {
                if (!need(4)) return false;
                const double* a = s + top - 4;
                // Leaves vertically and arrives horizontally: the first control point keeps the
                // start's x, and the second has the end's y.
                const double x1 = x, y1 = y + a[0], x2 = x1 + a[1], y2 = y1 + a[2];
                CurveTo(x1, y1, x2, y2, x2 + a[3], y2);
                break;
            }
            case kOpHvcurveto: {
                if (!need(4)) return false;
                const double* a = s + top - 4;
                // Leaves horizontally and arrives vertically, the reverse of the case above.
                const double x1 = x + a[0], y1 = y, x2 = x1 + a[1], y2 = y1 + a[2];
                CurveTo(x1, y1, x2, y2, x2, y2 + a[3]);
                break;
            }
            case kOpClosepath:
                ClosePath();
                break;
            case kOpCallsubr: {
                if (!need(1)) return false;
                // The number is popped first, so the subroutine sees only the operands meant for
                // it. A fractional number or an unknown subroutine fails.
                const double n = s[--top];
                const Type1Subr* subr = Type1SubrGet(font, static_cast<int>(n));
                if (n != std::floor(n) || !subr) return Fail();
                if (!Call(subr->data, subr->length)) return false;
                continue;  // the subroutine's operands stay on the stack
            }
            // Leaves before the stack is cleared, so the caller gets what the subroutine pushed.
            case kOpReturn:
                return true;
            case kOpHsbw:
                if (!need(2)) return false;
                // The parts of an accented character run at depth 2 or more, so their widths don't
                // replace those of the whole character.
                if (!inSeac || depth <= 1) {
                    metrics->sideBearingX = s[top - 2];
                    metrics->sideBearingY = 0;
                    metrics->advanceX = s[top - 1];
                    metrics->advanceY = 0;
                }
                // The side bearing sets the current point without a move to the sink; the first
                // contour's move is relative to it.
                x = originX + s[top - 2];
                y = originY;
                sbX = x, sbY = y;
                break;
            case kOpEndchar:
                ClosePath();
                ended = true;
                break;
            case kOpEscape: {
                if (at >= length) return Fail();
                const int op = data[at++];
                if (op == kEscCallothersubr || op == kEscDiv || op == kEscPop) {
                    if (!Escape(op)) return false;
                    continue;  // these leave results on the stack
                }
                if (!Escape(op)) return false;
                // Set here by Seac, which has drawn the whole character; nothing after it is to
                // run.
                if (ended) return true;
                break;
            }
            default:
                return Fail();
        }
        top = 0;
    }
    return true;
}

bool Interpreter::Escape(int op) {
    const double* s = stack;
    switch (op) {
        case kEscDotsection:
            top = 0;
            return true;
        case kEscVstem3:
        case kEscHstem3: {
            if (top < 6) return Fail();
            const int axis = op == kEscHstem3 ? 1 : 0;
            double stems[6];
            // Even entries are positions and get the side-bearing offset; odd ones are widths and
            // stay as they are.
            for (int i = 0; i < 6; ++i) stems[i] = s[top - 6 + i] + (i % 2 == 0 ? (axis ? sbY : sbX) : 0.0);
            sink->Stem3(axis, stems);
            top = 0;
            return true;
        }
        case kEscSbw:
            if (top < 4) return Fail();
            if (!inSeac || depth <= 1) {
                metrics->sideBearingX = s[top - 4];
                metrics->sideBearingY = s[top - 3];
                metrics->advanceX = s[top - 2];
                metrics->advanceY = s[top - 1];
            }
            x = originX + s[top - 4];
            y = originY + s[top - 3];
            sbX = x, sbY = y;
            top = 0;
            return true;
        case kEscDiv:
            if (top < 2) return Fail();
            if (s[top - 1] == 0) return Fail();
            // Gives fractions that the integer encoding lacks: 1005 2 div leaves 502.5 in place of
            // both operands.
            stack[top - 2] = s[top - 2] / s[top - 1];
            --top;
            return true;
        case kEscSetcurrentpoint:
            if (top < 2) return Fail();
            // Only moves the current point; no contour is closed or begun. After a flex it
            // receives the end point the flex handed back.
            x = originX + s[top - 2];  // absolute in the glyph's own coordinates
            y = originY + s[top - 1];
            top = 0;
            return true;
        case kEscPop:
            if (ps.empty()) return Fail();
            // Moves one result from the other-subroutine list to the operand stack; asking for
            // more than were left is an error.
            if (!Push(ps.back())) return false;
            ps.pop_back();
            return true;
        case kEscSeac:
            return Seac();
        case kEscCallothersubr: {
            if (top < 2) return Fail();
            const int other = static_cast<int>(s[top - 1]);
            const int count = static_cast<int>(s[top - 2]);
            // The operands are the arguments, their count and the subroutine number. For "h x y 3
            // 0 callothersubr" top is 5, count is 3, other is 0, and args starts at h.
            if (count < 0 || count > top - 2) return Fail();
            const double* args = s + top - 2 - count;
            // Results that were never popped are dropped, so a later pop can't pick up a stale
            // value.
            ps.clear();
            switch (other) {
                case kOtherFlexStart:
                    flexing = true;
                    flexCount = 0;
                    // The moves that follow change x and y, so the true start of the curves is
                    // saved here.
                    flexStartX = x;
                    flexStartY = y;
                    break;
                case kOtherFlexPoint:
                    break;  // the point was taken at the moveto
                case kOtherFlexEnd: {
                    // Needs a flex start and seven stored points. Point 0 is only the reference
                    // the next moves are relative to and is never drawn.
                    if (!flexing || count != 3 || flexCount != kType1FlexPoints) return Fail();
                    flexing = false;
                    // Back to the start before drawing: if the contour is still pending, the line
                    // or curve below begins it at the current point.
                    x = flexStartX;
                    y = flexStartY;
                    const auto& f = flex;
                    const double start[2] = {flexStartX, flexStartY};
                    // args[0] is the flex height. The sink decides between one straight line to
                    // the end and two curves that join at point 3.
                    if (sink->FlexFlat(args[0], start, f[3], f[6])) {
                        LineTo(f[6][0], f[6][1]);
                    } else {
                        CurveTo(f[1][0], f[1][1], f[2][0], f[2][1], f[3][0], f[3][1]);
                        CurveTo(f[4][0], f[4][1], f[5][0], f[5][1], f[6][0], f[6][1]);
                    }
                    // The end point, taken by "pop pop setcurrentpoint" as x then y (glyph coordinates).
                    ps.push_back(f[6][1] - originY);
                    // Pushed last and so popped first: the stack then holds x, y as
                    // setcurrentpoint reads them. The origin is taken off here because
                    // setcurrentpoint adds it again.
                    ps.push_back(f[6][0] - originX);
                    break;
                }
                case kOtherHintReplace:
                    sink->HintsReplace();
                    // In "4 1 3 callothersubr pop callsubr" the 4 is handed back, and callsubr
                    // then runs subroutine 4 with the new stems.
                    for (int i = count - 1; i >= 0; --i) ps.push_back(args[i]);
                    break;
                default:
                    // Hint replacement hands its argument (the subroutine of the new hints) back; others
                    // hand back their arguments, first one first.
                    for (int i = count - 1; i >= 0; --i) ps.push_back(args[i]);
                    break;
            }
            // Takes off only the arguments, count and number; operands below them stay for a later
            // operator.
            top -= 2 + count;
            return true;
        }
        default:
            return Fail();
    }
}

// Draws an accented character from two other glyphs of the font, named by their standard encoding
// codes, and ends the charstring that asked for it.
bool Interpreter::Seac() {
    if (top < 5) return Fail();
    if (inSeac) return Fail();  // one level only
    const double* s = stack + top - 5;
    // All five operands are copied out here, since both parts reuse the stack.
    const double asb = s[0], adx = s[1], ady = s[2];
    const int base = static_cast<int>(s[3]), accent = static_cast<int>(s[4]);
    if (base < 0 || base > 255 || accent < 0 || accent > 255) return Fail();
    int missing = 0;
    const Type1CharString* b = CharStringFind(font, Type1StandardName(base), &missing);
    const Type1CharString* a = CharStringFind(font, Type1StandardName(accent), &missing);
    // A part the font lacks makes the whole charstring bad; the lookup's own error code isn't
    // passed on.
    if (!b || !a) return Fail();
    top = 0;
    // The values from the composite's own hsbw or sbw, kept as the result whatever its parts
    // declare.
    const Type1GlyphMetrics own = *metrics;
    inSeac = true;
    const double saveX = originX, saveY = originY;
    // The base character at the origin, then the accent moved by (adx - asb, ady); each with its own hints.
    ended = false;
    sink->HintsReplace();
    if (!Call(b->data, b->length)) return false;
    // Covers a base that stops without endchar, so its contour can't run on into the accent.
    ClosePath();
    // The base's endchar set the flag, which would stop the accent before its first byte.
    ended = false;
    top = 0;
    // With the origin at 0, asb 20, adx 150 and ady 200, the accent's origin is (130, 200); its
    // own side bearing of 20 then starts it at x = 150.
    originX = saveX + adx - asb;
    originY = saveY + ady;
    x = originX;
    y = originY;
    sink->HintsReplace();
    if (!Call(a->data, a->length)) return false;
    ClosePath();
    originX = saveX;
    originY = saveY;
    inSeac = false;
    *metrics = own;
    // Stops the composite's charstring and any subroutine it is in.
    ended = true;
    return true;
}

// Collects the bounds of all points it is sent. Control points count too, so the box can be larger
// than the curve itself.
struct BoxSink : Type1PathSink {
    double box[4] = {0, 0, 0, 0};
    bool any = false;
    void Add(double px, double py) {
        // The first point sets both corners; otherwise the initial zeros would pull the box to the
        // origin.
        if (!any) {
            box[0] = box[2] = px;
            box[1] = box[3] = py;
            any = true;
            return;
        }
        box[0] = std::fmin(box[0], px);
        box[1] = std::fmin(box[1], py);
        box[2] = std::fmax(box[2], px);
        box[3] = std::fmax(box[3], py);
    }
    void MoveTo(double px, double py) override { Add(px, py); }
    void LineTo(double px, double py) override { Add(px, py); }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
        Add(x1, y1);
        Add(x2, y2);
        Add(x3, y3);
    }
    void ClosePath() override {}
};

// Carries the caller's 32-bit callback and its context through the single context pointer of a
// CubicLeaf.
struct LineTarget {
    void (*line)(std::int32_t x, std::int32_t y, void* context);
    void* context;
};

void LeafLine(std::int64_t x, std::int64_t y, void* target) {
    const auto* t = static_cast<const LineTarget*>(target);
    // The narrowing loses nothing: midpoints are weighted means of the control points, which came
    // in as 32-bit values.
    t->line(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), t->context);
}

}  // namespace

// A missing glyph returns before the metrics are touched; otherwise they are zeroed first. On a
// later error the sink may already have received part of the outline.
int Type1GlyphOutline(const Type1FontRecord* font, const char* name, double originX, double originY,
                      Type1PathSink* sink, Type1GlyphMetrics* metrics) {
    int error = 0;
    const Type1CharString* glyph = CharStringFind(font, name, &error);
    if (!glyph) return error;
    Type1GlyphMetrics scratch;
    // metrics may be null: the values then go to a local that is thrown away.
    Interpreter run{font, sink, metrics ? metrics : &scratch, originX, originY};
    *run.metrics = Type1GlyphMetrics{};
    // The start point for a charstring that draws before any hsbw or sbw.
    run.x = originX;
    run.y = originY;
    if (!run.Call(glyph->data, glyph->length)) return run.error ? run.error : kType1ErrCharStringBad;
    // Closes the last contour of a charstring that ran out without endchar.
    run.ClosePath();
    return 0;
}

int Type1GlyphBox(const Type1FontRecord* font, const char* name, double box[4], Type1GlyphMetrics* metrics) {
    BoxSink sink;
    const int error = Type1GlyphOutline(font, name, 0, 0, &sink, metrics);
    // After a failure the points gathered so far are discarded, so the box is never a partial one.
    for (int i = 0; i < 4; ++i) box[i] = error ? 0 : sink.box[i];
    return error;
}

// Pieces are sent in order from p0 to p3. With x values 0, 4, 4, 0 in units and y all 0, the
// measure is 4 + 4 / 2 = 6, then 1.5 for each half, then 0.375 for each quarter, so there are four
// leaves. Evenly spaced points on a straight line measure 0 and give one leaf.
void CubicFlattenFixed(const std::int64_t p[8], int bits, CubicLeaf leaf, void* context) {
    // Depth first without recursion: the piece on top is measured, and either sent or replaced by its two
    // halves (the left one on top). Each level leaves at most one right half waiting.
    struct Piece {
        std::int64_t p[8];
        int level;
    };
    constexpr int kLevels = 16;
    // A piece's index never exceeds its level, and a piece at level 16 isn't split, so index 16 is
    // the highest used.
    Piece stack[kLevels + 1];
    for (int k = 0; k < 8; ++k) stack[0].p[k] = p[k];
    stack[0].level = 0;
    const std::int64_t unit = std::int64_t{1} << bits;
    int top = 0;
    while (top >= 0) {
        Piece& piece = stack[top];
        const std::int64_t* q = piece.p;
        std::int64_t measure = 0;
        for (int axis = 0; axis < 2; ++axis) {
            // The second difference shows how far a control point is from the middle of its
            // neighbours; it is 0 when they are evenly spaced.
            const std::int64_t d1 = std::llabs(q[axis] - 2 * q[2 + axis] + q[4 + axis]);
            const std::int64_t d2 = std::llabs(q[2 + axis] - 2 * q[4 + axis] + q[6 + axis]);
            const std::int64_t m = d1 > d2 ? d1 + d2 / 2 : d2 + d1 / 2;
            if (m > measure) measure = m;
        }
        // The level limit ends the halving even if the measure is still too large, and also keeps
        // the stack within bounds.
        if (measure < unit || piece.level >= kLevels) {
            leaf((q[0] + 3 * q[2] + 3 * q[4] + q[6] + 4) >> 3, (q[1] + 3 * q[3] + 3 * q[5] + q[7] + 4) >> 3,
                 context);
            --top;
            continue;
        }
        // de Casteljau halves: the right one stays in place, the left one goes on top.
        Piece& left = stack[top + 1];
        for (int axis = 0; axis < 2; ++axis) {
            // Read before the writes below, because q points into the piece that is overwritten.
            // Each pass touches only its own axis.
            const std::int64_t p0 = q[axis], p1 = q[2 + axis], p2 = q[4 + axis], p3 = q[6 + axis];
            const std::int64_t a = (p0 + p1) / 2, b = (p1 + p2) / 2, c = (p2 + p3) / 2;
            const std::int64_t d = (a + b) / 2, e = (b + c) / 2, m = (d + e) / 2;
            left.p[axis] = p0, left.p[2 + axis] = a, left.p[4 + axis] = d, left.p[6 + axis] = m;
            piece.p[axis] = m, piece.p[2 + axis] = e, piece.p[4 + axis] = c, piece.p[6 + axis] = p3;
        }
        // Both halves move down one level, so the one left waiting is also bound by the limit.
        left.level = ++piece.level;
        ++top;
    }
}

void Type1CubicFlatten(const std::int32_t p[8], void (*line)(std::int32_t x, std::int32_t y, void* context),
                       void* context) {
    std::int64_t wide[8];
    // Widened so that the sums in the halving and the midpoint formula can't overflow 32 bits.
    for (int i = 0; i < 8; ++i) wide[i] = p[i];
    LineTarget target{line, context};
    CubicFlattenFixed(wide, 16, &LeafLine, &target);
    // The last leaf stops at the middle of its piece, so the exact end point is sent here.
    line(p[6], p[7], context);
}

}  // namespace drafter
