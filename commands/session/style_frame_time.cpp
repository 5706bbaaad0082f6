// The text style, saved frame and time commands and the date helpers (style_frame_time.h).
#include "commands/session/style_frame_time.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/view/viewport_settings.h"
#include "database/core/date_value.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "devices/mode_values.h"
#include "display/regen.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "entities/shape.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/text_match.h"
#include "geometry/point_vector.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

const char* T(int group, int item, const char* fallback) {
    return MsgTextOr(group, item, fallback);
}

HeaderLegacyCopy* Header() {
    return HeaderLegacyHooksGet().copy;
}

// Records a value of a registered block for undo.
void RecordForUndo(void* block, std::size_t blockSize, const void* value, int length, const char* caller) {
    // Call this before the value is changed, since undo needs the old content. An address that
    // cannot be encoded yet lies in a block not registered so far, so the block is registered on
    // first use and the change is recorded after that.
    std::uint16_t region = 0, offset = 0;
    if (!UndoAddressEncode(value, static_cast<std::size_t>(length), &region, &offset))
        UndoRegionRegister(block, blockSize);
    UndoRecordChange(0, value, length, 1, caller);
}

// ---- Text style ----

constexpr std::uint8_t kStyleSkipFlags = 0x01 | 0x80;
constexpr const char* kStyleDefaultPattern = "*";
constexpr int kStyleListPage = 20;

// The current text style is kept in the header as a table index, one place after
// kHeaderPosCurrentIds. Without a header copy the answer is index 0.
int CurrentStyleIndex() {
    const HeaderLegacyCopy* copy = Header();
    return copy ? static_cast<int>(copy->values[kHeaderPosCurrentIds + 1]) : 0;
}

std::string StyleName(int index) {
    LegacyTableEntry entry{};
    LegacyTableHandle* h = LegacyTableHandleOf(kLegacyTableTextStyle);
    // A missing table or a record that cannot be fetched gives an empty name, which
    // CurrentStyleCommand then shows as "<>" in its prompt.
    if (!h || LegacyTableFetchAltInTables(h, index, &entry) != 0) return {};
    return entry.name;
}

// The index of a style by its exact name, skipping the flagged records → the index or -1.
int StyleFind(const char* name) {
    LegacyTableHandle* h = LegacyTableHandleOf(kLegacyTableTextStyle);
    if (!h) return -1;
    const int max = LegacyTableMaxIndex(h);
    for (int i = 0; i <= max; ++i) {
        LegacyTableEntry entry{};
        if (LegacyTableFetchAltInTables(h, i, &entry) != 0) continue;
        if (entry.flags & kStyleSkipFlags) continue;
        // The comparison is exact, including upper and lower case. Records with either of the skip
        // flags were passed over above, so a style left out of the list cannot be made current by
        // name either.
        if (std::strcmp(entry.name, name) == 0) return i;
    }
    return -1;
}

// ---- Saved frame ----

struct SavedFrame {
    // Holds three points of three values each, in the order SavedFrameDefine asks for them: the
    // origin, the point on the X axis and the point on the Y axis.
    double frame[9] = {};
    double direction[3] = {0.0, 0.0, 1.0};
    int flags = 0;
};
// One frame for the whole program, written only by SavedFrameAccess and SavedFrameReset. Its flags
// stay 0 until a frame is stored.
SavedFrame g_frame;
// The fixed ninth value of a stored frame and the default direction. Ours.
constexpr double kFrameNinthValue = 0.0;

void FrameDisplaySet(int on) {
    DisplayModeValueSet(on, 0);
}

// ---- Times ----

TimeServices g_time{};

