// The point input engine and the reader pattern.
#include "input/point_input.h"

#include <cstring>
#include <string>

#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "geometry/view_services.h"
#include "input/drag_input.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_snap.h"
#include "input/pointer_request.h"

namespace drafter {

namespace {

// One state serves all the readers here, so a nested read shares it with the outer one:
// InputGetPoint keeps what belongs to a single request in levels[level], and puts movesTaken back
// after each read.
PointInputState g_point{};

// Items of group 180 used here.
constexpr int kMsgFilterNeed = 4;
constexpr int kMsgFilterX = 5;
constexpr int kMsgFilterY = 6;
constexpr int kMsgFilterZ = 7;
constexpr int kMsgTwoPointKeywords = 84;
constexpr int kMsgTwoPointFirst = 85;
constexpr int kMsgSnapSecondTry = 86;
constexpr int kMsgTwoPointSecond = 87;
constexpr int kMsgTwoPointDragging = 88;
constexpr int kMsgDefaultPromptBase = 100;  // + the default prompt kind

// The second two-point keyword list, matched besides the message file's.
constexpr const char* kTwoPointKeywordsBuiltIn = "_2Points";

// The unset point: far outside any drawing.
constexpr double kUnset = 1e20;

// What one read of the point reader gave.
enum class Item { kPoint, kPick, kEmpty, kCancel, kText, kMove };

SpaceSettingsRecord& Settings() {
    return *InputSpaceSettings();
}

int ViewIsPerspective() {
    return (CurrentViewportGeometry()->viewFlags & kViewPerspective) ? 1 : 0;
}

// One coordinate in the current units, from text[0, length).
bool ParseNumber(const char* text, std::size_t length, double* out) {
    // The part is a slice of a longer line with no terminator of its own, so it is copied before
    // parsing. 255 characters and the terminator just fill the buffer; an empty part, as between
    // the commas of "1,,2", is refused here.
    if (length == 0 || length >= 256) return false;
    char part[256];
    std::memcpy(part, text, length);
    part[length] = '\0';
    return InputParseDistanceText(part, out) != 0;
}

bool ParseAngle(const char* text, std::size_t length, double* out) {
    if (length == 0 || length >= 256) return false;
    char part[256];
    std::memcpy(part, text, length);
    part[length] = '\0';
    return InputParseAngleText(part, out) != 0;
}

// The text split at a separator into at most three parts.
int Split(const char* text, char separator, const char* start[3], std::size_t length[3]) {
    // Returns the number of parts, or 4 when a third separator turns up; then start and length
    // hold the first three parts alone. "1,2" gives 2 and "1,2,3,4" gives 4, which callers refuse
    // with n > 3. Empty parts are counted with length 0 and left for the number parsers to reject.
    int count = 0;
    const char* p = text;
    for (;;) {
        if (count == 3) return 4;
        const char* end = std::strchr(p, separator);
        start[count] = p;
        length[count] = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        ++count;
        if (!end) return count;
        p = end + 1;
    }
}

// A point typed as coordinates, polar or spherical (not relative): true with the point and its derivation.
bool ParseAbsolute(const char* text, bool relative, Point3* out, InputDerivation** derivation) {
    const char* start[3];
    std::size_t length[3];
    // A relative offset starts from z 0 because ParsePointText adds the last point's z afterwards;
    // using the elevation here would count a height twice. With the last point at (10, 20, 5),
    // "@3,4" gives the offset (3, 4, 0) and the point (13, 24, 5).
    const double z0 = relative ? 0.0 : Settings().elevation;
    if (std::strchr(text, '<')) {
        const int n = Split(text, '<', start, length);
        double d = 0.0;
        double a = 0.0;
        double b = 0.0;
        // Two parts are a distance and an angle, three add a second angle. The distance and first
        // angle are parsed before any derivation node is made, so this return has nothing to free.
        if (n < 2 || n > 3 || !ParseNumber(start[0], length[0], &d) || !ParseAngle(start[1], length[1], &a))
            return false;
        if (n == 3) {
            if (!ParseAngle(start[2], length[2], &b)) return false;
            *derivation = InputDerivationNewSpherical(d, a, b);
            if (!*derivation) return false;
            *out = Point3((*derivation)->value[0], (*derivation)->value[1], (*derivation)->value[2]);
            return true;
        }
        *derivation = InputDerivationNewPolar(nullptr, InputDerivationNewNumber(d), a);
        if (!*derivation) return false;
        (*derivation)->value[2] = z0;
        *out = Point3((*derivation)->value[0], (*derivation)->value[1], z0);
        return true;
    }
    const int n = Split(text, ',', start, length);
    if (n < 2 || n > 3) return false;
    // A missing third coordinate keeps z0, so an absolute "3,4" lands on the current elevation.
    double c[3] = {0.0, 0.0, z0};
    for (int i = 0; i < n; ++i)
        if (!ParseNumber(start[i], length[i], &c[i])) return false;
    InputDerivation* tree = nullptr;
    // The tree is built in a second loop, after all parts have parsed, so a bad part cannot leave
    // a half-built tree behind. The bits 1, 2 and 4 mark x, y and z as the coordinate each number
    // supplies.
    for (int i = 0; i < n; ++i) tree = InputDerivationMerge(tree, 1u << i, InputDerivationNewNumber(c[i]));
    // With two coordinates typed no node was merged for z, so the height is written into the
    // tree's value directly.
    if (tree) tree->value[2] = c[2];
    *derivation = tree;
    *out = Point3(c[0], c[1], c[2]);
    return true;
}

// A typed point, "@" relative to the last point included.
bool ParsePointText(const char* text, Point3* out, InputDerivation** derivation) {
    *derivation = nullptr;
    // On success the caller owns the derivation. A lone number such as "5" is no point, since the
    // split gives one part; it comes back false and stays text, which lets InputGetPoint use it
    // for a single open coordinate.
    if (text[0] != '@') return ParseAbsolute(text, false, out, derivation);
    Point3 offset;
    InputDerivation* offsetDerivation = nullptr;
    if (text[1] == '\0') {
        offsetDerivation = InputDerivationNewMerge(Point3());
    } else if (!ParseAbsolute(text + 1, true, &offset, &offsetDerivation)) {
        return false;
    }
    const Point3 last = InputLastPoint();
    *derivation = InputDerivationNewSum(LastPointDerivationCopy(), offsetDerivation);
    *out = Point3(last.x + offset.x, last.y + offset.y, last.z + offset.z);
    return true;
}

// Reads one item: a queued pick, else a line (a typed point, empty, a cancel or pending text).
Item PointReadItem(InputRequest* request, Point3* point, InputDerivation** derivation) {
    InputState& s = InputStateGet();
    *derivation = nullptr;
    // Traces of the previous read are cleared first. InputFinish decides from inputPending and the
    // value-taken bit, so a leftover bit would make a later line look like an accepted point.
    s.inputPending = 0;
    g_point.stateWord &= ~kInputStateValueTaken;
    request->resultFlags &= ~(kResultPick | kResultPickToggle);
    int modifiers = 0;
    // Shared ending for both places where a pick can arrive. It captures by reference, so it sees
    // the modifiers filled in by the InputPointerEvent call just before it. A move leaves before
    // the value is marked as taken, and the line is emptied so that no old text is read as the
    // answer to the pick.
    const auto picked = [&] {
        // A move of the pointer answers only the point it was posted for: the drag shows it.
        if (modifiers & kPointerMove) return Item::kMove;
        request->resultFlags |= kResultPick;
        if (modifiers & kPointerToggle) request->resultFlags |= kResultPickToggle;
        s.promptShown = 0;
        s.line[0] = '\0';
        s.terminator = '\r';
        ReaderValueTaken();
        return Item::kPick;
    };
    // A pick already queued is used before a line is asked for, unless the caller has put a line
    // in the buffer; that line must be consumed first.
    if (!(request->flags & kInputLineInBuffer) && InputPointerEvent(point, &modifiers)) return picked();
    // A point's answer is read as a command-line item: a transparent command ('ZOOM) may run first, and the
    // item ends at a blank as at the command prompt. Meanwhile a pick of the view answers it: the window
    // side's cursor follows the request (its rubber band from the base point).
    const bool readsText = (request->flags & kInputReadText) != 0;
    request->flags |= kInputReadText;
    PointerRequestState& pointer = InputPointerRequest();
    // The pointer request is shared, so a nested point read would overwrite the outer one's band
    // and base. The copy is put back once the line is read, before any of the returns below.
    const PointerRequestState outer = pointer;
    pointer.wanted = 1;
    // A rubber band asked without a kind of its own is a line from the base point.
    pointer.band = 0;
    if (request->flags & (kInputRubberBand | kInputRubberBandPoint))
        pointer.band = (request->flags & kInputRubberBand) && request->rubberBandKind
                           ? request->rubberBandKind
                           : kRubberBandLine;
    pointer.base = InputLastPoint();
    // Moves are asked for only during a drag, while InputGetPoint is itself waiting for them and
    // no reader has refused them. InputGetPoint tests the last two conditions again when a move
    // arrives.
    pointer.moves = g_point.movesTaken && !g_point.movesRefused && DragInputActiveWord() ? 1 : 0;
    ReaderReadLine(request);
    if (!readsText) request->flags &= ~kInputReadText;
    // The pick is taken while the request still stands: the cursor's ortho step draws from its base.
    const bool pick = InputLineEndedByPick() && InputPointerEvent(point, &modifiers);
    pointer = outer;
    if (pick) return picked();
    // Cancel is tested before the empty line, so that a cancelled read whose line is empty is not
    // taken for a plain empty answer.
    if (InputWasCancelled()) return Item::kCancel;
    if (s.line[0] == '\0') return Item::kEmpty;
    if (ParsePointText(s.line, point, derivation)) {
        s.inputPending = 0;
        ReaderValueTaken();
        return Item::kPoint;
    }
    // The text is left pending: InputGetPoint tries it as a two-point word, a coordinate, a filter
    // or a snap name, and InputFinish handles what none of them takes.
    s.inputPending = 1;
    return Item::kText;
}

// The coordinate-filter parser: ".x", ".y", ".z", ".xy", ".xz", ".yz" name the coordinates to take from the
// next point. True when it took the text.
bool CoordinateFilterParse(const char* text, std::uint16_t* mask) {
    // The low three bits of the mask are the coordinates wanted from the next point, and the bits
    // 16, 32 and 64 those already known. The filter replaces the low bits and keeps the others:
    // ".x" turns 0x43 into 0x41. A repeated letter or all three letters are refused, and the mask
    // is written only on success.
    if (text[0] != '.' || text[1] == '\0') return false;
    unsigned bits = 0;
    for (const char* p = text + 1; *p; ++p) {
        unsigned bit = 0;
        switch (*p) {
            case 'x':
            case 'X':
                bit = 1;
                break;
            case 'y':
            case 'Y':
                bit = 2;
                break;
            case 'z':
            case 'Z':
                bit = 4;
                break;
            default:
                return false;
        }
        if (bits & bit) return false;
        bits |= bit;
    }
    if (bits == 7) return false;
    *mask = static_cast<std::uint16_t>((*mask & ~7u) | bits);
    return true;
}

// The filter prompt: the coordinates not yet known.
void FilterPrompt(std::uint16_t mask) {
    const char* names[3] = {"", "", ""};
    const int items[3] = {kMsgFilterX, kMsgFilterY, kMsgFilterZ};
    const char* fallbacks[3] = {"X", "Y", "Z"};
    // The names are copied because three texts must be valid at once in the format call below.
    // Known coordinates keep an empty name, so with x known the fallback text reads "(need YZ): ".
    std::string copies[3];
    for (int i = 0; i < 3; ++i) {
        if (!(mask & (16u << i))) {
            copies[i] = InputText180(items[i], fallbacks[i]);
            names[i] = copies[i].c_str();
        }
    }
    char text[256];
    FormatToBufferN(text, sizeof text, InputText180(kMsgFilterNeed, "(need %s%s%s): "), names[0], names[1],
                    names[2]);
    PromptShow(text, 0);
}

std::uint16_t RequiredMask(const InputRequest* request) {
    // A 3-D request wants x, y and z (7). A 2-D request wants x and y and starts with z marked as
    // known (0x40), because its height comes from the elevation. Both arrive at 0x70 once the
    // wanted coordinates are taken.
    return (request->flags & kInput3D) ? 7 : (3 | 0x40);
}

void SnapFailureReport() {
    InputPrintMessage(InputText180(kMsgSnapFailed, "No snap point found.\n"), 0);
}

void PostInput() {
    ScreenMenuPendingReset();
}

}  // namespace

// ---- Module state
// -------------------------------------------------------------------------------------------

PointInputState& PointInputStateGet() {
    return g_point;
}

void PointInputReset() {
    // The state owns this derivation, so it is freed before the assignment overwrites the pointer.
    InputDerivationFree(g_point.lastPointDerivation);
    g_point = PointInputState{};
}

// The caller owns the result. The kept derivation is used only while its value equals the last
// point exactly; this comparison notices a last point changed through the settings without going
// through InputGetPoint.
InputDerivation* LastPointDerivationCopy() {
    const Point3 last = InputLastPoint();
    const InputDerivation* kept = g_point.lastPointDerivation;
    if (kept && PointsEqualExact(kept->value, last.Data())) return InputDerivationCopy(kept);
    // The last point was set elsewhere (a program, a command): it stands for itself.
    InputDerivation* node = InputDerivationNew(kDerivationEmpty);
    if (node) Point3SetXyz(node->value, last.x, last.y, last.z);
    return node;
}

Point3 InputLastPoint() {
    const SpaceSettingsRecord& s = Settings();
    return Point3(s.lastPoint[0], s.lastPoint[1], s.lastPoint[2]);
}

void InputLastPointSet(const Point3& p) {
    Point3SetXyz(Settings().lastPoint, p.x, p.y, p.z);
}

Point3 PointUnset() {
    return Point3(kUnset, kUnset, kUnset);
}

// ---- The reader pattern
// ---------------------------------------------------------------------------------------

const char* InputText180(int item, const char* fallback) {
    return MsgTextOr(kKeywordMessageGroup, item, fallback);
}

// True means that this call set the default-prompt flag. The caller hands that answer to
// ReaderEndPrompt, so an inner reader that found a prompt already chosen does not clear the outer
// reader's choice.
bool ReaderChoosePrompt(InputRequest* request, int kind) {
    if (request->flags & (kInputCallerPrompt | kInputDefaultPrompt)) return false;
    request->flags |= kInputDefaultPrompt;
    request->promptKind = kind;
    return true;
}

void ReaderEndPrompt(InputRequest* request, bool chose) {
    if (chose) request->flags &= ~kInputDefaultPrompt;
}

const char* ReaderPromptText(const InputRequest* request) {
    if (request->flags & kInputCallerPrompt) return request->prompt ? request->prompt : "";
    static const char* const kFallback[] = {
        "",
        "Point: ",
        "Point: ",
        "Point or option: ",
        "Point or option: ",
        "Second point: ",
        "Distance: ",
        "Second point or option: ",
        "Distance or option: ",
        "Option: ",
        "Factor: ",
        "Factor or option: ",
        "Value or option: ",
        "Value: ",
        "Displacement: ",
        "Other corner: ",
        "Distance or vector: ",
        "Other corner or option: ",
        "Distance, vector or option: ",
        "First corner: ",
        "Angle: ",
        "Angle or option: ",
    };
    // The kind indexes the fallback table and is also added to the message base: a 2-D point with
    // keywords has kind 2 + 2 = 4, giving item 104 and the fallback "Point or option: ". A kind
    // outside the table gives an empty prompt.
    const int kind = request->promptKind;
    if (kind < 1 || kind >= static_cast<int>(sizeof kFallback / sizeof kFallback[0])) return "";
    return InputText180(kMsgDefaultPromptBase + kind, kFallback[kind]);
}

void ReaderReadLine(InputRequest* request) {
    InputState& s = InputStateGet();
    g_point.stateWord &= ~kInputStateValueTaken;
    // A line supplied in the buffer serves one read. Clearing the flag makes a retry ask the user
    // instead of reading the same line again.
    if (request->flags & kInputLineInBuffer) {
        request->flags &= ~kInputLineInBuffer;
    } else {
        if (!s.promptShown) PromptShow(ReaderPromptText(request), 0);
        InputCommandEntry(static_cast<int>(request->flags));
    }
    s.inputPending = !InputWasCancelled() && s.line[0] != '\0';
}

// Setting the bit and clearing the pending flag belong together: InputFinish looks at pending text
// first and would otherwise treat the accepted line as a keyword or as invalid.
void ReaderValueTaken() {
    g_point.stateWord |= kInputStateValueTaken;
    InputStateGet().inputPending = 0;
}

// Turns the state left by a read into a result, in a fixed order: cancel, pending text, value
// taken, empty line. Pending text is matched against the keywords before it can count as free
// text, so a keyword returns its number even when any text is allowed.
int InputFinish(InputRequest* request, const char* invalidText) {
    InputState& s = InputStateGet();
    if (InputWasCancelled()) {
        s.inputPending = 0;
        return kInputCancel;
    }
    if (s.inputPending) {
        if ((request->flags & kInputKeywords) && request->keywords) {
            const int number = InputMatchKeyword(request->keywords, 0);
            if (number > 0) return number;
        }
        if (request->flags & kInputAnyText) {
            s.inputPending = 0;
            return kInputText;
        }
        s.inputPending = 0;
        InputPrintMessage(invalidText, 0);
        return kInputRetry;
    }
    // This must come before the test for an empty line, because a pick empties the line and would
    // otherwise be reported as an empty answer.
    if (g_point.stateWord & kInputStateValueTaken) return kInputOk;
    if (s.line[0] == '\0') return (request->flags & kInputAllowEmpty) ? kInputEmpty : kInputRetry;
    return kInputRetry;
}

// Returns 1 after printing the reason when the value is refused, 0 when it may stand. The two
// limits are independent: with only the no-negative flag, 0 passes.
int InputRangeCheck(const InputRequest* request, double value) {
    if ((request->flags & kInputNoZero) && value == 0.0) {
        InputPrintMessage(InputText180(122, "The value must not be zero.\n"), 0);
        return 1;
    }
    if ((request->flags & kInputNoNegative) && value < 0.0) {
        InputPrintMessage(InputText180(123, "The value must not be negative.\n"), 0);
        return 1;
    }
    return 0;
}

// ---- The point engine
// ----------------------------------------------------------------------------------------

int InputPointFromMove() {
    // Tells whether the latest InputGetPoint answered with a pointer move. The flag is cleared at
    // the start of each call, so it must be read before the next one.
    return g_point.fromMove;
}

int InputGetPoint(InputRequest* request, Point3* point) {
    InputState& s = InputStateGet();
    ObjectSnapState& snap = ObjectSnapStateGet();
    g_point.fromMove = 0;
    // The first call of a drag that a pointer can show: no input yet, so that the drag display starts.
    if (DragInputFirstCall() && InputPointerDrags() && !InputScriptIsRunning())
        return kDragNoInput;
    // Levels 1 and 2 are usable and a third nesting is fatal. The count is lowered only at the end
    // of the function, so code added below must leave through the loop's break and not by an early
    // return.
    if (++g_point.level > 2) {
        FatalReport("%s", InputText180(kMsgTooDeep, "Point input nested more than two levels deep."));
    }
    InputLevel& level = g_point.levels[g_point.level];
    const bool is3D = (request->flags & kInput3D) != 0;
    const bool keywords = (request->flags & kInputKeywords) != 0;
    const bool chose = ReaderChoosePrompt(request, (is3D ? 1 : 2) + (keywords ? 2 : 0));
    level.perLevel = (request->flags & kInputPerLevel) ? 1 : 0;
    const std::uint16_t required = RequiredMask(request);
    // A continuation keeps the point, mask, flags and derivation this level had at the end of the
    // earlier call; a fresh read resets them.
    const bool continuation = s.continuationMode != 0;
    if (!continuation) {
        level.point = PointUnset();
        level.secondPoint = PointUnset();
        level.mask = required;
        level.resultFlags = 0;
        level.derivation = nullptr;
        level.snapOverrideActive = 0;
        level.snapEntity = kNullObjectId;
        level.snapSubEntity = 0;
        level.snapFlags = 0;
    }
    request->resultFlags = level.resultFlags;
    request->derivation = level.derivation;
    // The derivation moves from the level to the request. Clearing the level's pointer keeps one
    // tree from having two owners while the loop frees and replaces it.
    level.derivation = nullptr;
    const std::uint32_t savedActive = snap.active;
    const std::uint32_t savedRunning = snap.runningModes;
    level.twoPointCounter = 0;
    bool secondTry = false;

    int result = kInputRetry;
    for (;;) {
        // A snap named for this point replaces the running modes entirely, even with mode 0, which
        // turns snapping off for the point. The stored mode is a signed 16-bit value; the cast
        // keeps a set top bit from spreading, so 0x8000 stays 0x8000 and does not become
        // 0xFFFF8000.
        const std::uint32_t snapMask = level.snapOverrideActive
                                           ? static_cast<std::uint16_t>(level.snapOverrideMode)
                                           : ((request->flags & kInputNoRunningSnap) ? 0 : snap.runningModes);
        const bool modeActive = (snapMask & ~kSnapModifierBits) != 0;
        Point3 p;
        InputDerivation* d = nullptr;
        const int outerMoves = g_point.movesTaken;
        g_point.movesTaken = 1;
        Item item = PointReadItem(request, &p, &d);
        g_point.movesTaken = outerMoves;
        if (item == Item::kMove) {
            InputDerivationFree(d);
            // A move answers only a point a drag reads itself: not while coordinates are half given by
            // filters (the pick completes them), nor inside a reader of two points.
            if (level.mask != required || g_point.movesRefused || !DragInputActiveWord()) continue;
            // A move gives a provisional point: it skips snapping and InputFinish, and leaves the
            // last point and its derivation alone.
            level.point = Point3(p.x, p.y, is3D ? p.z : Settings().elevation);
            g_point.fromMove = 1;
            result = kInputOk;
            break;
        }
        bool readAgain = false;
        bool passResult = false;  // the pass ended with result already set
        bool numberFilled = false;

        if (s.inputPending && item == Item::kText) {
            // Pending text is tried in order as a two-point word, a number for the one open
            // coordinate, a filter and a snap name. Text that matches none stays pending, and
            // InputFinish then tests it as a keyword or free text.
            std::uint16_t mask = level.mask;
            double number = 0.0;
            // A word that is one of the request's own keywords is the request's: the two-point mode gives
            // way to it (a command whose form is named "2P" gets that form).
            const bool requestKeyword = (request->flags & kInputKeywords) && request->keywords &&
                                        InputMatchKeyword(request->keywords, kMatchNoScriptCheck) > 0;
            if (!requestKeyword &&
                (InputMatchKeyword(InputText180(kMsgTwoPointKeywords, "2Points_2Points"), kMatchNoScriptCheck) ||
                 InputMatchKeyword(kTwoPointKeywordsBuiltIn, kMatchNoScriptCheck))) {
                s.inputPending = 0;
                if (DragInputActiveWord()) {
                    InputPrintMessage(InputText180(kMsgTwoPointDragging, "Not while dragging.\n"), 0);
                } else {
                    PromptShow(InputText180(kMsgTwoPointFirst, "First point of two: "), 0);
                    // The counter is 1 while the first point is awaited and 2 for the second.
                    // secondPoint starts afresh as the running sum of offsets used when the last
                    // point must not change.
                    level.twoPointCounter = 1;
                    level.secondPoint = Point3();
                }
                result = kInputRetry;
                passResult = true;
            } else if ((mask == kMaskOnlyX || mask == kMaskOnlyY || mask == kMaskOnlyZ) &&
                       InputParseDistanceText(s.line, &number)) {
                // The number completes a point begun with filters. After ".xy" and a pick in a 3-D
                // request, z alone is open, so typing 5 sets z to 5 and completes the mask.
                const int i = mask == kMaskOnlyX ? 0 : (mask == kMaskOnlyY ? 1 : 2);
                level.point.Data()[i] = number;
                level.mask = kMaskComplete;
                ReaderValueTaken();
                if (i == 2) request->resultFlags |= kResultExplicitZ;
                request->derivation =
                    InputDerivationMerge(request->derivation, 1u << i, InputDerivationNewNumber(number));
                numberFilled = true;
            } else if (CoordinateFilterParse(s.line, &mask)) {
                level.mask = mask;
                s.inputPending = 0;
                PromptShow(InputText180(kMsgFilterOf, "of "), 0);
                readAgain = true;
            } else if (!level.snapOverrideActive) {
                const bool scriptCheck = !((request->flags & kInputWantDerivation) &&
                                           (request->extraFlags & kInputExtraSnapNames));
                const int mode = SnapModePrompt((request->flags & kInputNoSnap) ? 0 : 1, ViewIsPerspective(),
                                                scriptCheck ? 1 : 0);
                // A negative mode means the text was no snap name. Mode 0 is a valid answer and
                // still counts as an override.
                if (mode >= 0) {
                    level.snapOverrideActive = 1;
                    level.snapOverrideMode = static_cast<std::int16_t>(mode);
                    snap.active = static_cast<std::uint32_t>(mode);
                    request->derivation = InputDerivationFree(request->derivation);
                    s.inputPending = 0;
                    readAgain = true;
                }
            }
        }
        // This continue passes over the line below that ends a snap override, so a snap just named
        // is still in force when the next item is read.
        if (readAgain) {
            InputDerivationFree(d);
            continue;
        }

        // Only picks are snapped; typed points are used as given. When running modes find nothing
        // the raw pick stands, but a failed named snap refuses the pick, since the user asked for
        // that snap explicitly. Each way out of this block must pop the draw state pushed here.
        if (!passResult && item == Item::kPick && !ViewIsPerspective() && !(request->flags & kInputNoSnap) &&
            modeActive && !continuation) {
            InputDrawStatePush();
            Point3 snapped;
            InputDerivation* sd = nullptr;
            snap.secondTry = secondTry ? 1 : 0;
            if (SnapEntry(&p, snapMask, &snapped, &sd)) {
                if (is3D) {
                    request->resultFlags |= kResultExplicitZ;
                } else {
                    snapped.z = Settings().elevation;
                }
                g_point.lastRawPick = p;
                // A tangent or perpendicular snap keeps its entity and the pick for the caller.
                const SnapReport report = SnapReportOf(sd, p);
                level.snapEntity = report.entity;
                level.snapSubEntity = report.subEntity;
                level.snapPick = report.pick;
                level.snapFlags = report.flags;
                request->resultFlags = static_cast<std::uint16_t>(
                    (request->resultFlags & ~kResultSnapTangentOrPerp) | report.flags);
                p = snapped;
                InputDerivationFree(d);
                d = sd;
            } else if (level.snapOverrideActive) {
                InputDerivationFree(sd);
                const bool intersection = (snapMask & (kSnapModeIntersection | kSnapModeApparent)) != 0;
                // An intersection needs two objects. If the first pick found one candidate, a
                // second pick is asked for, once; the continue keeps the override alive for it,
                // and secondTry tells SnapEntry on the next pass.
                if (intersection && snap.firstCandidateKept && !secondTry) {
                    InputPrintMessage(
                        InputText180(kMsgSnapSecondTry, "Only one object found: pick the second object.\n"),
                        0);
                    secondTry = true;
                    InputDrawStatePop();
                    InputDerivationFree(d);
                    continue;
                }
                SnapFailureReport();
                // PointReadItem had already marked the pick as taken; the mark is withdrawn
                // because the pick is refused.
                g_point.stateWord &= ~kInputStateValueTaken;
                result = kInputRetry;
                passResult = true;
            }
            InputDrawStatePop();
            secondTry = false;
        }

        const bool gotPoint = !passResult && (item == Item::kPick || item == Item::kPoint);
        if (gotPoint) g_point.lastRawPick = p;
        // In a continuation the new point replaces just the coordinates not marked as known, and
        // the mask stays as it is.
        if (gotPoint && continuation) {
            for (int i = 0; i < 3; ++i)
                if (!(level.mask & (16u << i))) level.point.Data()[i] = p.Data()[i];
            InputDerivationFree(d);
            d = nullptr;
        } else if (gotPoint) {
            if (!(snap.active & kSnapKeepsZBits)) request->resultFlags &= ~kResultExplicitZ;
            // Tests whether a coordinate this request wants was already known. For a 2-D request,
            // required << 4 is 0x430, which leaves 0x30 here: the z bit set in advance does not
            // count, so a first plain pick does not move the cursor at this step.
            if ((level.mask & 0x70 & (required << 4)) != 0) InputCursorMove(&p);
            std::uint32_t taken = 0;
            // Each wanted coordinate is copied and its low bit exchanged for its known bit. A
            // plain 2-D point goes from 0x43 to 0x52 and then 0x70; the ".x" filter in a 3-D
            // request goes from 0x01 to 0x10.
            for (int i = 0; i < 3; ++i) {
                if (!(level.mask & (1u << i))) continue;
                level.point.Data()[i] = p.Data()[i];
                level.mask = static_cast<std::uint16_t>((level.mask & ~(1u << i)) | (16u << i));
                taken |= 1u << i;
                if (i == 2 && !InputDrawingIs2D()) request->resultFlags |= kResultExplicitZ;
            }
            if (taken)
                request->derivation = InputDerivationMerge(request->derivation, taken, d);
            else
                InputDerivationFree(d);
            d = nullptr;
            if (level.mask != kMaskComplete) {
                // The coordinates still unknown become wanted again for the next item: 0x10
                // becomes 0x16, and the prompt asks for y and z.
                for (int i = 0; i < 3; ++i)
                    if (!(level.mask & (16u << i))) level.mask |= static_cast<std::uint16_t>(1u << i);
                FilterPrompt(level.mask);
            }
        }
        InputDerivationFree(d);
        if ((gotPoint || numberFilled) && !continuation && level.mask == kMaskComplete) {
            Point3 built(level.point.x, level.point.y, is3D ? level.point.z : Settings().elevation);
            g_point.rubberBandBase = built;
            // When the last point must stay unchanged, the two offsets are summed in secondPoint
            // instead. With the last point at (10, 0), a first point (12, 1) gives the offset (2,
            // 1); a second point (15, 5) adds (5, 5), so the answer is (17, 6).
            if (level.twoPointCounter > 0 && (request->flags & kInputNoLastPoint)) {
                const Point3 last = InputLastPoint();
                level.secondPoint =
                    Point3(level.secondPoint.x + built.x - last.x, level.secondPoint.y + built.y - last.y,
                           level.secondPoint.z + built.z - last.z);
                built = Point3(last.x + level.secondPoint.x, last.y + level.secondPoint.y,
                               last.z + level.secondPoint.z);
            }
            InputCursorMove(&built);
            // The last point and its derivation change together, because LastPointDerivationCopy
            // uses the derivation only when both agree. A copy is stored, as the request's own
            // tree may be freed on return.
            if (!(request->flags & kInputNoLastPoint)) {
                InputLastPointSet(built);
                InputDerivationFree(g_point.lastPointDerivation);
                g_point.lastPointDerivation = InputDerivationCopy(request->derivation);
            }
            level.point = built;
        }

        // A named snap holds for one point; a retry after this line goes back to the running
        // modes.
        if (!continuation) level.snapOverrideActive = 0;
        if (!passResult) result = InputFinish(request, nullptr);
        if (result == kInputRetry) continue;
        if (result != kInputOk) {
            request->derivation = InputDerivationFree(request->derivation);
            break;
        }
        // InputFinish reports success as soon as any value was taken, so a point with filtered
        // coordinates still open has to go round again here.
        if (level.mask != kMaskComplete && !continuation) continue;
        if (level.twoPointCounter == 1) {
            PromptShow(InputText180(kMsgTwoPointSecond, "Second point of two: "), 0);
            ++level.twoPointCounter;
            // The second point needs all its coordinates, so the mask returns to its starting
            // value; otherwise the point would count as complete already.
            level.mask = required;
            continue;
        }
        break;
    }

    snap.active = savedActive;
    snap.runningModes = savedRunning;
    // Free text during a distance read skips this step, since the distance reader still has that
    // text to work on.
    if (!(result == kInputText && g_point.distanceReadActive)) PostInput();
    if (result == kInputOk) {
        if (level.twoPointCounter > 0 && (request->flags & kInputNoLastPoint)) {
            const Point3 last = InputLastPoint();
            *point = Point3(last.x + level.secondPoint.x, last.y + level.secondPoint.y,
                            last.z + level.secondPoint.z);
        } else {
            *point = level.point;
        }
    }
    // The derivation outlives the call only if the caller asked both to want and to keep it, or in
    // a continuation, where the level takes it up again below.
    if (!continuation &&
        !((request->flags & kInputWantDerivation) && (request->extraFlags & kInputExtraKeepDerivation)))
        request->derivation = InputDerivationFree(request->derivation);
    level.resultFlags = request->resultFlags;
    level.derivation = continuation ? request->derivation : nullptr;
    if (!continuation)
        SnapReportSet(result == kInputOk && level.snapFlags
                          ? SnapReport{level.snapEntity, level.snapSubEntity, level.snapPick, level.snapFlags}
                          : SnapReport{});
    ReaderEndPrompt(request, chose);
    --g_point.level;
    return result;
}

namespace {

// A point reader whose answer goes to separate coordinates (z only for a 3-D request).
int PointToXYZ(int (*reader)(InputRequest*, Point3*), InputRequest* request, double* x, double* y,
               double* z) {
    Point3 p;
    // The outputs are written only on success, so a caller's values survive a cancel or keyword. z
    // may be null, and a 2-D request leaves it untouched.
    const int result = reader(request, &p);
    if (result == kInputOk) {
        *x = p.x;
        *y = p.y;
        if (z && (request->flags & kInput3D)) *z = p.z;
    }
    return result;
}

}  // namespace

int InputGetPointXYZ(InputRequest* request, double* x, double* y, double* z) {
    return PointToXYZ(&InputGetPoint, request, x, y, z);
}

int InputGetPointFromLast(InputRequest* request, Point3* point) {
    const std::uint32_t flags = request->flags;
    const std::int16_t kind = request->rubberBandKind;
    // A caller that asked for no rubber band gets kind 2 for this read; a kind it chose itself is
    // respected. The old kind is put back below under the same condition.
    if (!(flags & kInputRubberBand)) request->rubberBandKind = 2;
    request->flags |= kInputRubberBandPoint | kInputRubberBand;
    const bool elevation = (flags & kInputElevationOverride) != 0;
    // The rubber-band point is read at the elevation of its base point.
    if (elevation) ElevationPush(InputLastPoint().z);
    g_point.rubberBandBase = InputLastPoint();
    const int result = InputGetPoint(request, point);
    if (elevation) ElevationPop();
    request->flags = flags;
    if (!(flags & kInputRubberBand)) request->rubberBandKind = kind;
    return result;
}

int InputGetPointFromLastXYZ(InputRequest* request, double* x, double* y, double* z) {
    return PointToXYZ(&InputGetPointFromLast, request, x, y, z);
}

}  // namespace drafter
