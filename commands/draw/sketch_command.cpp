// The freehand sketch command (sketch_command.h).
#include "commands/draw/sketch_command.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "commands/common/entity_prep.h"
#include "commands/display/segment_output.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "display/display_services.h"
#include "display/grid.h"
#include "display/regen.h"
#include "display/screen_output.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// The module's values. Ours: the edge-on tolerance of the UCS plane, the default increment, the idle
// wait of the event loop.
constexpr double kSketchPlaneTolerance = 1e-6;
constexpr double kSketchDefaultIncrement = 0.1;
constexpr int kSketchIdleMilliseconds = 5;
// The temporary colours: 3, or 1 when the current colour is 3.
constexpr int kSketchColour = 3;
constexpr int kSketchColourAlternate = 1;
// Keywords 1 to 6 and the actions they set.
constexpr int kKeywordActions[6] = {kSketchPen,    kSketchErase,     kSketchConnect,
                                    kSketchRecord, kSketchRecordEnd, kSketchDiscardEnd};
// Control keys of the drawing aids.
constexpr int kKeySnap = 2;
constexpr int kKeyIsoPlane = 5;
constexpr int kKeyGrid = 7;
constexpr int kKeyOrtho = 15;
// A temporary segment in the point file: four doubles, LSB first.
constexpr int kSegmentBytes = 32;

// Kept from one sketch to the next. Its sign carries a mode: a negative value makes SketchCommand
// set alternate, while the step length is the absolute value.
double g_increment = kSketchDefaultIncrement;
std::int16_t g_ortho = 0;

// The state of one sketch, shared by the event loop, the key handler and the actions.
// SketchCommand resets it before the run and again after it, so nothing here outlasts a sketch.
struct Engine {
    int running = 0;
    int penDown = 0;
    // The action waiting to run, or -1 for none. The key handler and NextEvent set it;
    // SketchCommand takes it and puts -1 back.
    int pending = -1;
    int colour = kSketchColour;
    // lastX and lastY are the point the next segment starts from and mean nothing until haveLast
    // is set. The cursor pair below follows the pointer with the pen up as well.
    bool haveLast = false;
    double lastX = 0, lastY = 0;
    bool haveCursor = false;
    double cursorX = 0, cursorY = 0;
    PagedFile* file = nullptr;
    int segments = 0;  // temporary segments in the file
    int alternate = 0;
};
Engine g_engine;

// Several of these texts are used as printf formats, so a replacement in the message file must
// keep the same conversions in the same order as the fallback.
const char* T(int item, const char* fallback) {
    return MsgTextOr(kSketchGroup, item, fallback);
}

// Has to run before the value is changed, as the callers here do, because it is handed the address
// of the live value. The enclosing block is registered first when the address cannot be encoded
// yet.
void RecordForUndo(void* block, std::size_t size, const void* value, int length, const char* caller) {
    std::uint16_t region = 0, offset = 0;
    if (!UndoAddressEncode(value, static_cast<std::size_t>(length), &region, &offset))
        UndoRegionRegister(block, size);
    UndoRecordChange(0, value, length, 1, caller);
}

// Takes plane coordinates of the UCS (z is 0) and converts them to world for the viewports.
// DrawColour is a shared setting, so it is put back afterwards. Callers pass colour 0 for segments
// that leave the temporary set.
void DrawSegment(const double s[4], int colour) {
    const Point3 a(s[0], s[1], 0.0), b(s[2], s[3], 0.0);
    Point3 wa, wb;
    PointUcsToWorld(&a, &wa);
    PointUcsToWorld(&b, &wb);
    const std::int16_t saved = DrawColour;
    DrawColour = static_cast<std::int16_t>(colour);
    WorldSegmentToViewports(&wa, &wb);
    DrawColour = saved;
}