void PrintStamp(const char* label, const std::int32_t stamp[2], bool duration) {
    std::int16_t t[7];
    if (duration) {
        // A duration is whole days plus milliseconds, and the days are not folded into the hours:
        // 5025678 ms prints as 01:23:45.678.
        const std::int32_t ms = stamp[1];
        ConsolePrint("%-24s%d days %02d:%02d:%02d.%03d\n", label, stamp[0], ms / 3600000, ms / 60000 % 60,
                     ms / 1000 % 60, ms % 1000);
        return;
    }
    // A day number of 0 means that the time was never set, so a dash is printed instead of a date.
    if (stamp[0] == 0) {
        ConsolePrint("%-24s-\n", label);
        return;
    }
    DateTimeFromStamp(stamp, t);
    ConsolePrint("%-24s%02d/%02d/%04d %02d:%02d:%02d.%03d\n", label, t[0], t[1], t[2], t[3], t[4], t[5],
                 t[6]);
}

void TimeDisplay() {
    // Without a read service there is nothing to show, and not even the labels are printed.
    if (!g_time.read) return;
    std::int32_t now[2], updated[2], total[2], timer[2];
    g_time.read(now, updated, total, timer);
    PrintStamp(T(kTimeGroup, 6, "Current time:"), now, false);
    PrintStamp(T(kTimeGroup, 8, "Last updated:"), updated, false);
    PrintStamp(T(kTimeGroup, 9, "Total editing time:"), total, true);
    PrintStamp(T(kTimeGroup, 10, "Elapsed timer:"), timer, true);
    // The timer state is reached through a pointer that may be missing at two levels, the service
    // and its result; either case reads as off.
    const std::int16_t* on = g_time.timerOn ? g_time.timerOn() : nullptr;
    ConsolePrint(on && *on ? T(kTimeGroup, 11, "Timer on.\n") : T(kTimeGroup, 12, "Timer off.\n"));
}

}  // namespace

// ---- Text style -----------------------------------------------------------------------------------------

int CurrentStyleList(int quiet) {
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputAnyText | kInputCallerPrompt;
    r.prompt = T(kStyleGroup, 18, "Text styles to list <*>: ");
    const int got = InputGetOption(&r);
    if (got == kInputCancel) return got;
    // Only typed text replaces the star pattern, so an empty answer lists all styles that are not
    // flagged.
    std::string pattern = kStyleDefaultPattern;
    if (got == kInputText && InputStateGet().line[0]) pattern = InputStateGet().line;
    InputStateGet().inputPending = 0;
    // With quiet set, or without echoed prompts, the question is still asked and its answer taken,
    // but nothing is listed.
    if (quiet || !InputShouldEchoPrompts()) return 0;
    ConsolePrint(T(kStyleGroup, 19, "Text styles:\n"));
    LegacyTableHandle* h = LegacyTableHandleOf(kLegacyTableTextStyle);
    int listed = 0;
    LegacyTableEntry entry{};
    // The call with a last argument of 1 starts the walk and those with 0 continue it. Without a
    // table the index starts at -1, so the loop is skipped and the "no matching" text follows.
    for (int index = h ? TableListMatching(h, &entry, 0, kStyleSkipFlags, 1) : -1; index >= 0;
         index = TableListMatching(h, &entry, 0, kStyleSkipFlags, 0)) {
        if (!WildcardMatchList(entry.name, pattern.c_str())) continue;
        ConsolePrint("  %s\n", entry.name);
        // The user's break is looked at only after every twentieth style printed, not after each
        // one.
        if (++listed % kStyleListPage == 0 && CheckUserBreak()) break;
    }
    if (listed == 0) ConsolePrint(T(kStyleGroup, 20, "No matching text styles.\n"));
    if (TextStyleFontsLoad(CurrentStyleIndex()) > 0)
        ConsolePrint(T(kStyleGroup, 21, "Current text style: %s\n"), StyleName(CurrentStyleIndex()).c_str());
    return 0;
}

