// The point input engine: the request record, result codes and reader pattern shared by every input
// routine, and InputGetPoint with its nested levels, coordinate filters, object snap and two-point mode.
//
// A command fills an InputRequest and calls a reader; the reader shows the prompt (the caller's with
// kInputCallerPrompt, else the default prompt of its kind), reads one answer, and returns a result code;
// values go to the out-parameters only with kInputOk.
//
//     InputRequest request{};
//     request.flags = kInputKeywords | kInputAllowEmpty;
//     request.keywords = "Close Undo";
//     Point3 p;
//     switch (InputGetPoint(&request, &p)) { case kInputOk: ...; case 1: /* Close */ ...; }
//
// What the user can answer to a point prompt: "x,y" or "x,y,z"; "@..." relative to the last point;
// "d<a" polar and "d<a<b" spherical (numbers in the current units, angles in the current angle units);
// a coordinate filter ".x", ".y", ".z", ".xy", ".xz", ".yz" (the named coordinates come from the next
// point, the others are asked for afterwards); a pick (a queued pointer event); a keyword; a snap-mode
// name. A request nests at most two levels deep (a point asked for while another is read).
#pragma once

#include <cstdint>

#include "geometry/point_vector.h"
#include "foundation/object_id.h"
#include "input/derivation.h"

