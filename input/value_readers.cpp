// The value readers.
#include "input/value_readers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/tables/symbol_table.h"
#include "database/tables/table_record_filing.h"
#include "database/tables/table_services.h"
#include "editing/legacy_tables.h"
#include "foundation/char_class.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/scanner.h"
#include "geometry/scalar_math.h"
#include "geometry/view_services.h"
#include "input/drag_input.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"

namespace drafter {

namespace {

// Items of group 180.
constexpr int kMsgOtherCorner = 1;
constexpr int kMsgBehindEye = 2;
constexpr int kMsgNextVertex = 3;
constexpr int kMsgInvalidDistance = 8;
constexpr int kMsgPaperLetter = 9;
constexpr int kMsgInvalidFactor = 11;
constexpr int kMsgInvalidReal = 12;
constexpr int kMsgCornerKeywords = 14;
constexpr int kMsgInvalidCorner = 15;
constexpr int kMsgInvalidDistanceVector = 16;
constexpr int kMsgFirstCorner = 18;
constexpr int kMsgEdgeCrosses = 20;
constexpr int kMsgEdgeZero = 21;
constexpr int kMsgFirstVertexWindow = 22;
constexpr int kMsgFirstVertex = 23;
constexpr int kMsgPolygonKeywords = 24;
constexpr int kMsgPolygonKeywordOther = 25;
constexpr int kMsgRangeBetween = 26;
constexpr int kMsgKindInteger = 27;
constexpr int kMsgColourRange = 28;
constexpr int kMsgColourKeywords = 29;
constexpr int kMsgNoByBlock = 30;
constexpr int kMsgNoByLayer = 31;
constexpr int kMsgColourUnknown = 32;
constexpr int kMsgNotAName = 33;
constexpr int kMsgNameMissing = 34;
constexpr int kMsgReservedNames = 74;
constexpr int kMsgKindNonNegative = 75;
constexpr int kMsgKindNonZero = 76;
constexpr int kMsgKindPositive = 77;
constexpr int kMsgRangeTwo = 78;
constexpr int kMsgRangeOne = 79;
constexpr int kMsgInvalidAngle = 93;

// Appended to the range text when keywords are allowed as well.
constexpr const char* kKeywordMarker = "/";

// Rubber-band kinds the readers ask for.
constexpr std::int16_t kBandLine = 2;
constexpr std::int16_t kBandBox = 1;
constexpr std::int16_t kBandWindow = 7;
constexpr std::int16_t kBandVector = 12;

const char* Invalid(bool chose, int item, const char* fallback) {
    return chose ? InputText180(item, fallback) : nullptr;
}

bool WantDerivation(const InputRequest* request) {
    return (request->flags & kInputWantDerivation) != 0;
}

// An inner point request of a reader: the caller's request with other flags, its prompt choice kept.
InputRequest Inner(const InputRequest* request, std::uint32_t flags) {
    // The whole request is copied, so keywords and prompt come along. Of the flags, those passed
    // in survive, with the caller's two prompt bits and its derivation bit.
    InputRequest inner = *request;
    inner.flags =
        flags | (request->flags & (kInputCallerPrompt | kInputDefaultPrompt | kInputWantDerivation));
    if (WantDerivation(request)) inner.extraFlags |= kInputExtraKeepDerivation;
    // The copy must not share the caller's derivation: the inner read puts its own here, and the
    // reader then frees it or passes it on.
    inner.derivation = nullptr;
    return inner;
}

// The second point of a pair, with its own prompt.
InputRequest SecondPointRequest(const InputRequest* request, std::uint32_t flags, std::int16_t band) {
    InputRequest inner = Inner(request, flags | kInputCallerPrompt | kInputRubberBand);
    inner.prompt = InputText180(kMsgOtherCorner, "Second point: ");
    inner.rubberBandKind = band;
    return inner;
}

// Takes over the first-pass flag an inner read consumed.
void TakeLineFlag(InputRequest* request, const InputRequest& inner) {
    // The inner request is a copy, so a flag cleared in it has to be cleared here too; otherwise
    // the next pass would start as if the buffered line were still unread.
    if (!(inner.flags & kInputLineInBuffer)) request->flags &= ~kInputLineInBuffer;
}

bool ParseReal(const char* text, double* out) {
    // %n stores how many characters were used, and the test for the terminator at that place
    // refuses anything left over: "2.5" is a number, "2.5a" is not.
    int used = 0;
    return text && ScanText(text, "%F%n", out, &used) == 1 && text[used] == '\0';
}

// A whole number with nothing after it (the module's format): leading blanks are not taken.
bool ParseWhole(const char* text, long long* out) {
    if (!text || !*text || CharIsSpace(static_cast<unsigned char>(*text))) return false;
    // strtoll sets errno on overflow but does not reset it on success, so an old error would make
    // a good number fail.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // Refused are an overflow, a text without digits and one with something left over: "12"
    // passes, "12.0" stops at the point.
    if (errno != 0 || end == text || *end != '\0') return false;
    *out = v;
    return true;
}

bool SameWord(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (CharToUpper(static_cast<unsigned char>(*a)) != CharToUpper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// The words of a keyword list, without the abbreviation marks after a comma; local and neutral parts.
std::vector<std::string> ListWords(const char* list) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = list;; ++p) {
        if (*p == ' ' || *p == '_' || *p == '\0') {
            // Runs of separators give no empty words, which keeps the positions right. A word such
            // as "Name,N" is stored as "Name".
            if (!word.empty()) words.push_back(word.substr(0, word.find(',')));
            word.clear();
            if (*p == '\0') break;
            continue;
        }
        word += *p;
    }
    return words;
}

// The index in the list's local part (0-based) of the word, or -1.
int WordNumber(const char* list, const char* text) {
    // The part before the first underscore is searched first, then the part after it. Both count
    // from 0, so a word and its counterpart at the same place give the same number: in "Red
    // Yellow_Red Yellow", "yellow" gives 1. Abbreviations are not taken.
    const std::string all = list;
    const std::size_t split = all.find('_');
    const std::vector<std::string> local = ListWords(all.substr(0, split).c_str());
    const std::vector<std::string> neutral =
        split == std::string::npos ? std::vector<std::string>{} : ListWords(all.substr(split + 1).c_str());
    for (std::size_t i = 0; i < local.size(); ++i)
        if (SameWord(local[i].c_str(), text)) return static_cast<int>(i);
    for (std::size_t i = 0; i < neutral.size(); ++i)
        if (SameWord(neutral[i].c_str(), text)) return static_cast<int>(i);
    return -1;
}

// A corner behind the eye of a perspective view: message and true.
bool BehindEye(const Point3& p, int quiet) {
    ViewportGeometry* view = CurrentViewportGeometry();
    // Without perspective no point is refused. In perspective a point exactly at eyeDistance is
    // refused too. With quiet set the answer is the same, but no message is printed.
    if (!(view->viewFlags & kViewPerspective)) return false;
    Point3 eye;
    PointToEye(&p, &eye);
    if (eye.z < view->eyeDistance) return false;
    if (!quiet) InputPrintMessage(InputText180(kMsgBehindEye, "The point lies behind the eye.\n"), 0);
    return true;
}

// The common read of a number: the scanner is given the line when text is pending; it answers 1 taken, 0
// not a number (text stays pending), -1 refused (asked again). The finisher ends the pass.
template <typename Scan>
int ReadNumber(InputRequest* request, const char* invalid, Scan scan) {
    for (;;) {
        ReaderReadLine(request);
        InputState& s = InputStateGet();
        // If nothing is pending after the read, the scanner is skipped and InputFinish alone
        // decides the result. Text the scanner answers with 0 is still pending there, so
        // InputFinish judges it.
        if (s.inputPending) {
            const int scanned = scan(s.line);
            if (scanned < 0) {
                // A refused number is dropped and the pass skips InputFinish, so any message has
                // to come from the scanner's side.
                s.inputPending = 0;
                continue;
            }
            if (scanned > 0) ReaderValueTaken();
        }
        const int result = InputFinish(request, invalid);
        if (result != kInputRetry) return result;
    }
}

// The angle reader: mode 1 the direction angle, mode 0 the angle from the base angle.
int AngleRead(InputRequest* request, int mode, double* value) {
    PointInputState& m = PointInputStateGet();
    const bool chose =
        ReaderChoosePrompt(request, kPromptAngle + ((request->flags & kInputKeywords) ? 1 : 0));
    double base = 0.0;
    int clockwise = 0;
    InputAngleSettings(&base, &clockwise);
    // An angle by two points is not dragged: a move of the pointer answers neither point.
    const int twoPoints = (request->flags & kInputBasePoint) ? 0 : 1;
    // A counter, not a flag: the same 1 or 0 is taken off after the loop. Each way out below is
    // therefore a break; a return would leave moves refused for later reads.
    m.movesRefused += twoPoints;
    int result;
    for (;;) {
        Point3 first = InputLastPoint();
        InputDerivation* firstDerivation = nullptr;
        InputRequest inner =
            Inner(request, (request->flags & ~kInputCallerPrompt & ~kInputDefaultPrompt) | kInputAnyText);
        if (!(request->flags & kInputBasePoint)) {
            result = InputGetPoint(&inner, &first);
            TakeLineFlag(request, inner);
            firstDerivation = inner.derivation;
        } else {
            result = kInputOk;
            // With a base point no first point is asked for: first keeps the last point set above.
            // The derivation belongs to this pass and is freed on each way out that does not build
            // an angle from it.
            firstDerivation = LastPointDerivationCopy();
        }
        if (result == kInputText) {
            InputDerivationFree(firstDerivation);
            double angle = 0.0;
            if (InputParseAngleText(InputStateGet().line, &angle)) {
                // In mode 0 the base angle is taken off: with base 0.5, a typed angle of 2.0 gives
                // 1.5.
                if (mode == 0) angle -= base;
                *value = angle;
                if (WantDerivation(request)) request->derivation = InputDerivationNewNumber(angle);
                ReaderValueTaken();
                result = kInputOk;
                break;
            }
            // The text is marked pending again so that InputFinish judges it; kInputRetry from
            // there asks again, and another result goes to the caller.
            InputStateGet().inputPending = 1;
            result =
                InputFinish(request, Invalid(chose, kMsgInvalidAngle, "Requires an angle or two points.\n"));
            if (result == kInputRetry) continue;
            break;
        }
        if (result != kInputOk) {
            InputDerivationFree(firstDerivation);
            break;
        }
        InputRequest second =
            SecondPointRequest(request, request->flags & (kInputKeywords | kInput3D), kBandLine);
        Point3 other;
        result = InputGetPointFromLast(&second, &other);
        if (result != kInputOk) {
            InputDerivationFree(firstDerivation);
            InputDerivationFree(second.derivation);
            break;
        }
        double angle = AngleFromCoords(first.x, first.y, other.x, other.y);
        // The difference can be negative: direction 0.5 with base 1.0 gives -0.5, hence
        // NormalizeAngle.
        if (mode == 0) angle = NormalizeAngle(angle - base);
        *value = angle;
        if (WantDerivation(request))
            request->derivation = InputDerivationNewAngle(firstDerivation, second.derivation);
        else {
            InputDerivationFree(firstDerivation);
            InputDerivationFree(second.derivation);
        }
        break;
    }
    // InputGetAngleChecked takes its result from lastValue, so it is stored on success and left
    // alone otherwise.
    if (result == kInputOk) m.lastValue = *value;
    m.movesRefused -= twoPoints;
    ReaderEndPrompt(request, chose);
    return result;
}

// Reads a point with an inner request made from the caller's: the result and the point.
int InnerPoint(InputRequest* request, InputRequest* inner, Point3* p, bool fromLast) {
    const int result = fromLast ? InputGetPointFromLast(inner, p) : InputGetPoint(inner, p);
    TakeLineFlag(request, *inner);
    // Overwritten by each inner read, so after a pair of points the caller sees the flags of the
    // second.
    request->resultFlags = inner->resultFlags;
    return result;
}

}  // namespace

// ---- Distances and factors
// -----------------------------------------------------------------------------------

int InputGetDistanceEx(InputRequest* request, int* how, double* value, double* angle, double* dx, double* dy,
                       double* dz) {
    PointInputState& m = PointInputStateGet();
    const std::uint32_t callerFlags = request->flags;
    // kInputDistance2D wins. Without it, a drawing that is not 2D turns kInput3D on, and in a 2D
    // drawing the caller's own bit stands.
    if (request->flags & kInputDistance2D)
        request->flags &= ~kInput3D;
    else if (!InputDrawingIs2D())
        request->flags |= kInput3D;
    const bool threeD = (request->flags & kInput3D) != 0;
    // The prompt number is 5 from a base point and 6 for two points, plus 2 with keywords, so two
    // points with keywords give 8.
    const bool chose = ReaderChoosePrompt(
        request, ((request->flags & kInputBasePoint) ? 5 : 6) + ((request->flags & kInputKeywords) ? 2 : 0));
    const char* invalid = Invalid(chose, kMsgInvalidDistance, "Requires a distance or two points.\n");
    // The old value is saved so that a distance read begun inside another one leaves the outer one
    // marked as active.
    const int wasActive = m.distanceReadActive;
    m.distanceReadActive = 1;
    // A distance by two points is not dragged: a move of the pointer answers neither point (from the base
    // point, the pointer's place is the distance's other end).
    const int twoPoints = (request->flags & kInputBasePoint) ? 0 : 1;
    m.movesRefused += twoPoints;
    int result;
    for (;;) {
        // Two points: the base point (the last point with kInputBasePoint) and the answer.
        Point3 first = InputLastPoint();
        Point3 other;
        InputDerivation* firstDerivation = nullptr;
        InputDerivation* otherDerivation = nullptr;
        // kInputBasePoint is dealt with here by the choice of reader, so the inner read does not
        // get it. kInputAnyText brings a typed distance back as kInputText.
        InputRequest inner = Inner(request, (request->flags & ~kInputBasePoint) | kInputAnyText);
        if (request->flags & kInputBasePoint) {
            firstDerivation = LastPointDerivationCopy();
            result = InnerPoint(request, &inner, &other, true);
            otherDerivation = inner.derivation;
        } else {
            result = InnerPoint(request, &inner, &first, false);
            firstDerivation = inner.derivation;
            if (result == kInputOk) {
                InputRequest second = SecondPointRequest(
                    request, request->flags & (kInputKeywords | kInput3D | kInputNoLastPoint), kBandLine);
                result = InnerPoint(request, &second, &other, true);
                otherDerivation = second.derivation;
            }
        }
        if (result == kInputOk) {
            // From (1,2,0) to (4,6,12) the 2D distance is 5 and the 3D distance 13, with dx 3, dy
            // 4 and dz 12.
            const double d =
                threeD ? PointDistance(first.Data(), other.Data()) : Distance2(first.Data(), other.Data());
            // A true answer means the value is refused. This pass's derivations are freed first,
            // as the next pass begins with fresh null pointers.
            if (InputRangeCheck(request, d)) {
                InputDerivationFree(firstDerivation);
                InputDerivationFree(otherDerivation);
                continue;
            }
            *value = d;
            if (how) *how = kDistanceTwoPoints;
            // The angle is taken from x and y even for a 3D distance. dz is written for a 3D
            // distance alone, so in 2D the caller's variable keeps its value.
            if (angle) *angle = AngleFromCoords(first.x, first.y, other.x, other.y);
            if (dx) *dx = other.x - first.x;
            if (dy) *dy = other.y - first.y;
            if (dz && threeD) *dz = other.z - first.z;
            if (WantDerivation(request)) {
                InputDerivationFree(request->derivation);
                request->derivation = InputDerivationNewDistance(
                    threeD ? kDerivationDistance3D : kDerivationDistance2D, firstDerivation, otherDerivation);
            } else {
                InputDerivationFree(firstDerivation);
                InputDerivationFree(otherDerivation);
            }
            break;
        }
        InputDerivationFree(otherDerivation);
        InputDerivationFree(firstDerivation);
        if (result != kInputText) break;
        // A typed distance.
        double typed = 0.0;
        InputState& s = InputStateGet();
        if (InputParseDistanceText(s.line, &typed)) {
            if (InputRangeCheck(request, typed)) continue;
            *value = typed;
            if (how) *how = kDistanceTyped;
            if (WantDerivation(request)) request->derivation = InputDerivationNewNumber(typed);
            ReaderValueTaken();
            result = kInputOk;
            break;
        }
        // A caller that takes any text gets the unparsed line back as kInputText. InputGetPoint2D
        // depends on this to see a number followed by X.
        if (callerFlags & kInputAnyText) break;
        s.inputPending = 1;
        result = InputFinish(request, invalid);
        if (result != kInputRetry) break;
    }
    m.distanceReadActive = wasActive;
    m.movesRefused -= twoPoints;
    ReaderEndPrompt(request, chose);
    // The caller's flags come back as they were, except that the line flag keeps its present
    // state, because the inner reads may have used the line up.
    request->flags = (callerFlags & ~kInputLineInBuffer) | (request->flags & kInputLineInBuffer);
    return result;
}

int InputGetDistance(InputRequest* request, double* value) {
    return InputGetDistanceEx(request, nullptr, value, nullptr, nullptr, nullptr, nullptr);
}

// InputGetPoint2D has branches for a value, text and a cancel. Another result, such as a keyword
// number or empty input, is reported as fatal instead of being taken for text.
void FactorResultCheck(int result) {
    if (result != kInputOk && result != kInputText && result != kInputCancel)
        FatalReport("%s(%d): factor input: unexpected distance result %d", __FILE__, __LINE__, result);
}

// Reads one number and its form: a distance gives kFactorPlain, "2X" gives kFactorTimes with 2,
// and "0.5XP" gives kFactorTimesPaper with 0.5 when the paper letter is P. form and value are
// written on kInputOk alone.
int InputGetPoint2D(InputRequest* request, int* form, double* value) {
    const bool chose = ReaderChoosePrompt(request, (request->flags & kInputKeywords) ? 11 : 10);
    const char* invalid =
        Invalid(chose, kMsgInvalidFactor, "Requires a distance, a number followed by X, or two points.\n");
    int result;
    for (;;) {
        InputRequest inner = *request;
        inner.flags = (request->flags & 0x80800401u) | kInputAnyText |
                      (request->flags & (kInputCallerPrompt | kInputDefaultPrompt));
        // A typed keyword therefore comes back from the distance reader as text, and InputFinish
        // settles it with the caller's request.
        inner.keywords = nullptr;
        inner.derivation = nullptr;
        double distance = 0.0;
        result = InputGetDistance(&inner, &distance);
        TakeLineFlag(request, inner);
        FactorResultCheck(result);
        // Each pass replaces the derivation of the pass before, so the request owns one at most.
        InputDerivationFree(request->derivation);
        request->derivation = inner.derivation;
        if (result == kInputOk) {
            *form = kFactorPlain;
            *value = distance;
            break;
        }
        if (result == kInputCancel) break;
        // A factor with a suffix: the number before the X, the paper letter after it.
        InputState& s = InputStateGet();
        const char* line = s.line;
        const char* x = std::strpbrk(line, "Xx");
        // Something has to stand before the X. A lone "X", or "2XQ", which leaves suffixForm at
        // -1, goes on to InputFinish.
        if (x && x > line) {
            const std::string number(line, static_cast<std::size_t>(x - line));
            const char* suffix = x + 1;
            const char* letter = InputText180(kMsgPaperLetter, "P");
            double v = 0.0;
            int suffixForm = -1;
            if (*suffix == '\0')
                suffixForm = kFactorTimes;
            else if (SameWord(suffix, letter) || SameWord(suffix, "_P"))
                suffixForm = kFactorTimesPaper;
            if (suffixForm >= 0 && ParseReal(number.c_str(), &v)) {
                *form = suffixForm;
                *value = v;
                ReaderValueTaken();
                result = kInputOk;
                break;
            }
        }
        s.inputPending = 1;
        result = InputFinish(request, invalid);
        if (result != kInputRetry) break;
    }
    ReaderEndPrompt(request, chose);
    return result;
}

int InputGetReal(InputRequest* request, double* value) {
    const bool chose = ReaderChoosePrompt(request, (request->flags & kInputKeywords) ? 12 : 13);
    const int result =
        ReadNumber(request, Invalid(chose, kMsgInvalidReal, "Requires a number.\n"), [&](const char* line) {
            // Text that does not parse stays pending for InputFinish, while a value out of range
            // is asked for again. value is written after both tests, so a refusal leaves the
            // caller's variable alone.
            double v = 0.0;
            if (!InputParseDistanceText(line, &v)) return 0;
            if (InputRangeCheck(request, v)) return -1;
            *value = v;
            return 1;
        });
    ReaderEndPrompt(request, chose);
    return result;
}

int InputGetAngle(InputRequest* request, double* value) {
    return AngleRead(request, 1, value);
}

int InputGetAngleRaw(InputRequest* request, double* value) {
    return AngleRead(request, 0, value);
}

// Repeats the mode 0 read while InputRangeCheck refuses the value, a test made when
// kInputNoNegative is set. The value tested and returned is lastValue, which AngleRead has just
// stored.
int InputGetAngleChecked(InputRequest* request, double* value) {
    PointInputState& m = PointInputStateGet();
    for (;;) {
        double v = 0.0;
        const int result = AngleRead(request, 0, &v);
        if (result != kInputOk) return result;
        if ((request->flags & kInputNoNegative) && InputRangeCheck(request, m.lastValue)) continue;
        *value = m.lastValue;
        return result;
    }
}

// ---- Points of two kinds
// -------------------------------------------------------------------------------------

int InputGetDisplacement(InputRequest* request, Point3* vector) {
    const bool chose = ReaderChoosePrompt(request, kPromptDisplacement);
    // The 3D bit follows the drawing here; the caller's own bit is masked out below.
    const std::uint32_t dims = InputDrawingIs2D() ? 0 : kInput3D;
    InputRequest inner = Inner(request, (request->flags & ~kInput3D) | dims);
    Point3 first;
    int result = InnerPoint(request, &inner, &first, false);
    InputDerivationFree(inner.derivation);
    if (result == kInputOk) {
        InputRequest second = SecondPointRequest(request, dims | kInputAllowEmpty, kBandLine);
        Point3 other;
        result = InnerPoint(request, &second, &other, true);
        InputDerivationFree(second.derivation);
        // An empty second answer makes the first answer the displacement itself: (3,4,0) and Enter
        // pass that vector through InputVectorUcsPlaneToUcs. With (5,9,0) as the second point the
        // result is the difference (2,5,0).
        if (result == kInputEmpty) {
            InputVectorUcsPlaneToUcs(&first, vector);
            result = kInputOk;
        } else if (result == kInputOk) {
            *vector = Point3(other.x - first.x, other.y - first.y, other.z - first.z);
        }
    }
    ReaderEndPrompt(request, chose);
    return result;
}

// There are two kinds of success: a point gives kInputOk with both factors set, a typed number
// gives kInputWindowCode with fx alone set. A caller has to look at the result before it uses fy.
int InputGetCornerFactors(InputRequest* request, double* fx, double* fy) {
    const bool chose = ReaderChoosePrompt(request, (request->flags & kInputKeywords) ? 17 : 15);
    const char* invalid = Invalid(chose, kMsgInvalidCorner, "Requires a point or a number.\n");
    int result;
    for (;;) {
        InputRequest inner = Inner(request, (request->flags & kInputLineInBuffer) | 0x508);
        inner.flags &= ~kInputWantDerivation;
        inner.keywords = InputText180(kMsgCornerKeywords, "Corner_Corner");
        Point3 p;
        result = InnerPoint(request, &inner, &p, false);
        // Keyword number 1 asks for the corner as a separate answer, and the result of that second
        // read replaces the 1.
        if (result == 1) {
            PromptShow(InputText180(kMsgOtherCorner, "Second point: "), 0);
            InputRequest other = Inner(request, 0x540);
            other.flags &= ~(kInputWantDerivation | kInputDefaultPrompt);
            other.flags |= kInputCallerPrompt;
            other.prompt = InputText180(kMsgOtherCorner, "Second point: ");
            other.rubberBandKind = kBandVector;
            result = InnerPoint(request, &other, &p, false);
        }
        if (result == kInputOk) {
            // The factors are offsets from the last point: from (1,1) to (4,3) the difference is
            // (3,2,0) before it is turned.
            const Point3 last = InputLastPoint();
            const Point3 difference(p.x - last.x, p.y - last.y, 0.0);
            Point3 turned;
            InputVectorUcsPlaneToUcs(&difference, &turned);
            *fx = turned.x;
            *fy = turned.y;
            break;
        }
        if (result == kInputText) {
            double v = 0.0;
            if (InputParseDistanceText(InputStateGet().line, &v)) {
                *fx = v;
                ReaderValueTaken();
                result = kInputWindowCode;
                break;
            }
            if (request->flags & kInputAnyText) break;
            InputStateGet().inputPending = 1;
            result = InputFinish(request, invalid);
            if (result == kInputRetry) continue;
            break;
        }
        if (result > 0)
            FatalReport("%s(%d): corner input: unexpected keyword %d", __FILE__, __LINE__, result);
        break;
    }
    ReaderEndPrompt(request, chose);
    return result;
}

// how tells the caller what to read: kDistanceTwoPoints sets value and dy to the parts of a
// vector, kDistanceTyped sets value alone and leaves dy as it was.
int InputGetDistanceOrVector(InputRequest* request, int* how, double* value, double* dy) {
    const bool chose = ReaderChoosePrompt(request, (request->flags & kInputKeywords) ? 18 : 16);
    const char* invalid = Invalid(chose, kMsgInvalidDistanceVector, "Requires a distance or two points.\n");
    int result;
    for (;;) {
        InputRequest inner =
            Inner(request, (request->flags & (kInputKeywords | kInputLineInBuffer)) | kInputAnyText);
        inner.flags &= ~kInputWantDerivation;
        Point3 first;
        result = InnerPoint(request, &inner, &first, false);
        if (result == kInputOk) {
            InputRequest second = SecondPointRequest(request, 0x440, kBandVector);
            second.flags &= ~kInputWantDerivation;
            Point3 other;
            result = InnerPoint(request, &second, &other, true);
            // A failed second point ends the read with its own result instead of asking for the
            // first point again; no output has been written yet.
            if (result != kInputOk) break;
            const Point3 difference(other.x - first.x, other.y - first.y, 0.0);
            Point3 turned;
            InputVectorUcsPlaneToUcs(&difference, &turned);
            *how = kDistanceTwoPoints;
            *value = turned.x;
            *dy = turned.y;
            break;
        }
        if (result != kInputText) break;
        double v = 0.0;
        if (InputParseDistanceText(InputStateGet().line, &v)) {
            *how = kDistanceTyped;
            *value = v;
            ReaderValueTaken();
            result = kInputOk;
            break;
        }
        if (request->flags & kInputAnyText) break;
        InputStateGet().inputPending = 1;
        result = InputFinish(request, invalid);
        if (result != kInputRetry) break;
    }
    ReaderEndPrompt(request, chose);
    return result;
}

int InputGetWindow(InputRequest* request, Point3* corner1, Point3* corner2) {
    PointInputState& m = PointInputStateGet();
    const bool chose = ReaderChoosePrompt(request, kPromptWindow);
    // The last point is changed below, so it is saved here and put back whatever the outcome. With
    // kInputBasePoint it also serves as the first corner, which is then not asked for.
    const Point3 savedLast = InputLastPoint();
    Point3 a = savedLast;
    int result = kInputOk;
    if (!(request->flags & kInputBasePoint)) {
        for (;;) {
            PromptShow(InputText180(kMsgFirstCorner, "First corner: "), 0);
            InputRequest inner = Inner(request, (request->flags & 0xA00000u) | 0x84640u);
            inner.flags &= ~kInputWantDerivation;
            inner.flags |= kInputCallerPrompt;
            inner.prompt = InputText180(kMsgFirstCorner, "First corner: ");
            inner.rubberBandKind = kBandWindow;
            result = InnerPoint(request, &inner, &a, false);
            if (result != kInputOk || !BehindEye(a, 0)) break;
        }
    }
    Point3 b;
    if (result == kInputOk) {
        // Raised for the second corner alone; the loop has a single way out, which keeps the count
        // balanced.
        ++m.boxFeedback;
        for (;;) {
            InputRequest other = SecondPointRequest(
                request, (m.boxOption ? 0x1000000u : 0u) | kInputNoLastPoint | kInput3D, kBandBox);
            other.flags &= ~kInputWantDerivation;
            // Set on each pass, because the second corner is read from the last point and has to
            // start from the first corner after a refusal too.
            InputLastPointSet(a);
            result = InnerPoint(request, &other, &b, true);
            if (result != kInputOk || !BehindEye(b, 0)) break;
        }
        --m.boxFeedback;
    }
    InputLastPointSet(savedLast);
    if (result == kInputOk) {
        // Without kInputRubberBandPoint, x and y are sorted separately: (5,1) and (2,7) become
        // (2,1) and (5,7). With the flag the corners keep the order they were given in.
        if (!(request->flags & kInputRubberBandPoint)) {
            if (b.x < a.x) std::swap(a.x, b.x);
            if (b.y < a.y) std::swap(a.y, b.y);
        }
        *corner1 = a;
        *corner2 = b;
    }
    ReaderEndPrompt(request, chose);
    return result;
}

// ---- Selection polygons
// ---------------------------------------------------------------------------------------

namespace {

// The polygon being built, with edges in screen pixels. Each edge joins two successive vertices,
// so there is one edge fewer than vertices once the first is in; adding and undoing must keep both
// lists in step.
struct PolygonState {
    std::vector<PolygonEdge> edges;
    std::vector<Point3> vertices;  // the vertices accepted so far
    // The pixel of the last accepted vertex, where the next edge starts; it has a meaning while
    // vertices is not empty.
    std::int32_t lastX = 0;
    std::int32_t lastY = 0;
    std::vector<PolygonEdge> previous;  // the last polygon handed out
    // Nonzero makes SelectionPolygonInput hand out previous again without asking.
    int repeat = 0;
};
// One state is shared by the polygon functions below, so starting a polygon throws away one still
// under construction.
PolygonState g_polygon;

// The sign of the turn a-b-c.
int Turn(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, std::int64_t cx,
         std::int64_t cy) {
    // A cross product; 64 bits keep the products of pixel differences from overflowing. For (0,0),
    // (4,0), (4,3) it is 4*3 - 0*4 = 12, so 1; with (4,-3) it is -1, and 0 means the points are in
    // line.
    const std::int64_t v = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// Tests the box around a-b, ends included. This tells whether p lies on the segment when p is
// known to be in line with it, so callers look at Turn first.
bool OnSegment(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, std::int64_t px,
               std::int64_t py) {
    return std::min(ax, bx) <= px && px <= std::max(ax, bx) && std::min(ay, by) <= py &&
           py <= std::max(ay, by);
}

bool SamePixel(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by) {
    return ax == bx && ay == by;
}

// Whether segments a-b and c-d meet anywhere but at an end they share.
bool SegmentsMeet(const PolygonEdge& e, std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by) {
    // Successive edges share a vertex, which must not count as a crossing, so shared ends are
    // found first.
    const bool shareA = SamePixel(ax, ay, e.x1, e.y1) || SamePixel(ax, ay, e.x2, e.y2);
    const bool shareB = SamePixel(bx, by, e.x1, e.y1) || SamePixel(bx, by, e.x2, e.y2);
    const int d1 = Turn(e.x1, e.y1, e.x2, e.y2, ax, ay);
    const int d2 = Turn(e.x1, e.y1, e.x2, e.y2, bx, by);
    const int d3 = Turn(ax, ay, bx, by, e.x1, e.y1);
    const int d4 = Turn(ax, ay, bx, by, e.x2, e.y2);
    // A shared end is counted twice, once from either edge, hence the limit of 2. Against
    // (0,0)-(4,0), the edge (4,0)-(6,0) counts 2 and is allowed, while (4,0)-(2,0) folds back,
    // counts 3 and meets it.
    if (d1 == 0 && d2 == 0) {
        // Collinear: they meet when they overlap beyond a shared end.
        const bool overlap =
            OnSegment(e.x1, e.y1, e.x2, e.y2, ax, ay) + OnSegment(e.x1, e.y1, e.x2, e.y2, bx, by) +
                OnSegment(ax, ay, bx, by, e.x1, e.y1) + OnSegment(ax, ay, bx, by, e.x2, e.y2) >
            (shareA || shareB ? 2 : 0);
        return overlap;
    }
    // Two edges that are not in line have at most one point in common, so with a shared end there
    // is no other crossing.
    if (shareA || shareB) return false;
    // The ends of each edge lie on different sides of the other: for (0,0)-(4,4) and (0,4)-(4,0)
    // the turns are 1 and -1, then -1 and 1. An end touching the middle of the other edge counts
    // too, as 0 differs from 1 and -1.
    if (d1 != d2 && d3 != d4) return true;
    return (d1 == 0 && OnSegment(e.x1, e.y1, e.x2, e.y2, ax, ay)) ||
           (d2 == 0 && OnSegment(e.x1, e.y1, e.x2, e.y2, bx, by)) ||
           (d3 == 0 && OnSegment(ax, ay, bx, by, e.x1, e.y1)) ||
           (d4 == 0 && OnSegment(ax, ay, bx, by, e.x2, e.y2));
}

void ToScreen(const Point3& p, std::int32_t* x, std::int32_t* y) {
    Point3 eye;
    PointToEye(&p, &eye);
    int px = 0;
    int py = 0;
    EyeToPixel(eye.x, eye.y, &px, &py);
    *x = px;
    *y = py;
}

void EdgeErase(const PolygonEdge& e) {
    InputEdgeDraw(e.x1, e.y1, e.x2, e.y2, 0, 1);
}

}  // namespace

// The zero-length test comes first, since an edge with both ends on one pixel has no direction to
// measure turns from. With a count of 0 the edge cannot cross anything and is accepted.
int PolygonEdgeTest(const PolygonEdge* edges, int count, std::int32_t ax, std::int32_t ay, std::int32_t bx,
                    std::int32_t by) {
    if (SamePixel(ax, ay, bx, by)) return kEdgeZeroLength;
    for (int i = 0; i < count; ++i)
        if (SegmentsMeet(edges[i], ax, ay, bx, by)) return kEdgeCrosses;
    return kEdgeAccepted;
}

// mode is one base mode plus the optional kPolygonQuiet bit. Start empties the lists, Free gives
// the edge storage back, and the two add modes test a point and append it. Another mode, or an add
// with a null point, just reports the present edges. The edges pointer goes into the vector and
// holds until the next call that changes it.
int PolygonPickAddVertex(int code, int mode, Point3* lastPoint, const Point3* point,
                         const PolygonEdge** edges, int* count) {
    PolygonState& g = g_polygon;
    const bool quiet = (mode & kPolygonQuiet) != 0;
    const int base = mode & ~kPolygonQuiet;
    int answer = kEdgeAccepted;
    if (base == kPolygonStart) {
        g.edges.clear();
        g.edges.reserve(kPolygonEdgeChunk);
        g.vertices.clear();
    } else if (base == kPolygonFree) {
        // clear alone would keep the capacity, so a new empty vector takes the place of the old
        // one.
        g.edges = std::vector<PolygonEdge>();
        g.vertices.clear();
    } else if ((base == kPolygonAddDraw || base == kPolygonAdd) && point) {
        // This way out leaves edges and count unwritten; the refusals below still fill them in.
        if (BehindEye(*point, quiet ? 1 : 0)) return kEdgeBehindEye;
        std::int32_t x = 0;
        std::int32_t y = 0;
        ToScreen(*point, &x, &y);
        if (!g.vertices.empty()) {
            answer =
                PolygonEdgeTest(g.edges.data(), static_cast<int>(g.edges.size()), g.lastX, g.lastY, x, y);
            // The crossing message is held back in plain kPolygonAdd mode, while the one for a
            // repeated pixel is printed in both add modes; kPolygonQuiet silences both.
            if (answer == kEdgeCrosses && !quiet && base != kPolygonAdd)
                InputPrintMessage(InputText180(kMsgEdgeCrosses, "Edges of the polygon may not cross.\n"), 0);
            if (answer == kEdgeZeroLength && !quiet)
                InputPrintMessage(InputText180(kMsgEdgeZero, "The point repeats the last vertex.\n"), 0);
            if (answer == kEdgeAccepted) {
                if (g.edges.size() == g.edges.capacity()) g.edges.reserve(g.edges.size() + kPolygonEdgeChunk);
                const PolygonEdge e{g.lastX, g.lastY, x, y};
                g.edges.push_back(e);
                if (base == kPolygonAddDraw)
                    InputEdgeDraw(e.x1, e.y1, e.x2, e.y2,
                                  code == kInputWindowCode || code == kInputPolygonCode, 0);
            }
        }
        // A refused point changes neither list nor the last pixel, so the next point is again
        // tested from the last good vertex.
        if (answer == kEdgeAccepted) {
            g.vertices.push_back(*point);
            g.lastX = x;
            g.lastY = y;
            if (lastPoint) *lastPoint = *point;
        }
    }
    if (edges) *edges = g.edges.data();
    if (count) *count = static_cast<int>(g.edges.size());
    return answer;
}

// Gives a reference so that callers can set the mark as well as read it; it stays until it is set
// again.
int& SelectionPolygonRepeat() {
    return g_polygon.repeat;
}

namespace {

// The drag callback of the polygon input: reads one vertex answer.
InputRequest* g_polygonRequest = nullptr;
Point3* g_polygonPoint = nullptr;

// The callback is handed a drag block and no request, so the request and point reach it through
// the two pointers above, which SelectionPolygonInput sets to its locals before each DragInput
// call.
int PolygonDragCallback(DragPointBlock* block) {
    const int result = InputGetPoint(g_polygonRequest, g_polygonPoint);
    if (result == kInputOk) block->current = *g_polygonPoint;
    return result;
}

}  // namespace

int SelectionPolygonInput(int type, std::vector<PolygonEdge>* edges, int* count) {
    PolygonState& g = g_polygon;
    const int code = type == 6 ? kInputWindowCode : (type == 7 ? kInputFencePolygonCode : kInputPolygonCode);
    // An empty previous polygon, left by a cancel for example, gives 0 here.
    if (g.repeat) {
        if (edges) *edges = g.previous;
        if (count) *count = static_cast<int>(g.previous.size());
        return g.previous.empty() ? 0 : code;
    }
    if (SelectionStackGet().replay == kSelectReplayChain) {
        // A command's own polygon, built with PolygonPickAddVertex: handed out as it stands (the command
        // frees it), its drawn edges taken off the screen as after a polygon the user gave.
        for (const PolygonEdge& e : g.edges) EdgeErase(e);
        if (edges) *edges = g.edges;
        if (count) *count = static_cast<int>(g.edges.size());
        return g.edges.empty() ? 0 : code;
    }
    const Point3 savedLast = InputLastPoint();
    PolygonPickAddVertex(code, kPolygonStart, nullptr, nullptr, nullptr, nullptr);
    const char* keywords = InputText180(kMsgPolygonKeywords, "Undo_Undo");
    Point3 first;
    int result = 0;
    for (;;) {
        const bool any = !g.vertices.empty();
        InputRequest request{};
        // The keyword bit is masked out until there is a vertex, since Undo has nothing to take
        // back before that.
        request.flags = 0x8464C & ~(any ? 0u : kInputKeywords);
        request.flags |= kInputCallerPrompt;
        request.keywords = keywords;
        request.rubberBandKind = kBandWindow;
        request.prompt =
            !any ? InputText180(type == 6 ? kMsgFirstVertexWindow : kMsgFirstVertex, "First polygon point: ")
                 : InputText180(kMsgNextVertex, "Next point or [Undo]: ");
        Point3 p;
        g_polygonRequest = &request;
        g_polygonPoint = &p;
        if (any) InputLastPointSet(g.vertices.back());
        const int answer = DragInput(kDragTakeOption, &PolygonDragCallback, nullptr, nullptr, code);
        if (answer == kInputOk) {
            // Kept for the closing test. While no vertex is in, after a refused first point or an
            // Undo back to nothing, the next answer replaces it.
            if (!any) first = p;
            // The return code is not needed: a refused point has had its message and left the
            // state as it was, so the loop just asks again.
            PolygonPickAddVertex(code, kPolygonAddDraw, nullptr, &p, nullptr, nullptr);
            continue;
        }
        if (answer == 1) {
            // Undo: the last edge goes, the last vertex with it.
            if (!g.edges.empty()) {
                EdgeErase(g.edges.back());
                g.edges.pop_back();
            }
            if (!g.vertices.empty()) g.vertices.pop_back();
            // The last pixel must step back too. With A, B, C, the first Undo takes B from the end
            // of edge A-B, the second works out the pixel of A again, and the third empties the
            // vertices.
            if (!g.edges.empty()) {
                g.lastX = g.edges.back().x2;
                g.lastY = g.edges.back().y2;
            } else if (!g.vertices.empty()) {
                ToScreen(g.vertices.back(), &g.lastX, &g.lastY);
            }
            continue;
        }
        if (answer > 1 || answer == kInputText) {
            InputPrintMessage(InputText180(kMsgPolygonKeywordOther, "Answer a point or Undo.\n"), 0);
            continue;
        }
        if (answer == kInputEmpty) {
            // With three or more vertices the closing edge, from the last vertex back to the
            // first, is tested but not stored. If it crosses another edge, Enter is refused and
            // input goes on. The window code has no such test.
            if ((code == kInputPolygonCode || code == kInputFencePolygonCode) && g.vertices.size() > 2) {
                std::int32_t fx = 0;
                std::int32_t fy = 0;
                ToScreen(first, &fx, &fy);
                if (PolygonEdgeTest(g.edges.data(), static_cast<int>(g.edges.size()), g.lastX, g.lastY, fx,
                                    fy) == kEdgeCrosses) {
                    InputPrintMessage(InputText180(kMsgEdgeCrosses, "Edges of the polygon may not cross.\n"),
                                      0);
                    continue;
                }
            }
            // A single vertex makes no edge, so it gives 0 as no polygon does.
            result = g.edges.empty() ? 0 : code;
            break;
        }
        result = answer;  // a cancel
        break;
    }
    // Erasing and the copies below need the stored edges, so they come before kPolygonFree empties
    // them.
    for (const PolygonEdge& e : g.edges) EdgeErase(e);
    g.previous = g.edges;
    if (edges) *edges = g.edges;
    if (count) *count = static_cast<int>(g.edges.size());
    // A cancelled polygon must not come back on a repeat.
    if (result == kInputCancel) g.previous.clear();
    PolygonPickAddVertex(code, kPolygonFree, nullptr, nullptr, nullptr, nullptr);
    InputLastPointSet(savedLast);
    InputStateGet().line[0] = '\0';
    return result;
}

// ---- Options and numbers
// --------------------------------------------------------------------------------------

int InputGetOption(InputRequest* request) {
    PointInputState& m = PointInputStateGet();
    const bool chose = ReaderChoosePrompt(request, kPromptOption);
    const int savedDrag = m.dragMode;
    // The rubber band kind acts as drag mode during the read, or 0 without kInputRubberBand; the
    // saved mode is put back after the loop.
    m.dragMode = (request->flags & kInputRubberBand) ? request->rubberBandKind : 0;
    const std::uint32_t flags = request->flags;
    request->flags |= kInputReadText;
    int result;
    do {
        ReaderReadLine(request);
        result = InputFinish(request, nullptr);
    } while (result == kInputRetry);
    request->flags = (flags & ~kInputLineInBuffer) | (request->flags & kInputLineInBuffer);
    m.dragMode = savedDrag;
    ReaderEndPrompt(request, chose);
    return result;
}

int InputGetInteger(InputRequest* request, int* value) {
    return InputGetIntegerInRange(request, value, -32768, 32767);
}

int InputGetIntegerInRange(InputRequest* request, int* value, int low, int high) {
    const std::uint32_t flags = request->flags;
    // The lower bound is raised so that the range text agrees with the sign rules: -32768 to 32767
    // becomes 0 to 32767 with kInputNoNegative, and 1 to 32767 with kInputNoZero added. A range of
    // one value stays as it is.
    if (low < 1 && low < high && (flags & kInputNoNegative)) low = (flags & kInputNoZero) ? 1 : 0;
    char range[256];
    if (low == high)
        FormatToBufferN(range, sizeof range, InputText180(kMsgRangeOne, "Requires the integer %d.\n"), low);
    else if (high == low + 1)
        FormatToBufferN(range, sizeof range, InputText180(kMsgRangeTwo, "Requires %d or %d.\n"), low, high);
    else
        FormatToBufferN(range, sizeof range,
                        InputText180(kMsgRangeBetween, "Requires an integer between %d and %d.\n"), low,
                        high);
    if (flags & kInputKeywords) {
        // The marker goes before the line end.
        std::size_t n = std::strlen(range);
        const bool newline = n > 0 && range[n - 1] == '\n';
        if (newline) range[--n] = '\0';
        // n no longer counts the line end; the 2 held back are for the line end added again below
        // and the terminator.
        std::strncat(range, kKeywordMarker, sizeof range - n - 2);
        if (newline) std::strncat(range, "\n", sizeof range - std::strlen(range) - 1);
    }
    int kindItem = kMsgKindInteger;
    const char* kindFallback = "Requires an integer.\n";
    const std::uint32_t sign = flags & (kInputNoZero | kInputNoNegative);
    if (sign == kInputNoZero) {
        kindItem = kMsgKindNonZero;
        kindFallback = "Requires a nonzero integer.\n";
    } else if (sign == kInputNoNegative) {
        kindItem = kMsgKindNonNegative;
        kindFallback = "Requires an integer of 0 or more.\n";
    } else if (sign) {
        kindItem = kMsgKindPositive;
        kindFallback = "Requires a positive integer.\n";
    }
    // The string has to live until the read is over, because refusal and ReadNumber use pointers
    // into it.
    const std::string kind = InputText180(kindItem, kindFallback);
    const bool chose = ReaderChoosePrompt(request, (flags & kInputKeywords) ? 12 : 13);
    const bool unchecked = (flags & kInputNoRangeCheck) != 0;
    // With kInputNoRangeCheck the range text would name bounds that are not tested, so the general
    // text is used.
    const char* refusal = unchecked ? kind.c_str() : range;
    const int result = ReadNumber(request, kind.c_str(), [&](const char* line) {
        long long v = 0;
        if (!ParseWhole(line, &v)) return 0;
        // "-0" parses to 0, so the minus is looked for in the text itself; it is refused even
        // where 0 is in range.
        const bool minusZero = line[0] == '-' && v == 0;
        // The 16-bit bounds hold even with kInputNoRangeCheck, so 40000 is refused. low and high
        // are inclusive: for 1 to 5, 5 passes and 7 does not.
        const bool refused = minusZero || v < -32768 || v > 32767 || (!unchecked && (v < low || v > high)) ||
                             ((flags & kInputNoZero) && v == 0) || ((flags & kInputNoNegative) && v < 0);
        if (refused) {
            // Printed here because ReadNumber skips InputFinish after -1.
            InputPrintMessage(refusal, 0);
            return -1;
        }
        *value = static_cast<int>(v);
        return 1;
    });
    ReaderEndPrompt(request, chose);
    return result;
}

int InputGetLong(InputRequest* request, std::int32_t* value) {
    const bool chose = ReaderChoosePrompt(request, (request->flags & kInputKeywords) ? 12 : 13);
    const int result =
        ReadNumber(request, Invalid(chose, kMsgKindInteger, "Requires an integer.\n"), [&](const char* line) {
            long long v = 0;
            // A number outside 32 bits, such as 3000000000, is treated like text that is no
            // number, so the cast below cannot lose digits.
            if (!ParseWhole(line, &v) || v < INT32_MIN || v > INT32_MAX) return 0;
            if (InputRangeCheck(request, static_cast<double>(v))) return -1;
            *value = static_cast<std::int32_t>(v);
            return 1;
        });
    ReaderEndPrompt(request, chose);
    return result;
}

int InputGetColour(InputRequest* request, int options, int* colour) {
    const std::uint32_t callerFlags = request->flags;
    InputRequest inner = *request;
    // Without keywords and with kInputAnyText, a colour name comes back from InputGetInteger as
    // text and can be matched against the colour list.
    inner.flags = (callerFlags & ~(kInputDefaultPrompt | kInputKeywords)) | kInputAnyText;
    inner.keywords = nullptr;
    inner.derivation = nullptr;
    const char* list = InputText180(kMsgColourKeywords,
                                    "Red Yellow Green Cyan Blue Magenta White BYBlock BYLayer_"
                                    "Red Yellow Green Cyan Blue Magenta White BYBlock BYLayer");
    int result;
    for (;;) {
        int v = 0;
        result = InputGetInteger(&inner, &v);
        if (result == kInputOk) {
            // 0 is refused with or without kColourAllowOff; -3 is taken with it and gets the range
            // message without it.
            if ((v >= 1 && v <= 255) || ((options & kColourAllowOff) && v >= -255 && v <= -1)) {
                *colour = v;
                break;
            }
            InputPrintMessage(InputText180(kMsgColourRange, "Requires a colour number from 1 to 255.\n"), 0);
            continue;
        }
        if (result != kInputText) break;
        // A colour name, after a minus sign with the off option.
        InputState& s = InputStateGet();
        bool negate = false;
        if ((options & kColourAllowOff) && s.line[0] == '-') {
            negate = true;
            // The length taken before the move covers the rest and its terminator: for "-Red" it
            // is 4, the three letters and the terminator.
            std::memmove(s.line, s.line + 1, std::strlen(s.line));
        }
        int number = s.line[0] ? InputMatchKeyword(list, kMatchListCandidates) : 0;
        // WordNumber is the second attempt, for whole words in either part of the list; it counts
        // from 0, hence the 1 added.
        if (number == 0) {
            const int word = WordNumber(list, s.line);
            if (word >= 0) number = word + 1;
        }
        if (InputWasCancelled()) {
            result = kInputCancel;
            break;
        }
        // The place in the list is the colour number: Red is 1, White is 7, and "-Red" gives -1.
        // Places 8 and 9 are BYBlock and BYLayer, each with its own option bit, so the order of
        // the list must not change.
        if (number >= 1 && number <= 7) {
            *colour = negate ? -number : number;
            result = kInputOk;
            break;
        }
        if (number == 8) {
            if (options & kColourAllowByBlock) {
                *colour = kColourByBlock;
                result = kInputOk;
                break;
            }
            InputPrintMessage(InputText180(kMsgNoByBlock, "The colour BYBLOCK is not allowed here.\n"), 0);
            continue;
        }
        if (number == 9) {
            if (options & kColourAllowByLayer) {
                *colour = kColourByLayer;
                result = kInputOk;
                break;
            }
            InputPrintMessage(InputText180(kMsgNoByLayer, "The colour BYLAYER is not allowed here.\n"), 0);
            continue;
        }
        InputPrintMessage(
            InputText180(kMsgColourUnknown, "Requires a colour number or a standard colour name.\n"), 0);
    }
    TakeLineFlag(request, inner);
    return result;
}

// Reads a name and looks it up. On kInputOk the text is in the input line and index is its place
// in the table, or -1 when it is absent, there is no table, or nameOnly let an invalid name
// through. With mustExist an absent name is asked for again.
int InputGetTableRecordName(InputRequest* request, const char* tableKind, const LegacyTableHandle* table,
                            LegacyTableEntry* record, int mustExist, int* index, int nameOnly) {
    const std::uint32_t callerFlags = request->flags;
    request->flags |= kInputReadText;
    const char* reserved = InputText180(kMsgReservedNames, "BYLayer BYBlock_BYLayer BYBlock");
    int result;
    for (;;) {
        ReaderReadLine(request);
        InputState& s = InputStateGet();
        if (InputWasCancelled()) {
            result = kInputCancel;
            break;
        }
        if (s.line[0] == '\0') {
            if (callerFlags & kInputAllowEmpty) {
                result = kInputEmpty;
                break;
            }
            continue;
        }
        // The check works on a copy, because the raw line is still needed for keywords, raw
        // lookups and messages.
        char name[kCommandLineSize];
        std::strncpy(name, s.line, sizeof name - 1);
        // strncpy writes no terminator when the line fills the buffer.
        name[sizeof name - 1] = '\0';
        StrMapCodePage(name);
        bool isName = NameIsValid(name, 0) != 0;
        if (isName && table && TableKind(table) == kLegacyTableLinetype) {
            // BYLayer and BYBlock, places 0 and 1 in either part of the list, are refused for
            // linetypes even when NameIsValid accepts them.
            const int word = WordNumber(reserved, name);
            if (word == 0 || word == 1) isName = false;
        }
        // The order of these tests gives text that is no valid name its meaning: a keyword first,
        // then nameOnly, then kInputAnyText, and the message last. A valid name skips them, so a
        // keyword that is also a valid name is taken as a name.
        if (!isName) {
            if ((callerFlags & kInputKeywords) && request->keywords) {
                const int number = InputMatchKeyword(request->keywords, kMatchNameInput);
                if (number > 0) {
                    result = number;
                    break;
                }
            }
            if (nameOnly) {
                *index = -1;
                s.inputPending = 0;
                result = kInputOk;
                break;
            }
            if (callerFlags & kInputAnyText) {
                *index = table ? TableLookupByName(table, s.line, record) : -1;
                s.inputPending = 0;
                result = kInputText;
                break;
            }
            char text[512];
            FormatToBufferN(text, sizeof text, InputText180(kMsgNotAName, "That is not a valid %s name.\n"),
                            tableKind ? tableKind : "");
            InputPrintMessage(text, 0);
            continue;
        }
        const int found = table ? TableLookupByName(table, name, record) : -1;
        if (found >= 0 || !mustExist) {
            *index = found;
            // The mapped form of the name replaces what was typed, so the caller finds it in the
            // input line.
            std::strncpy(s.line, name, sizeof s.line - 1);
            s.line[sizeof s.line - 1] = '\0';
            s.inputPending = 0;
            result = kInputOk;
            break;
        }
        char text[512];
        FormatToBufferN(text, sizeof text, InputText180(kMsgNameMissing, "The %s \"%s\" was not found.\n"),
                        tableKind ? tableKind : "", s.line);
        InputPrintMessage(text, 0);
    }
    // Takes kInputReadText off again unless the caller had set it; the line flag keeps its present
    // state.
    request->flags = (callerFlags & ~kInputLineInBuffer) | (request->flags & kInputLineInBuffer);
    return result;
}

}  // namespace drafter