// Asks until a style is chosen or the input ends: "?" lists the styles and asks again, and so does
// a name that StyleFind does not know. An empty answer keeps the current style and returns 0.
int CurrentStyleCommand(int quiet) {
    for (;;) {
        const std::string current = StyleName(CurrentStyleIndex());
        char prompt[200];
        std::snprintf(prompt, sizeof prompt, T(kStyleGroup, 1, "Text style name (or ?) <%s>: "),
                      current.c_str());
        InputRequest r{};
        r.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
        r.keywords = T(kStyleGroup, 2, "?");
        r.prompt = prompt;
        LegacyTableEntry entry{};
        int index = -1;
        const int got =
            InputGetTableRecordName(&r, T(kStyleGroup, 3, "text style"),
                                    LegacyTableHandleOf(kLegacyTableTextStyle), &entry, 0, &index, 0);
        if (got == kInputEmpty) return 0;
        if (got == 1) {
            const int listed = CurrentStyleList(quiet);
            // A cancel inside the list ends the whole command; after a finished list the name is
            // asked again.
            if (listed == kInputCancel) return listed;
            continue;
        }
        if (got != kInputOk) return got;
        const std::string typed = InputStateGet().line;
        const int found = StyleFind(typed.c_str());
        if (found < 0) {
            ConsolePrint(T(kStyleGroup, 4, "There is no text style %s.\n"), typed.c_str());
            continue;
        }
        HeaderLegacyCopy* copy = Header();
        if (!copy) return 0;
        // The old index goes into the undo log before the next line overwrites it. In the other
        // order undo would bring back the new style.
        RecordForUndo(copy->values, sizeof copy->values, &copy->values[kHeaderPosCurrentIds + 1], 4,
                      "text style");
        copy->values[kHeaderPosCurrentIds + 1] = found;
        if (!quiet) ConsolePrint(T(kStyleGroup, 5, "Text style %s is current.\n"), typed.c_str());
        return 0;
    }
}

// ---- Saved frame ----------------------------------------------------------------------------------------

int SavedFrameAccess(int set, double frame[9], double direction[3]) {
    // Both directions need an open drawing. On an error the caller's arrays are left untouched, so
    // their content may be used only after a result of 0.
    if (!Header()) return kFrameNoDrawing;
    if (!set) {
        if (!(g_frame.flags & kFrameSaved)) return kFrameNotSaved;
        std::memcpy(frame, g_frame.frame, sizeof g_frame.frame);
        std::memcpy(direction, g_frame.direction, sizeof g_frame.direction);
        return 0;
    }
    // The whole structure is recorded before its first change, so one undo brings back points,
    // direction and flags together.
    RecordForUndo(&g_frame, sizeof g_frame, &g_frame, sizeof g_frame, "saved frame");
    std::memcpy(g_frame.frame, frame, sizeof g_frame.frame);
    // The ninth value handed in is not kept; a later read gives this constant in its place.
    g_frame.frame[8] = kFrameNinthValue;
    const double length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // The direction is stored with length 1: (0, 0, 5) becomes (0, 0, 1). A zero vector cannot be
    // scaled and would divide by zero, so it falls back to the Z direction.
    if (length > 0.0) {
        for (int i = 0; i < 3; ++i) g_frame.direction[i] = direction[i] / length;
    } else {
        g_frame.direction[0] = g_frame.direction[1] = 0.0;
        g_frame.direction[2] = 1.0;
    }
    // The flags are assigned anew and not added to the old ones, so a paper mark from an earlier
    // frame does not survive.
    g_frame.flags = kFrameSaved;
    if (TiledLayout == 0 && CurrentViewport == &OverallPaperView) g_frame.flags |= kFramePaper;
    if (frame[6] != 0.0 || frame[7] != 0.0) g_frame.flags |= kFrameTilted;
    return 0;
}

int SavedFrameFlags() {
    return g_frame.flags;
}

// Unlike SavedFrameAccess this records nothing for undo. The display mode goes off together with
// the frame, so no display stays on for a frame that is gone.
void SavedFrameReset() {
    g_frame = SavedFrame{};
    DisplayModeValueSet(0, 0);
}