// Segments sit in fixed slots, so the index alone gives the position: segment 3 starts at byte 96.
// The shifts put the low byte first whatever the byte order of the machine.
bool SegmentWrite(int index, const double s[4]) {
    unsigned char bytes[kSegmentBytes];
    for (int i = 0; i < 4; ++i) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &s[i], sizeof bits);
        for (int k = 0; k < 8; ++k) bytes[8 * i + k] = static_cast<unsigned char>(bits >> (8 * k));
    }
    return StreamSeek(g_engine.file, static_cast<long>(index) * kSegmentBytes, 0) == 0 &&
           StreamWrite(bytes, 1, sizeof bytes, g_engine.file) == sizeof bytes;
}
// Seeks every time because reads and writes share one file position. On a failed seek or a short
// read it returns false and leaves s untouched.
bool SegmentRead(int index, double s[4]) {
    unsigned char bytes[kSegmentBytes];
    if (StreamSeek(g_engine.file, static_cast<long>(index) * kSegmentBytes, 0) != 0 ||
        StreamRead(bytes, 1, sizeof bytes, g_engine.file) != sizeof bytes)
        return false;
    for (int i = 0; i < 4; ++i) {
        std::uint64_t bits = 0;
        // Runs from the highest byte down, since the lowest byte was stored first and must be
        // shifted in last.
        for (int k = 7; k >= 0; --k) bits = (bits << 8) | bytes[8 * i + k];
        std::memcpy(&s[i], &bits, sizeof bits);
    }
    return true;
}

void AddSegment(double x1, double y1, double x2, double y2) {
    const double s[4] = {x1, y1, x2, y2};
    // The count grows after a complete write, so a failed one is neither counted nor drawn.
    // Writing at the count also reuses the slots freed by Erase and Record.
    if (!SegmentWrite(g_engine.segments, s)) return;
    ++g_engine.segments;
    DrawSegment(s, g_engine.colour);
}

// The pen's step to a reported position.
void PenStep(double x, double y) {
    // Noted with the pen up too, because pen down and the line to the cursor both start from this
    // position.
    g_engine.haveCursor = true;
    g_engine.cursorX = x;
    g_engine.cursorY = y;
    if (!g_engine.penDown) return;
    // With no start point yet, the first position becomes the start and draws nothing.
    if (!g_engine.haveLast) {
        g_engine.haveLast = true;
        g_engine.lastX = x;
        g_engine.lastY = y;
        return;
    }
    const double step = std::fabs(g_increment);
    const double dx = x - g_engine.lastX, dy = y - g_engine.lastY;
    const double d = std::hypot(dx, dy);
    // The last point stays where it is on a short move, so small moves add up: with an increment
    // of 0.1, a move of 0.05 draws nothing, and a further 0.06 the same way draws one segment of
    // 0.11. The zero test keeps the divisions by d below valid.
    if (d < step || d == 0.0) return;
    if (!g_engine.alternate) {
        AddSegment(g_engine.lastX, g_engine.lastY, x, y);
        g_engine.lastX = x;
        g_engine.lastY = y;
        return;
    }
    // The alternate mode: segments of exactly the increment along the way.
    const int n = static_cast<int>(d / step);
    // With a step of 0.1 and a distance of 0.25, n is 2: the segments end at 0.1 and 0.2, and the
    // remaining 0.05 counts towards the next step because the last point stops at 0.2. dx, dy and
    // d are not recomputed, so the direction holds for the whole loop.
    for (int i = 0; i < n; ++i) {
        const double nx = g_engine.lastX + dx / d * step, ny = g_engine.lastY + dy / d * step;
        AddSegment(g_engine.lastX, g_engine.lastY, nx, ny);
        g_engine.lastX = nx;
        g_engine.lastY = ny;
    }
}

// Records the temporary segments as lines of the drawing.
void RecordAll() {
    const int count = g_engine.segments;
    int recorded = 0;
    for (int i = 0; i < count; ++i) {
        double s[4];
        if (!SegmentRead(i, s)) break;
        // Must come before the append: drawn afterwards, colour 0 would go over the new line.
        DrawSegment(s, 0);
        EntityNewOfType(kTypeCodeLine);
        EntityRecord().P1 = Point3(s[0], s[1], 0.0);
        EntityRecord().P2 = Point3(s[2], s[3], 0.0);
        if (EntityAppendAndDraw() == 0) ++recorded;
    }
    // Slot 0 is free again, so after a plain Record the sketch goes on with an empty temporary
    // set.
    g_engine.segments = 0;
    ConsolePrint(T(21, "%d lines recorded.\n"), recorded);
}

void DiscardAll() {
    for (int i = 0; i < g_engine.segments; ++i) {
        double s[4];
        if (SegmentRead(i, s)) DrawSegment(s, 0);
    }
    g_engine.segments = 0;
}

bool Perspective() {
    return CurrentViewport && (CurrentViewport->viewMode & kViewModePerspective);
}