namespace drafter {

// ---- Request flags (callers and programs pass them: never renumber) -------------------------------------

constexpr std::uint32_t kInputBasePoint = 0x1;        // a base point is given (the last point)
constexpr std::uint32_t kInputRubberBandPoint = 0x2;  // rubber-band point; windows: keep the corners' order
constexpr std::uint32_t kInputAllowEmpty = 0x4;       // empty input answers kInputEmpty
constexpr std::uint32_t kInputKeywords = 0x8;         // the keyword list is matched
constexpr std::uint32_t kInputRubberBand = 0x40;      // rubber band of the request's kind
constexpr std::uint32_t kInputCallerPrompt = 0x80;    // the prompt field holds the caller's prompt
constexpr std::uint32_t kInputNoLastPoint = 0x100;    // the point does not become the last point
constexpr std::uint32_t kInputAnyText = 0x400;        // arbitrary text answers kInputText
constexpr std::uint32_t kInputNoZero = 0x800;
constexpr std::uint32_t kInputNoNegative = 0x1000;  // angles: validate and ask again
constexpr std::uint32_t kInput3D = 0x4000;
constexpr std::uint32_t kInputNoRangeCheck = 0x8000;  // integers: only the 16-bit limits
constexpr std::uint32_t kInputNoSnap = 0x20000;
constexpr std::uint32_t kInputElevationOverride = 0x40000;
constexpr std::uint32_t kInputPerLevel = 0x80000;
constexpr std::uint32_t kInputDefaultPrompt = 0x100000;  // set (and cleared) by the routine itself
constexpr std::uint32_t kInputNoRunningSnap = 0x200000;
constexpr std::uint32_t kInputDistance2D = 0x400000;
constexpr std::uint32_t kInputLineInBuffer = 0x800000;  // the first pass takes the buffer's line
constexpr std::uint32_t kInputReadText = 0x2000000;
constexpr std::uint32_t kInputBackslashEmpty = 0x40000000;
constexpr std::uint32_t kInputWantDerivation = 0x80000000;

// Extra flags (with kInputWantDerivation).
constexpr std::uint16_t kInputExtraSnapNames = 0x1;       // snap-mode names without the script check
constexpr std::uint16_t kInputExtraKeepDerivation = 0x2;  // the derivation stays with the request

// Result flags.
constexpr std::uint16_t kResultExplicitZ = 0x1;
constexpr std::uint16_t kResultPickToggle = 0x8;  // a pick made with the toggle key
constexpr std::uint16_t kResultBackslash = 0x40;
constexpr std::uint16_t kResultPick = 0x200;
// 0x80 and 0x100: an answer of the perpendicular or the tangent snap (kResultSnapPerpendicular,
// kResultSnapTangent, object_snap.h).

// ---- Result codes
// -------------------------------------------------------------------------------------------

constexpr int kInputOk = 0;  // 1..n: the keyword matched
constexpr int kInputEmpty = -1;
constexpr int kInputText = -3;  // the text stays in the command-line buffer
constexpr int kInputCancel = -4;
constexpr int kInputRetry = -5;  // internal: the routine asks again
constexpr int kInputWindowCode = -7;
constexpr int kInputPolygonCode = -8;
constexpr int kInputFencePolygonCode = -9;

// ---- Default prompt kinds
// ------------------------------------------------------------------------------------

constexpr int kPromptPoint3D = 1;       // 2 2-D, 3 and 4 the same with keywords
constexpr int kPromptDistanceBase = 5;  // 6 without a base point, 7 and 8 the same with keywords
constexpr int kPromptOption = 9;
constexpr int kPromptFactor = 10;  // 11 with keywords
constexpr int kPromptRealKeywords = 12;
constexpr int kPromptReal = 13;
constexpr int kPromptDisplacement = 14;
constexpr int kPromptCorner = 15;          // 17 with keywords
constexpr int kPromptDistanceVector = 16;  // 18 with keywords
constexpr int kPromptWindow = 19;
constexpr int kPromptAngle = 20;  // 21 with keywords

// ---- The request
// ---------------------------------------------------------------------------------------------

struct InputRequest {
    std::uint32_t flags;
    std::uint16_t extraFlags;
    std::uint16_t resultFlags;
    std::int16_t rubberBandKind;  // 1 box, 2 line from the base point, 7, 12, ...
    const char* keywords;         // with kInputKeywords
    const char* prompt;           // with kInputCallerPrompt
    int promptKind;               // the default prompt kind the routine chose
    InputDerivation* derivation;  // the value's derivation (kept with kInputWantDerivation + extra 2)
};

// ---- Nesting levels and module state
// ------------------------------------------------------------------------

// Coordinate-mask bits: bits 0-2 to be taken from the next point, 4-6 known; 0x40 alone marks a 2-D
// request (z needs no input).
constexpr std::uint16_t kMaskComplete = 112;
constexpr std::uint16_t kMaskOnlyX = 97;
constexpr std::uint16_t kMaskOnlyY = 82;
constexpr std::uint16_t kMaskOnlyZ = 52;

struct InputLevel {
    std::int16_t snapOverrideActive;
    std::int16_t snapOverrideMode;
    std::uint16_t mask;
    Point3 point;
    std::uint16_t resultFlags;
    InputDerivation* derivation;
    std::int16_t twoPointCounter;  // 0 off, 1 first point awaited, 2 and more further points
    Point3 secondPoint;            // the summed offsets of the two-point mode
    int perLevel;                  // kInputPerLevel was set
    // The tangent or perpendicular snap of this level's answer (SnapReport, object_snap.h).
    ObjectId snapEntity;
    std::int32_t snapSubEntity;
    Point3 snapPick;
    std::uint16_t snapFlags;
};

// The point-was-picked bit of the input state word: a reader took a value.
constexpr std::uint32_t kInputStateValueTaken = 0x10000;

struct PointInputState {
    int level;             // 0 to 2
    InputLevel levels[3];  // 1 and 2 in use
    Point3 rubberBandBase;
    InputDerivation* lastPointDerivation;
    Point3 lastRawPick;
    std::uint32_t stateWord;  // kInputStateValueTaken
    int distanceReadActive;
    int boxFeedback;   // raised while a window's second corner is read
    int boxOption;     // the box option word (passes 0x1000000 to the second corner)
    double lastValue;  // the shared last-value cell of the angle readers
    int dragMode;      // the drag mode word while an option is read
    int movesTaken;    // raised while InputGetPoint reads: the pointer's moves answer it during a drag
    int movesRefused;  // raised by a reader of two points (no move answers either of them)
    int fromMove;      // the last point answered came from a pointer move (InputPointFromMove)
};
PointInputState& PointInputStateGet();
// Frees the last point's derivation and puts the module state back to its start (between tests, at the
// end of a drawing).
void PointInputReset();
// The drawing's last point in the settings record of the current space.
Point3 InputLastPoint();
void InputLastPointSet(const Point3& p);
// A copy of the last point's derivation; a kind-0 node holding the last point when the kept derivation
// belongs to another point (the last point was set elsewhere).
InputDerivation* LastPointDerivationCopy();
// The unset point (a constant no input gives).
Point3 PointUnset();

// ---- The point engine
// ----------------------------------------------------------------------------------------

// While a drag runs with a pointer (drag_input.h), a move of the pointer answers the point with 0 as a pick
// would, but takes no snap and sets neither the last point nor the rubber-band base; InputPointFromMove
// then says so, and the drag shows its image at the point instead of ending. When the drag has not yet
// started its display (the drag's first call) and no script feeds the input, the engine answers
// kDragNoInput (-2) at once, so that the drag display starts.
int InputGetPoint(InputRequest* request, Point3* point);
// 1 when the last point InputGetPoint answered came from a pointer move during a drag.
int InputPointFromMove();
int InputGetPointXYZ(InputRequest* request, double* x, double* y, double* z);
// The point with a rubber band from the last point (kind 2 unless kInputRubberBand is set).
int InputGetPointFromLast(InputRequest* request, Point3* point);
int InputGetPointFromLastXYZ(InputRequest* request, double* x, double* y, double* z);

// ---- The reader pattern (shared by the value readers)
// --------------------------------------------------------

// Chooses the default prompt kind unless the caller gave a prompt or an outer routine chose one: true when
// this routine chose (and must clear kInputDefaultPrompt on return).
bool ReaderChoosePrompt(InputRequest* request, int kind);
void ReaderEndPrompt(InputRequest* request, bool chose);
// The prompt text of the request.
const char* ReaderPromptText(const InputRequest* request);
// Shows the prompt unless one is shown and reads one line (the first pass takes the buffer's line with
// kInputLineInBuffer, which is then cleared); the input-pending flag says whether it holds text.
void ReaderReadLine(InputRequest* request);
// Marks a value taken.
void ReaderValueTaken();
// The finisher: pending text matches the keywords (1..n), else kInputText with kInputAnyText, else the
// invalid text (the generic one when null) and kInputRetry; a cancel kInputCancel; empty input kInputEmpty
// with kInputAllowEmpty, else kInputRetry; a value kInputOk.
int InputFinish(InputRequest* request, const char* invalidText);
// The range check: non-zero (after a message) when the flags refuse the value (zero, negative).
int InputRangeCheck(const InputRequest* request, double value);
// A text of message group 180 (fallback when the message file lacks it).
const char* InputText180(int item, const char* fallback);

// The nesting text of the fatal report, the snap-failure text and the filter prompt live in group 180.
constexpr int kMsgSnapFailed = 90;
constexpr int kMsgTooDeep = 91;
constexpr int kMsgFilterOf = 92;

}  // namespace drafter