int SavedFrameDefine() {
    static const char* const kPrompts[3][2] = {{"Frame origin", nullptr},
                                               {"Point on the frame's X axis", nullptr},
                                               {"Point on the frame's Y axis", nullptr}};
    double frame[9] = {};
    for (int i = 0; i < 3; ++i) {
        InputRequest r{};
        r.flags = kInputCallerPrompt;
        char prompt[100];
        // The prompt is built in a buffer local to this pass and the request only points to it,
        // which holds because the point is read before the pass ends.
        std::snprintf(prompt, sizeof prompt, "%s: ", T(kFrameGroup, 10 + i, kPrompts[i][0]));
        r.prompt = prompt;
        Point3 p{};
        const int got = InputGetPoint(&r, &p);
        // Points are collected in the local array, so a cancel at the second or third one leaves
        // the saved frame as it was.
        if (got != kInputOk) return got;
        // Point i fills places 3i to 3i + 2: the X axis point, i = 1, goes to 3, 4 and 5.
        frame[3 * i] = p.x;
        frame[3 * i + 1] = p.y;
        frame[3 * i + 2] = p.z;
    }
    double z[3] = {0.0, 0.0, 1.0};
    return SavedFrameAccess(1, frame, z);
}

void SavedFrameCommand() {
    if (!Header()) {
        ConsolePrint(T(kFrameGroup, 1, "There is no drawing open.\n"));
        return;
    }
    ConsolePrint(T(kFrameGroup, 2, "Saved frame.\n"));
    // The display mode is recorded once at the start, before any option can change it.
    DisplayModeValueRecordUndo();
    InputRequest r{};
    r.flags = kInputKeywords | kInputCallerPrompt;
    r.keywords = T(kFrameGroup, 3, "ON OFF Define List");
    r.prompt = T(kFrameGroup, 7, "Frame option [ON/OFF/Define/List]: ");
    int option = InputGetOption(&r);
    // ON has nothing to show without a saved frame, so it turns into Define, which switches the
    // display on itself when it succeeds.
    if (option == 1 && !(g_frame.flags & kFrameSaved)) {
        ConsolePrint(T(kFrameGroup, 31, "No frame is saved yet: define one.\n"));
        option = 3;
    }
    switch (option) {
        case 1: {
            const bool paper = TiledLayout == 0 && CurrentViewport == &OverallPaperView;
            // The frame is shown only in the kind of space it was saved in. On a mismatch the
            // message names the other space: with the paper view current the frame must come from
            // model space.
            if (paper == ((g_frame.flags & kFramePaper) != 0)) {
                FrameDisplaySet(1);
            } else {
                ConsolePrint(T(kFrameGroup, 4, "The frame was saved in %s.\n"),
                             paper ? T(kFrameGroup, 6, "model space") : T(kFrameGroup, 5, "paper space"));
            }
            break;
        }
        case 2:
            FrameDisplaySet(0);
            break;
        case 3:
            if (SavedFrameDefine() == 0) {
                FrameDisplaySet(1);
            } else {
                CommandFailedFlag() = 1;
            }
            break;
        case 4: {
            // The two arrays start without values and are filled by SavedFrameAccess; they are
            // printed only after it has returned 0.
            double frame[9], direction[3];
            if (SavedFrameAccess(0, frame, direction) != 0) {
                CommandFailedFlag() = 1;
                break;
            }
            ConsolePrint(T(kFrameGroup, 8, "Origin %g,%g,%g  X axis %g,%g,%g  Y axis %g,%g,%g\n"), frame[0],
                         frame[1], frame[2], frame[3], frame[4], frame[5], frame[6], frame[7], frame[8]);
            break;
        }
        default:
            CommandFailedFlag() = 1;
            break;
    }
}

int SavedFrameGetPoint(InputRequest* request, double* x, double* y) {
    // The frame display is switched on just for this question and off again whatever the result
    // was; if it was on already it stays on. The z of the point is dropped.
    const std::int16_t was = DisplayModeValue();
    if (!was) FrameDisplaySet(1);
    double z = 0.0;
    const int got = InputGetPointXYZ(request, x, y, &z);
    if (!was) FrameDisplaySet(0);
    return got;
}