// The current entity colour, through the current layer when it is by layer.
int CurrentColour() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    int colour = copy ? static_cast<int>(copy->values[kHeaderPosColor]) : 7;
    // 256 means by layer. The sign of the layer's colour index is dropped, so a layer with -3
    // counts as colour 3.
    if (colour == 256 && copy) {
        LegacyTableEntry layer{};
        LegacyTableHandle* h = LegacyTableHandleOf(kLegacyTableLayer);
        if (h &&
            LegacyTableFetchAltInTables(h, static_cast<int>(copy->values[kHeaderPosCurrentIds]), &layer) == 0)
            colour = std::abs(layer.colorIndex);
    }
    return colour;
}

// Whether the UCS plane is seen edge-on in the current viewport.
bool PlaneEdgeOn() {
    if (!CurrentViewport) return false;
    const Vector3 z(0, 0, 1);
    Vector3 normal;
    VectorUcsToWorld(&z, &normal);
    const Vector3& d = CurrentViewport->viewDirection();
    const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) *
                       std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // A direction without length counts as edge-on, which also avoids a division by zero.
    if (len == 0.0) return true;
    // The quotient is the cosine of the angle between view direction and plane normal. Looking
    // along x at a plane with normal z gives 0, so edge-on; looking straight down gives 1.
    return std::fabs((d.x * normal.x + d.y * normal.y + d.z * normal.z) / len) <= kSketchPlaneTolerance;
}

// The next event: 1 a reported position (in x, y), 3 a pending key action, 0 the input ended.
int NextEvent(double* x, double* y) {
    for (;;) {
        // A waiting action goes ahead of further pointer positions.
        if (g_engine.pending >= 0) return 3;
        // The reported positions first, then one key (from the keyboard of either host or a script: the
        // key handler sets the actions).
        Point3 p;
        int modifiers = 0;
        if (InputPointerEvent(&p, &modifiers)) {
            *x = p.x;
            *y = p.y;
            return 1;
        }
        InputState& s = InputStateGet();
        // Cleared before the read so that old text is not mistaken for a key below.
        s.line[0] = '\0';
        const int got = LineRead(kLineKindSingle, 1);
        // Tested again because the key handler may have set an action during the read. Cancel and
        // the end of input are turned into actions too: cancel discards the segments, the end of
        // input records them.
        if (g_engine.pending >= 0) return 3;
        if (InputWasCancelled()) {
            g_engine.pending = kSketchDiscardEnd;
            return 3;
        }
        if (s.inputAtEnd) {
            g_engine.pending = kSketchRecordEnd;
            return 3;
        }
        const bool keyTaken = got != 0 || s.line[0] != '\0';
        s.line[0] = '\0';
        s.inputPending = 0;
        // A key that set no action leads straight to the next read. The pause below is for rounds
        // with no input at all, so that waiting does not keep the processor busy.
        if (keyTaken) continue;
        MessagePumpNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(kSketchIdleMilliseconds));
    }
}