namespace {
double g_viewWidth = 0.0, g_viewHeight = 0.0;
}  // namespace

// Takes a snapshot of the current window's size for ViewRectangleGet. Later zooms do not show
// there until this runs again, and without a current viewport the old numbers stay; before the
// first call they are 0.
void ViewRectangleSize() {
    Viewport* v = CurrentViewport;
    if (!v) return;
    g_viewWidth = v->windowXMax() - v->windowXMin();
    g_viewHeight = v->windowYMax() - v->windowYMin();
}

void ViewRectangleGet(double* width, double* height) {
    *width = g_viewWidth;
    *height = g_viewHeight;
}

// Works on the current entity record and overwrites P1 and P2. LineToDimPoints copies the same
// pairs the other way, so points changed as a line can be carried back to P5 and P6.
void DimPointsToLine() {
    LegacyEntityRecord& r = EntityRecord();
    r.P1 = r.P5;
    r.P2 = r.P6;
}

void LineToDimPoints() {
    LegacyEntityRecord& r = EntityRecord();
    r.P5 = r.P1;
    r.P6 = r.P2;
}

// ---- Dates ----------------------------------------------------------------------------------------------

void DateFromJulianDay(std::int32_t day, std::int16_t date[3]) {
    DateImpl value;
    value.SetDayNumber(day);
    DayNumberToDate(&value, &date[0], &date[1], &date[2]);
}

void DateTimeFromStamp(const std::int32_t stamp[2], std::int16_t out[7]) {
    // The date fills places 0 to 2; the milliseconds of the day then give hours, minutes, seconds
    // and milliseconds in places 3 to 6. 45296789 becomes 12, 34, 56 and 789. All of these fit 16
    // bits as long as the stamp stays within one day.
    DateFromJulianDay(stamp[0], out);
    std::int32_t rest = stamp[1];
    out[3] = static_cast<std::int16_t>(rest / 3600000);
    rest %= 3600000;
    out[4] = static_cast<std::int16_t>(rest / 60000);
    rest %= 60000;
    out[5] = static_cast<std::int16_t>(rest / 1000);
    out[6] = static_cast<std::int16_t>(rest % 1000);
}

// Gives 1 when a is the later stamp, -1 when it is the earlier one and 0 when both are equal. The
// day decides first: {10, 5} against {9, 100} gives 1. Comparing instead of subtracting avoids
// overflow.
int StampCompareDescending(const std::int32_t a[2], const std::int32_t b[2]) {
    if (a[0] != b[0]) return a[0] > b[0] ? 1 : -1;
    if (a[1] != b[1]) return a[1] > b[1] ? 1 : -1;
    return 0;
}

// ---- Times ----------------------------------------------------------------------------------------------

TimeServices TimeServicesSet(const TimeServices& services) {
    // The old set is handed back so that a caller can put it in place again later. Members may be
    // null; the time command tests each one before calling it.
    const TimeServices old = g_time;
    g_time = services;
    return old;
}

void TimeCommand() {
    // The times are brought up to date before they are read, so the display does not show stale
    // values.
    if (g_time.update) static_cast<void>(g_time.update(0));
    if (InputShouldEchoPrompts()) TimeDisplay();
    for (;;) {
        InputRequest r{};
        r.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
        r.keywords = T(kTimeGroup, 2, "Display ON OFF Reset");
        r.prompt = T(kTimeGroup, 1, "Time option [Display/ON/OFF/Reset]: ");
        const int option = InputGetOption(&r);
        // The pointer is fetched anew in each round, since an option handled before may have
        // changed what the service returns.
        std::int16_t* on = g_time.timerOn ? g_time.timerOn() : nullptr;
        switch (option) {
            case 1:
                if (g_time.update) static_cast<void>(g_time.update(0));
                TimeDisplay();
                break;
            case 2:
            case 3:
                // The update runs before the switch is changed, so it still sees the timer in its
                // old state.
                if (g_time.update) static_cast<void>(g_time.update(0));
                if (on) *on = option == 2 ? 1 : 0;
                if (InputShouldEchoPrompts())
                    ConsolePrint(option == 2 ? T(kTimeGroup, 3, "Timer on.\n")
                                             : T(kTimeGroup, 4, "Timer off.\n"));
                break;
            case 4:
                if (g_time.timerReset) g_time.timerReset();
                if (InputShouldEchoPrompts()) ConsolePrint(T(kTimeGroup, 5, "Timer reset.\n"));
                break;
            // An empty answer, a cancel and any other result end the command; the options above
            // ask again.
            default:
                return;
        }
    }
}

// ---- Layers of viewports ------------------------------------------------------------------------------

namespace {

// The layer flag that freezes a layer in viewports made from now on (the default visibility). Stored in
// the drawing's layer records: never change.
constexpr std::uint8_t kLayerFrozenInNewViewports = 0x02;
// The display mode value the command holds at 1 while it runs.
constexpr int kLayerOptionsMode = 2;

std::string Upper(std::string text) {
    // The cast keeps characters above 127 from reaching toupper as negative values, for which it
    // is undefined.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A line of text after a prompt → 0 with it, -1 empty, -4 cancelled.
int AskText(const char* prompt, std::string* text) {
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputAnyText | kInputCallerPrompt;
    r.prompt = prompt;
    const int got = InputGetOption(&r);
    InputStateGet().inputPending = 0;
    if (got == kInputText) {
        *text = InputStateGet().line;
        return text->empty() ? kInputEmpty : 0;
    }
    // Callers see only three results: 0 with text, cancelled, or empty. Whatever else the input
    // returns counts as empty.
    return got == kInputCancel ? kInputCancel : kInputEmpty;
}

// The layer indexes whose names match the patterns.
std::vector<int> LayersMatching(const std::string& patterns) {
    std::vector<int> out;
    LegacyTableHandle* h = LegacyTableHandleOf(kLegacyTableLayer);
    if (!h) return out;
    const std::string upper = Upper(patterns);
    const int max = LegacyTableMaxIndex(h);
    for (int i = 0; i <= max; ++i) {
        LegacyTableEntry entry{};
        if (LegacyTableFetchAltInTables(h, i, &entry) != 0 || (entry.flags & 0x80)) continue;
        // Both sides are in upper case, so the match does not depend on how the layer or the
        // pattern was written. The indexes come out in ascending order, without records that have
        // flag 0x80.
        if (WildcardMatchList(Upper(entry.name).c_str(), upper.c_str())) out.push_back(i);
    }
    return out;
}

bool Floating(const Viewport* v) {
    return v != &OverallPaperView;
}

// The viewports an action works on: all floating ones, or the current one.
std::vector<Viewport*> AskViewports() {
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    r.keywords = T(kLayerOptionsGroup, 6, "All Current");
    r.prompt = T(kLayerOptionsGroup, 7, "Viewports [All/Current] <Current>: ");
    const int got = InputGetOption(&r);
    std::vector<Viewport*> out;
    // An empty result means that nothing is to be done: it comes from a cancel, and also from
    // Current while the overall paper view is the current viewport.
    if (got == 1) {
        for (Viewport* v = ViewportListHead; v; v = v->next)
            if (Floating(v)) out.push_back(v);
    } else if ((got == 2 || got == kInputEmpty) && CurrentViewport && Floating(CurrentViewport)) {
        out.push_back(CurrentViewport);
    }
    return out;
}

void BitSet(Viewport* v, int layer, bool frozen) {
    Viewport* const saved = CurrentViewport;
    // ViewportLayerBitSet takes only the layer and works on the current viewport, hence the swap
    // and the restore at the end.
    CurrentViewport = v;
    if (frozen) {
        static_cast<void>(ViewportLayerBitSet(layer));
    } else if (layer / 8 < v->layerBitsLength) {
        v->layerBits[layer / 8] = static_cast<std::uint8_t>(v->layerBits[layer / 8] & ~(1u << (layer % 8)));
    }
    CurrentViewport = saved;
}

bool LayerDefaultFrozen(int layer) {
    LegacyTableEntry entry{};
    LegacyTableHandle* h = LegacyTableHandleOf(kLegacyTableLayer);
    // Without a table or a readable record the layer counts as thawed.
    return h && LegacyTableFetchAltInTables(h, layer, &entry) == 0 &&
           (entry.flags & kLayerFrozenInNewViewports);
}

void AddChanged(std::vector<Viewport*>* changed, Viewport* v) {
    // A viewport enters the list once, however many options touch it, so ViewportOptionsCommand
    // writes its entity a single time at the end.
    for (Viewport* c : *changed)
        if (c == v) return;
    changed->push_back(v);
}

// Lists the frozen layers of every floating viewport.
void ListFrozen() {
    LegacyTableHandle* h = LegacyTableHandleOf(kLegacyTableLayer);
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        if (!Floating(v)) continue;
        ConsolePrint(T(kLayerOptionsGroup, 8, "Viewport %d:"), v->number);
        int count = 0;
        // The array length is in bytes, so 4 bytes give layers 0 to 31. A set bit without a
        // readable layer record is not counted, and if no others remain the "no frozen layers"
        // text is printed.
        for (int i = 0; i < 8 * v->layerBitsLength; ++i) {
            if (!ViewportBitTest(v, i)) continue;
            LegacyTableEntry entry{};
            if (h && LegacyTableFetchAltInTables(h, i, &entry) == 0) {
                ConsolePrint(" %s", entry.name);
                ++count;
            }
        }
        ConsolePrint(count ? "\n" : T(kLayerOptionsGroup, 9, " no frozen layers\n"));
    }
}

// Freeze (0), thaw (1) or reset (2) layers in viewports.
void LayerAction(int how, std::vector<Viewport*>* changed) {
    std::string names;
    // The three prompts are message items 10, 11 and 12, picked by how. Empty or cancelled text
    // ends the action before any viewport is asked for.
    if (AskText(T(kLayerOptionsGroup, 10 + how, "Layers: "), &names) != 0) return;
    const std::vector<int> layers = LayersMatching(names);
    if (layers.empty()) {
        ConsolePrint(T(kLayerOptionsGroup, 13, "No layer matches %s.\n"), names.c_str());
        return;
    }
    for (Viewport* v : AskViewports()) {
        // Freeze sets the bit, thaw clears it, and reset makes it follow the layer's default: set
        // when the layer is frozen in new viewports, cleared otherwise.
        for (int layer : layers) BitSet(v, layer, how == 0 || (how == 2 && LayerDefaultFrozen(layer)));
        AddChanged(changed, v);
    }
}

// New layers frozen in every viewport.
void NewFrozenLayers(std::vector<Viewport*>* changed) {
    std::string names;
    if (AskText(T(kLayerOptionsGroup, 14, "Names of the new layers frozen in every viewport: "), &names) != 0)
        return;
    std::size_t at = 0;
    while (at <= names.size()) {
        std::size_t comma = names.find(',', at);
        if (comma == std::string::npos) comma = names.size();
        const std::string name = names.substr(at, comma - at);
        // The position moves on before the empty name is skipped; otherwise two commas in a row
        // would never end the loop. "A,,B" gives A, an empty part and B, and then at is 5, past
        // the length of 4.
        at = comma + 1;
        if (name.empty()) continue;
        const int layer = LayerFindOrCreateInTables(name.c_str());
        // A name that is refused is reported and the rest of the list still runs. A layer that
        // already exists is found rather than made, and it is frozen as well.
        if (layer < 0) {
            ConsolePrint(T(kLayerOptionsGroup, 15, "%s is not a valid layer name.\n"), name.c_str());
            continue;
        }
        for (Viewport* v = ViewportListHead; v; v = v->next) {
            if (!Floating(v)) continue;
            BitSet(v, layer, true);
            AddChanged(changed, v);
        }
    }
}

// The visibility of layers in viewports made from now on.
void DefaultVisibility() {
    std::string names;
    if (AskText(T(kLayerOptionsGroup, 16, "Layers: "), &names) != 0) return;
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    r.keywords = T(kLayerOptionsGroup, 17, "Frozen Thawed");
    r.prompt = T(kLayerOptionsGroup, 18, "In new viewports [Frozen/Thawed] <Thawed>: ");
    const int got = InputGetOption(&r);
    // A cancel here leaves all layers as they are. Any answer other than Frozen, the empty one
    // included, means thawed.
    if (got == kInputCancel) return;
    const bool frozen = got == 1;
    LegacyTableHandle* h = LegacyTableHandleOf(kLegacyTableLayer);
    // The mask is 0xFD, all bits but the default-visibility flag, followed by the flag itself or
    // 0. Without a layer table LayersMatching returns no index, so a null h is not passed on.
    for (int layer : LayersMatching(names))
        static_cast<void>(TableSetRecordFlags(h, layer, ~kLayerFrozenInNewViewports & 0xFF,
                                              frozen ? kLayerFrozenInNewViewports : 0));
}

}  // namespace