void Action(int action) {
    switch (action) {
        case kSketchPen:
            g_engine.penDown = !g_engine.penDown;
            // Starts the stroke at the cursor; otherwise the next step would draw a line from
            // where the previous stroke stopped.
            if (g_engine.penDown && g_engine.haveCursor) {
                g_engine.haveLast = true;
                g_engine.lastX = g_engine.cursorX;
                g_engine.lastY = g_engine.cursorY;
            }
            ConsolePrint(g_engine.penDown ? T(22, "<Pen down>\n") : T(23, "<Pen up>\n"));
            break;
        case kSketchLineToCursor:
            // Works with the pen up, and needs both a cursor position and an earlier point to draw
            // from.
            if (!g_engine.penDown && g_engine.haveCursor && g_engine.haveLast) {
                const int alternate = g_engine.alternate;
                g_engine.alternate = 0;
                AddSegment(g_engine.lastX, g_engine.lastY, g_engine.cursorX, g_engine.cursorY);
                g_engine.alternate = alternate;
                g_engine.lastX = g_engine.cursorX;
                g_engine.lastY = g_engine.cursorY;
            }
            break;
        case kSketchRecord:
            RecordAll();
            break;
        case kSketchRecordEnd:
            RecordAll();
            g_engine.running = 0;
            break;
        case kSketchDiscardEnd:
            DiscardAll();
            g_engine.running = 0;
            break;
        case kSketchErase: {
            ConsolePrint(T(8, "Erasing the last temporary segment.\n"));
            double s[4];
            // Takes the newest segment off by lowering the count; its bytes stay until the slot is
            // rewritten. After (0,0)-(1,0) and (1,0)-(2,0), the last point goes back to (1,0). The
            // pen is lifted so that the next pointer move does not draw at once.
            if (g_engine.segments > 0 && SegmentRead(g_engine.segments - 1, s)) {
                DrawSegment(s, 0);
                --g_engine.segments;
                g_engine.lastX = s[0];
                g_engine.lastY = s[1];
                g_engine.penDown = 0;
            }
            ConsolePrint(T(1, "Sketch: Pen eXit Quit Record Erase Connect .\n"));
            break;
        }
        case kSketchConnect: {
            ConsolePrint(T(9, "Connect: the pen goes down at the last end point.\n"));
            double s[4];
            // Picks up the end point of the newest temporary segment, so the next step joins on to
            // it. Right after Record the set is empty and there is nothing to connect to.
            if (g_engine.segments > 0 && SegmentRead(g_engine.segments - 1, s)) {
                g_engine.lastX = s[2];
                g_engine.lastY = s[3];
                g_engine.haveLast = true;
                g_engine.penDown = 1;
            } else {
                ConsolePrint(T(10, "There is no end point to connect to.\n"));
            }
            ConsolePrint(T(1, "Sketch: Pen eXit Quit Record Erase Connect .\n"));
            break;
        }
        default:
            break;
    }
}

const char* OnOff(int on) {
    return on ? T(24, "on") : T(25, "off");
}

}  // namespace

// Hands out the variable itself. A new length takes effect at the next pen step, but the sign is
// read once, when SketchCommand starts.
double& SketchIncrement() {
    return g_increment;
}

std::int16_t& SketchOrthoWord() {
    return g_ortho;
}

SketchState SketchStateGet() {
    return SketchState{g_engine.running, g_engine.penDown, g_engine.segments, g_engine.pending,
                       g_engine.colour};
}

// Runs while NextEvent reads a key. It does not carry out sketch actions but leaves them in
// pending and returns kKeyHandled; the drawing aids switch at once and return 0.
int SketchKeyHandler(int character) {
    int c = character & 0xFF;
    if (!CharIsLeadByte(c) && c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == '\r' || c == '\n' || c == ' ') {
        g_engine.pending = kSketchRecordEnd;
        return kKeyHandled;
    }
    if (c == '.') {
        g_engine.pending = kSketchLineToCursor;
        return kKeyHandled;
    }
    Viewport* v = CurrentViewport;
    switch (c) {
        case kKeySnap:
            if (v) {
                RecordForUndo(v, sizeof *v, &v->snapOn, sizeof v->snapOn, "snap");
                // Snap goes on only with a positive x spacing; without one it stays 0 and the
                // message reports off.
                v->snapOn = static_cast<std::int16_t>(v->snapOn ? 0 : (v->snapSpacingX > 0.0 ? 1 : 0));
                ConsolePrint(T(14, "<Snap %s>\n"), OnOff(v->snapOn));
            }
            return 0;
        case kKeyIsoPlane:
            if (v) {
                RecordForUndo(v, sizeof *v, &v->isoPlane, sizeof v->isoPlane, "isometric plane");
                // Cycles 0, 1, 2 and back to 0; the messages for the three planes must stay at
                // items 18, 19 and 20 in that order.
                v->isoPlane = static_cast<std::int16_t>((v->isoPlane + 1) % 3);
                ConsolePrint(T(17, "<Isoplane %s>\n"), T(18 + v->isoPlane, v->isoPlane == 0   ? "Left"
                                                                           : v->isoPlane == 1 ? "Top"
                                                                                              : "Right"));
            }
            return 0;
        case kKeyGrid:
            if (v) {
                RecordForUndo(v, sizeof *v, &v->gridOn, sizeof v->gridOn, "grid");
                v->gridOn = static_cast<std::int16_t>(!v->gridOn);
                if (v->gridOn) {
                    // The step is taken from the spacing and the shown mark cleared before
                    // GridDraw runs. Switching off redraws the viewport instead.
                    v->gridStepX = v->gridSpacingX;
                    v->gridStepY = v->gridSpacingY;
                    v->gridShown = 0;
                    static_cast<void>(GridDraw());
                } else {
                    v->gridShown = 0;
                    RedrawCurrentViewport();
                }
                ConsolePrint(T(15, "<Grid %s>\n"), OnOff(v->gridOn));
            }
            return 0;
        case kKeyOrtho:
            // Ortho is a variable of this module, not of the viewport, so it is its own undo block
            // and works without a current viewport.
            RecordForUndo(&g_ortho, sizeof g_ortho, &g_ortho, sizeof g_ortho, "ortho");
            g_ortho = static_cast<std::int16_t>(!g_ortho);
            ConsolePrint(T(16, "<Ortho %s>\n"), OnOff(g_ortho));
            return 0;
        default:
            break;
    }
    if (c < ' ') return 0;
    // The key as a one-letter answer against the action keywords.
    InputState& s = InputStateGet();
    char saved[4];
    // The matcher works on the shared input line, so the key is put there for the call and the
    // overwritten bytes are restored afterwards.
    std::memcpy(saved, s.line, sizeof saved);
    s.line[0] = static_cast<char>(c);
    s.line[1] = '\0';
    // The order of these words must match kKeywordActions, also in the message file: X matches the
    // fifth, eXit, which records and ends; Q the sixth, Quit, which discards and ends.
    const int k = InputMatchKeyword(T(41, "Pen Erase Connect Record eXit Quit"), 0);
    std::memcpy(s.line, saved, sizeof saved);
    if (k < 1 || k > 6) return 0;
    g_engine.pending = kKeywordActions[k - 1];
    return kKeyHandled;
}