void ViewportOptionsCommand() {
    if (TiledLayout != 0) {
        ConsolePrint(T(kLayerOptionsGroup, 4, "Viewport layers need the paper layout.\n"));
        CommandFailedFlag() = 1;
        return;
    }
    // The mode is taken only after the layout test has passed, so the early return has nothing to
    // restore. The old value is put back in the last line.
    const int savedMode = ModeValueSet(kLayerOptionsMode, 1);
    std::vector<Viewport*> changed;
    for (;;) {
        InputRequest r{};
        r.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
        r.keywords = T(kLayerOptionsGroup, 2, "? Freeze Thaw Reset Newfrz Vpvisdflt");
        r.prompt = T(kLayerOptionsGroup, 1, "Viewport layer option [?/Freeze/Thaw/Reset/Newfrz/Vpvisdflt]: ");
        const int option = InputGetOption(&r);
        // Only an empty answer or a cancel leaves the loop. Both go on to the writing step below,
        // so a cancel does not discard the layer changes made in earlier rounds.
        if (option == kInputEmpty || option == kInputCancel) break;
        switch (option) {
            case 1:
                ListFrozen();
                break;
            case 2:
            case 3:
            case 4:
                // Freeze, Thaw and Reset are keywords 2, 3 and 4 and become 0, 1 and 2 for
                // LayerAction.
                LayerAction(option - 2, &changed);
                break;
            case 5:
                NewFrozenLayers(&changed);
                break;
            case 6:
                DefaultVisibility();
                break;
            default:
                break;
        }
        // The failed flag is cleared after each round, so an option that went wrong does not mark
        // the whole command as failed.
        CommandFailedFlag() = 0;
    }
    if (!changed.empty()) {
        // The frozen layers go into the viewports' entities, and the viewports are drawn again.
        Viewport* const saved = CurrentViewport;
        for (Viewport* v : changed) {
            ViewportRecord rec{};
            // A viewport without a record or an entity has nowhere to store its layers and is
            // skipped; the others are still written.
            if (ViewportRecordFetch(v->number, &rec) != 0 || rec.entity == kNullObjectId) continue;
            if (EntityLoadById(rec.entity) != 0) continue;
            // The write takes its layer bits from the current viewport and goes into the entity
            // loaded just before, so both have to belong to v when it runs.
            CurrentViewport = v;
            ViewportXdataWriteWithLayers();
            static_cast<void>(CurrentObjectCommit());
        }
        CurrentViewport = saved;
        static_cast<void>(RegenMarkedViewports());
        UndoRecordMark(128);
    }
    ViewportsChainAll();
    ModeValueSet(kLayerOptionsMode, savedMode);
}

}  // namespace drafter