void SketchCommand() {
    if (PlaneEdgeOn()) {
        ConsolePrint(T(3, "The view shows the coordinate system's plane edge-on.\n"));
        return;
    }
    // Recorded before the prompt, while the old increment is still in place.
    RecordForUndo(&g_increment, sizeof g_increment, &g_increment, sizeof g_increment, "sketch increment");
    char prompt[120];
    std::snprintf(prompt, sizeof prompt, T(4, "Record increment <%.4f>: "), g_increment);
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputCallerPrompt;
    r.prompt = prompt;
    double value = g_increment;
    const int got = InputGetDistance(&r, &value);
    if (got == kInputCancel) return;
    // An empty answer or a zero keeps the previous increment; a negative value passes this test
    // and selects the fixed-length mode.
    if (got == kInputOk && value != 0.0) g_increment = value;
    InputStateGet().inputPending = 0;

    g_engine = Engine{};
    g_engine.alternate = g_increment < 0.0 ? 1 : 0;
    // Keeps the temporary segments distinct from lines in the current colour: with current colour
    // 3 they are drawn in 1, otherwise in 3.
    g_engine.colour = CurrentColour() == kSketchColour ? kSketchColourAlternate : kSketchColour;
    g_engine.file = StreamOpen(nullptr, "w+bt");
    if (!g_engine.file) {
        ConsolePrint(T(5, "The sketch's temporary file could not be opened.\n"));
        CommandFailedFlag() = 1;
        return;
    }
    PendingUiRefresh();
    g_engine.running = 1;
    // From here on the old handler has to be put back, so the loop is left through running and not
    // by a return.
    const KeyHandlerHook oldHandler = InputKeyHandlerSet(&SketchKeyHandler);
    ConsolePrint(T(1, "Sketch: Pen eXit Quit Record Erase Connect .\n"));
    while (g_engine.running) {
        double x = 0, y = 0;
        const int event = NextEvent(&x, &y);
        if (event == 1) {
            PenStep(x, y);
            continue;
        }
        const int action = g_engine.pending;
        // Cleared before the action runs, so that an action set meanwhile is kept for the next
        // round.
        g_engine.pending = -1;
        if (action < 0) continue;
        // In a perspective view just the two ending actions go through, so the sketch can still be
        // left there.
        if (Perspective() && action != kSketchRecordEnd && action != kSketchDiscardEnd) {
            ConsolePrint(T(7, "That does not work in a perspective view.\n"));
            continue;
        }
        Action(action);
    }
    InputKeyHandlerSet(oldHandler);
    // Comes before the reset below, which drops the file pointer.
    IgnoreResult(StreamCloseAndDelete(g_engine.file));
    g_engine = Engine{};
    ViewportsChainAll();
    DragFeedbackClear();
}

}  // namespace drafter
