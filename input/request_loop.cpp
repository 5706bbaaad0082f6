// The request service loop.
#include "input/request_loop.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "database/tables/symbol_table.h"
#include "database/tables/table_record_filing.h"
#include "editing/editing_hooks.h"
#include "editing/legacy_tables.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/small_services.h"
#include "foundation/unit_format.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/object_snap.h"
#include "input/point_input.h"
#include "input/typed_values.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Shared by the whole loop and kept between calls of InputGet: op 51 leaves its options here for a
// later op, the reading flag decides whether InputGet exchanges at all, and the filter word
// collects refusals.
RequestLoopState g_loop{};
// Each member is a function pointer that may be null. Every call below tests it first and falls
// back to a refusal, a console print, an empty answer or nothing, so a new call needs the same
// test.
RequestLoopServices g_services{};

// Texts of the loop.
constexpr int kLoopMessageGroup = 46;
constexpr int kMsgDefaultPrompt = 1;
constexpr int kMsgKindWhileReading = 4;

// Answer limits.
constexpr std::size_t kSettingTextMax = 507;    // op 56
constexpr std::size_t kFileTitleMax = 254;      // op 200: title and default name
constexpr std::size_t kFileExtensionMax = 127;  // op 200: extension
constexpr int kFileFlagApplication = 0x10;      // op 200: asked by an in-process application
constexpr int kCharTableBatch = 16;             // op 94: entries a buffer
constexpr int kCharTableSize = 256;

// Request flag of the op-51 option 8.
constexpr std::uint32_t kInputNoLimitsCheck = 0x200;

// These ops get the full state save, a raised serving depth and InteractiveEnd in ServePass. An op
// that asks the user for something but is missing here would lose its cancel, keyword and
// empty-input answers.
constexpr bool IsInteractive(int op) {
    return (op >= 8 && op <= 13) || op == 25 || op == 32 || op == 48 || op == 52 || op == 53 || op == 65 ||
           op == 111;
}
// Only these ops use up the options left by op 51. An interactive op outside the set, such as 12,
// leaves them pending for the next op that is in it.
constexpr bool AppliesOptions(int op) {
    return (op >= 8 && op <= 11) || op == 13 || op == 48 || op == 52 || op == 53;
}
constexpr bool TakesBasePoint(int op) {
    return op == 8 || op == 9 || op == 11 || op == 48 || op == 53;
}
// Ops refused in the restricted state (14, 15 and 61 only while the allow word is 0).
bool RestrictedRefuses(int op) {
    // Interactive ops, drawing ops and others are mixed here, so the list cannot be derived from
    // IsInteractive: op 10, for example, is interactive and still served in the restricted state.
    switch (op) {
        case 8:
        case 9:
        case 11:
        case 17:
        case 25:
        case 31:
        case 32:
        case 36:
        case 38:
        case 40:
        case 41:
        case 43:
        case 48:
        case 53:
        case 65:
        case 85:
        case 87:
        case 111:
            return true;
        case 14:
        case 15:
        case 61:
            return g_loop.filterAllow == 0;
        default:
            return false;
    }
}

// ---- Records of a request ----------------------------------------------------------------------------

// The text of record index (in place, or the assembled long text), null when the record holds none.
const char* RecordText(const RequestChannel& channel, int index) {
    // The pointer returned may lead into the channel buffer itself. It holds only until the next
    // pop that exchanges buffers or the first answer record written, so callers that need the text
    // longer copy it first.
    TypedValue value;
    if (ChannelRecordToValue(channel, index, &value) < 0) return nullptr;
    // A record can convert without being a text, a real for example. The shape test keeps callers
    // from reading the wrong member of the value.
    return TypedNodeShape(value.code) == kShapeText ? value.value.text : nullptr;
}

// On another record type out is left untouched. Callers rely on that: they preset a default and
// ignore the result when the record is optional.
bool RecordShort(const RequestChannel& channel, int index, int* out) {
    if (ChannelRecordType(channel, index) != kTypedShort) return false;
    *out = ChannelGet16(channel, ChannelValueOffset(index));
    return true;
}

// A point of type 2 (at the current elevation) or 9.
bool RecordPoint(const RequestChannel& channel, int index, Point3* out) {
    const int type = ChannelRecordType(channel, index);
    if (type != kTypedPoint2 && type != kTypedPoint3) return false;
    // For record 0 the value starts at offset 4, so x lies at 4, y at 12 and z at 20, which ends
    // exactly at the record's last byte, 27. A type 2 record has no z to read, hence the
    // elevation.
    const std::size_t offset = ChannelValueOffset(index);
    out->x = ChannelGetReal(channel, offset);
    out->y = ChannelGetReal(channel, offset + 8);
    out->z = type == kTypedPoint3 ? ChannelGetReal(channel, offset + 16) : InputSpaceSettings()->elevation;
    return true;
}

// Accepts a whole number where a real is expected: a short record holding 5 gives 5.0. Any other
// type returns false and leaves out as it was.
bool RecordReal(const RequestChannel& channel, int index, double* out) {
    const int type = ChannelRecordType(channel, index);
    if (type == kTypedReal) {
        *out = ChannelGetReal(channel, ChannelValueOffset(index));
        return true;
    }
    int value;
    if (!RecordShort(channel, index, &value)) return false;
    *out = value;
    return true;
}

// Copies a text into out (size bytes), cut to fit.
void CopyText(char* out, std::size_t size, const char* text) {
    // The result always ends in a NUL, and a null text gives an empty string, so callers pass
    // RecordText straight in without a test.
    std::snprintf(out, size, "%s", text ? text : "");
}

// ---- Answers ---------------------------------------------------------------------------------------------

// Starts the answer at record 0.
void AnswerStart(RequestChannel& channel) {
    // Request and answer share the same bytes. From the first value put after this, the request's
    // records are being overwritten, so everything still needed from them must have been read or
    // copied before.
    channel.cursor = 0;
}

// The answer of one value and the end record.
void AnswerReal(RequestChannel& channel, double value) {
    // The other one-value answers follow this pattern: rewind, one value, then the end record that
    // a null value writes. Leaving out the end record would let the reader run on into stale
    // records of the request.
    AnswerStart(channel);
    ChannelPutReal(channel, value);
    ChannelPutValue(channel, nullptr);
}
void AnswerShort(RequestChannel& channel, int value) {
    AnswerStart(channel);
    ChannelPutShort(channel, value);
    ChannelPutValue(channel, nullptr);
}
void AnswerPoint(RequestChannel& channel, int type, const Point3& p) {
    AnswerStart(channel);
    ChannelPutPoint(channel, type, p.x, p.y, p.z);
    ChannelPutValue(channel, nullptr);
}
void AnswerNone(RequestChannel& channel) {
    AnswerStart(channel);
    ChannelPutValue(channel, nullptr);
}
// A text inline, or as a long text sent in pieces.
void AnswerText(RequestChannel& channel, const char* text) {
    AnswerStart(channel);
    // A long text is held by pointer only (longTextOut), so the caller's text must stay alive
    // until its pieces have gone out. When the put fails no end record follows, as the channel has
    // nothing more to carry.
    if (ChannelPutText(channel, text) < 0) return;
    ChannelPutValue(channel, nullptr);
}

// ---- One pass ----------------------------------------------------------------------------------------

struct Pass {
    // The request points into the keywords and prompt arrays of the same Pass, so a Pass must stay
    // where it was built: a copy's request would still point at the old arrays.
    RequestChannel& channel;
    int op;
    InputRequest request;
    // Starts as kInputOk. A handler that writes its own answer can leave it so, and InteractiveEnd
    // then adds nothing to that answer.
    int result;  // the input result of an interactive op
    char keywords[sizeof(RequestLoopState::pendingKeywords)];
    char prompt[256];
};

// Ops that set the answer op return true.
bool SetOp(RequestChannel& channel, int op) {
    // Returning true here lets a handler end with "return SetOp(...)"; ServePass then knows not to
    // replace the op with kOpAnswerReady.
    ChannelOpSet(channel, static_cast<std::int16_t>(op));
    return true;
}

// The base point of record 0 from user to world coordinates as the request's base (the last point).
void BasePointConvert(Pass& pass) {
    Point3 base;
    // Without a point in record 0 neither the last point nor the flag changes, and the request
    // runs as one without a base point.
    if (!RecordPoint(pass.channel, 0, &base)) return;
    const UcsTransformSet* ucs = UcsTransforms();
    Point3 step;
    // The conversion takes two matrices in sequence. The result of userToWorld[0] goes through
    // step, and userToWorld[1] brings it back into base.
    TransformPoint(&step, &base, &ucs->userToWorld[0], 1);
    TransformPoint(&base, &step, &ucs->userToWorld[1], 1);
    // The reader takes the base from the last point, not from the request. Both steps belong
    // together: the flag alone would make ServePoint measure from whatever point was entered
    // before.
    InputLastPointSet(base);
    pass.request.flags |= kInputBasePoint;
}

// The prompt of an interactive request: record 3's text is shown now; else the default prompt is stored
// for the reader to show. Either stays the request's prompt, shown again when the reader asks again.
void RequestPrompt(Pass& pass) {
    // Type 0 is an empty record and counts as no prompt. The text is copied into the Pass below
    // because the answer later overwrites the record it lies in.
    const char* text = ChannelRecordType(pass.channel, 3) != 0 ? RecordText(pass.channel, 3) : nullptr;
    CopyText(pass.prompt, sizeof pass.prompt,
             text ? text : MsgTextOr(kLoopMessageGroup, kMsgDefaultPrompt, "Enter a value: "));
    pass.request.prompt = pass.prompt;
    pass.request.flags |= kInputCallerPrompt;
    if (text) PromptShow(pass.prompt, 0);
}

// Chooses one of three readers: a corner with a rubber band from the last point, a point from the
// base that BasePointConvert stored, or a free 3D point. Keyword, free text and empty results are
// left in pass.result for InteractiveEnd.
bool ServePoint(Pass& pass) {
    InputRequest& r = pass.request;
    Point3 p;
    if (pass.op == kOpGetCorner) {
        r.rubberBandKind = 1;
        r.flags |= kInputRubberBand;
        pass.result = InputGetPointFromLast(&r, &p);
    } else if (r.flags & kInputBasePoint) {
        pass.result = InputGetPointFromLast(&r, &p);
    } else {
        r.flags |= kInput3D;
        pass.result = InputGetPoint(&r, &p);
    }
    if (pass.result == kInputOk)
        AnswerPoint(pass.channel, (r.flags & kInput3D) ? kTypedPoint3 : kTypedPoint2, p);
    // False leaves the op word to ServePass, which sets kOpAnswerReady unless InteractiveEnd finds
    // a cancel.
    return false;
}

bool ServeNumber(Pass& pass) {
    InputRequest& r = pass.request;
    double value = 0.0;
    switch (pass.op) {
        case kOpGetDistance:
            // The 2D option wins over a 3D flag that the pending options may have brought in, so
            // both are never set together for a distance.
            if (r.flags & kInputDistance2D) r.flags &= ~kInput3D;
            pass.result = InputGetDistance(&r, &value);
            break;
        case kOpGetReal:
            pass.result = InputGetReal(&r, &value);
            break;
        case kOpGetAngleRaw:
            pass.result = InputGetAngleRaw(&r, &value);
            break;
        default: {  // kOpGetAngle: less the drawing's base angle
            // The base is taken off whatever the result, which does no harm because value goes out
            // only for kInputOk. An angle of 1.5 with a base of 0.5 is answered as 1.0, while
            // kOpGetAngleRaw would answer 1.5.
            pass.result = InputGetAngle(&r, &value);
            double base = 0.0;
            int clockwise = 0;
            InputAngleSettings(&base, &clockwise);
            value -= base;
            break;
        }
    }
    if (pass.result == kInputOk) AnswerReal(pass.channel, value);
    return false;
}

// Answers only a number. A keyword or empty input reaches InteractiveEnd through pass.result, as
// with the other readers.
bool ServeInteger(Pass& pass) {
    pass.request.flags |= kInputNoRangeCheck;
    int value = 0;
    pass.result = InputGetInteger(&pass.request, &value);
    if (pass.result == kInputOk) AnswerShort(pass.channel, value);
    return false;
}

bool ServeText(Pass& pass) {
    // The default stands when record 0 is not a short, since RecordShort then leaves kind alone.
    int kind = kLineKindWord;
    RecordShort(pass.channel, 0, &kind);
    // RequestPrompt shows only a prompt that came with the request. InputReadLine is not given the
    // request, so the default prompt has to be shown here or the user would see none.
    if (!InputStateGet().promptShown) PromptShow(pass.prompt, 0);
    InputReadLine(kind);
    // Nothing is written after a cancel: InteractiveEnd makes the same test and sets the answer
    // op.
    if (InputWasCancelled()) return false;
    // A copy is answered rather than the shared input line, which another read could change while
    // a long text is still going out in several exchanges.
    const std::string text = InputStateGet().line;
    AnswerText(pass.channel, text.c_str());
    return false;
}

bool ServeOptions(Pass& pass) {
    int bits = 0;
    RecordShort(pass.channel, 0, &bits);
    // Starts from the default each time, so a second op 51 before any input replaces the first
    // instead of adding to it. Most option bits add a request flag, while kOptionNoEmpty removes
    // one: with kOptionNoZero as well, the result is the default less kInputAllowEmpty plus
    // kInputNoZero.
    std::uint32_t flags = kPendingFlagsDefault;
    if (bits & kOptionNoEmpty) flags &= ~kInputAllowEmpty;
    if (bits & kOptionNoZero) flags |= kInputNoZero;
    if (bits & kOptionNoNegative) flags |= kInputNoNegative;
    if (bits & kOptionNoLimits) flags |= kInputNoLimitsCheck;
    if (bits & kOptionDistance2D) flags |= kInputDistance2D;
    if (bits & kOptionAnyText) flags |= kInputAnyText;
    g_loop.pendingFlags = flags;
    g_loop.pendingDialogMode = (bits & kOptionDialogMode) ? 1 : 0;
    // A request without record 1 clears the keyword list, because CopyText turns null into an
    // empty string. The copy must come before AnswerNone, which writes over the records.
    const char* keywords = RecordText(pass.channel, 1);
    CopyText(g_loop.pendingKeywords, sizeof g_loop.pendingKeywords, keywords);
    AnswerNone(pass.channel);
    return SetOp(pass.channel, kOpAnswerReady);
}

bool ServeKeyword(Pass& pass) {
    // With no keyword list pending there is nothing to choose from, so the user is not asked and
    // the program gets an empty answer at once.
    if (!(pass.request.flags & kInputKeywords)) {
        AnswerNone(pass.channel);
        return false;
    }
    pass.result = InputGetOption(&pass.request);
    if (pass.result == kInputOk) AnswerNone(pass.channel);
    return false;
}

// After an interactive op: a cancel answers op 13, a keyword its text, free text the line, empty input
// the end record.
bool InteractiveEnd(Pass& pass, bool opSet) {
    // Tested first because a cancelled reader may leave any other result behind. Here the op alone
    // tells the program, and no records are written for it.
    if (InputWasCancelled() || pass.result == kInputCancel) return SetOp(pass.channel, kOpCancelled);
    // Results from 1 up number the keywords of the request's list. For "Yes No" a result of 2 is
    // answered with the text "No", so the program sees the full word whatever abbreviation was
    // typed.
    if (pass.result >= 1) {
        char word[sizeof pass.keywords];
        KeywordListFirst(pass.request.keywords, pass.result, word, sizeof word);
        AnswerText(pass.channel, word);
    } else if (pass.result == kInputText) {
        const std::string line = InputStateGet().line;
        AnswerText(pass.channel, line.c_str());
    } else if (pass.result == kInputEmpty) {
        AnswerNone(pass.channel);
    }
    // For kInputOk the handler has already written the answer, so its own verdict on the op word
    // is passed through.
    return opSet;
}

// ---- Other ops -----------------------------------------------------------------------------------------

bool ServePrintText(Pass& pass) {
    InputState& s = InputStateGet();
    if (s.interpreterCommandMode == 2) s.interpreterCommandMode = 3;
    // The text of op 4 stands right after the op word, without a record type. The search for its
    // NUL is held to the 510 bytes that remain, and a text with no NUL is printed up to the end of
    // the buffer.
    const auto* start = reinterpret_cast<const char*>(pass.channel.buffer + 2);
    const auto* end = static_cast<const char*>(std::memchr(start, 0, kChannelBufferSize - 2));
    const int length = static_cast<int>(end ? end - start : static_cast<long>(kChannelBufferSize - 2));
    // The text goes in as an argument and never as the format, so a percent sign in it prints as
    // itself.
    ConsolePrint("%.*s", length, start);
    std::fflush(stdout);
    return false;
}

bool ServePromptLine(Pass& pass) {
    InputState& s = InputStateGet();
    if (s.interpreterCommandMode == 2) s.interpreterCommandMode = 3;
    const char* text = RecordText(pass.channel, 0);
    if (!text) text = "";
    // Showing the line may replace lastPrompt. It is saved and put back so that a repeated prompt
    // is still the one of the input under way, not this message.
    char held[sizeof s.lastPrompt];
    std::memcpy(held, s.lastPrompt, sizeof held);
    if (g_services.promptLineShow)
        g_services.promptLineShow(text);
    else
        ConsolePrint("%s\n", text);
    std::memcpy(s.lastPrompt, held, sizeof held);
    return false;
}

bool ServeSnap(Pass& pass) {
    Point3 p;
    if (!RecordPoint(pass.channel, 0, &p)) return SetOp(pass.channel, kOpRefused);
    InputState& s = InputStateGet();
    // SnapModeParse is given no text of its own, so the mode names of record 1 are placed in the
    // input line before the call.
    CopyText(s.line, sizeof s.line, RecordText(pass.channel, 1));
    const std::uint32_t modes = SnapModeParse(0);
    int found = 0;
    // In a perspective view no search is made; the answer is then the point as it came, with found
    // 0.
    if (!(CurrentViewportGeometry()->viewFlags & kViewPerspective)) {
        ObjectSnapState& snap = ObjectSnapStateGet();
        // The whole snap state is held over the search, so that a program's query leaves the state
        // of the user's own input as it was.
        const ObjectSnapState held = snap;
        // The search takes and answers points of the current user plane, as the request carries them.
        Point3 out;
        InputDerivation* derivation = nullptr;
        found = SnapEntry(&p, modes, &out, &derivation);
        InputDerivationFree(derivation);
        snap = held;
        if (found) p = out;
    }
    // The answer always has two values, the point and then the found flag. The program must read
    // the flag to tell a snapped point from its own point returned.
    AnswerStart(pass.channel);
    ChannelPutPoint(pass.channel, kTypedPoint3, p.x, p.y, p.z);
    ChannelPutShort(pass.channel, found);
    ChannelPutValue(pass.channel, nullptr);
    return false;
}

// Ops 22 and 23: an angle or a real as text, in the units of records 1 and 2 when both are shorts.
bool ServeFormat(Pass& pass) {
    double value = 0.0;
    if (!RecordReal(pass.channel, 0, &value)) return SetOp(pass.channel, kOpRefused);
    int mode = 0, precision = 0;
    int options = 0;
    RequestedUnits& requested = RequestedUnitsCurrent();
    // The requested units are shared state, so they are held here and must be restored after
    // FormatReal, or later formatting would pick up this request's mode and precision.
    const RequestedUnits held = requested;
    // Both shorts are needed. With only the mode given, the units stay untouched and options stays
    // 0, so FormatReal is not told to use requested units.
    if (RecordShort(pass.channel, 1, &mode) && RecordShort(pass.channel, 2, &precision)) {
        requested.mode = static_cast<std::int16_t>(mode);
        requested.precision = static_cast<std::int16_t>(precision);
        options = kUnitOptRequested;
    }
    char text[kFormatRealBufferSize];
    const int kind = pass.op == 22 ? kRealKindAngle : kRealKindDistance;
    FormatReal(RealKindWord(kind, options), text, &value, kFormatRealDefaultWidth);
    requested = held;
    AnswerText(pass.channel, text);
    return false;
}

// Op 47: the intersection of the lines through records 0-1 and 2-3 in the x-y plane, within both segments
// when record 4 is a non-zero short.
bool ServeIntersection(Pass& pass) {
    Point3 p[4];
    for (int i = 0; i < 4; ++i)
        if (!RecordPoint(pass.channel, i, &p[i])) return SetOp(pass.channel, kOpRefused);
    int limited = 0;
    RecordShort(pass.channel, 4, &limited);
    // Traced for the lines (0,0)-(4,0) and (1,-1)-(1,3): a is (4,0), b is (0,4), den is 16, c is
    // (1,-1). Then t = 4/16 = 0.25 and u = 4/16 = 0.25, and the answer is (1,0).
    const double ax = p[1].x - p[0].x, ay = p[1].y - p[0].y;
    const double bx = p[3].x - p[2].x, by = p[3].y - p[2].y;
    const double den = ax * by - ay * bx;
    // Dividing den by this product gives the sine of the angle between the lines, so the test for
    // parallel lines does not depend on how long they are. A zero product means that one pair of
    // points coincides and defines no line.
    const double scale = std::hypot(ax, ay) * std::hypot(bx, by);
    if (scale == 0.0 || std::fabs(den) <= 1e-12 * scale) {
        AnswerNone(pass.channel);
        return false;
    }
    const double cx = p[2].x - p[0].x, cy = p[2].y - p[0].y;
    const double t = (cx * by - cy * bx) / den;
    const double u = (cx * ay - cy * ax) / den;
    // The parameters run from 0 to 1 along each segment, ends included, so segments that just
    // touch still give a point. Without the limit the lines are taken as endless.
    if (limited && (t < 0.0 || t > 1.0 || u < 0.0 || u > 1.0)) {
        AnswerNone(pass.channel);
        return false;
    }
    AnswerPoint(pass.channel, kTypedPoint2, Point3(p[0].x + t * ax, p[0].y + t * ay, 0.0));
    return false;
}

// Op 55: registers an application name.
bool ServeRegisterApplication(Pass& pass) {
    RequestChannel& ch = pass.channel;
    ch.cursor = 0;
    const int first = ChannelPopRecord(ch);
    const char* text = first >= 0 ? RecordText(ch, first) : nullptr;
    char name[kLegacyNameMax + 1];
    // The name is copied before the second pop, which may ask for the next buffer and overwrite
    // the first record. From there on text serves only as a test for null.
    CopyText(name, sizeof name, text);
    const int second = text ? ChannelPopRecord(ch) : -1;
    int mark = 0;
    // Only a short of exactly 1 marks the entry; a missing second record or another value
    // registers it unmarked.
    const bool marked = second >= 0 && RecordShort(ch, second, &mark) && mark == 1;
    StrMapCodePage(name);
    // Validity is tested after the code page mapping, on the name that would be stored.
    if (!text || !NameIsValid(name, 0)) {
        ProgramErrorNumber = kProgramErrorInvalidName;
        return SetOp(ch, kOpRefused);
    }
    LegacyTableHandle* table = LegacyTableHandleOf(kLegacyTableAppId);
    if (!table || table->tableId == kNullObjectId) return SetOp(ch, kOpRefused);
    auto* entry = static_cast<LegacyTableEntry*>(MemAlloc(sizeof(LegacyTableEntry)));
    if (!entry) return SetOp(ch, kOpRefused);
    std::memset(entry, 0, sizeof *entry);
    // A name already registered is no error: the answer is the end record alone, where a new name
    // comes back as text. Programs can tell the two apart by that.
    if (TableLookupByNameInTables(table, name, entry) >= 0) {
        MemFree(entry);
        AnswerNone(ch);
        return false;
    }
    // The lookup was handed this entry to fill, so it is cleared again before the new record is
    // built in it.
    std::memset(entry, 0, sizeof *entry);
    CopyText(entry->name, sizeof entry->name, name);
    entry->dependencyIndex = -1;
    if (marked) entry->flags = 1;
    // The count is one past the last index, so storing there appends a new entry instead of
    // replacing one.
    LegacyTableStore(table, LegacyTableCount(table), entry);
    MemFree(entry);
    AnswerText(ch, name);
    return false;
}

bool ServeSetting(Pass& pass) {
    const char* name = RecordText(pass.channel, 0);
    // The service hands over a duplicate that this function owns and frees once it is copied. A
    // missing name, a missing service and an unknown setting all give the same empty answer.
    char* value = name && g_services.settingDup ? g_services.settingDup(name) : nullptr;
    if (!value) {
        AnswerNone(pass.channel);
        return false;
    }
    // At most 507 characters: with its NUL the text fills the buffer from record 0's value to the end.
    RequestChannel& ch = pass.channel;
    // The text is written straight into the buffer so that it never becomes a long text. Record
    // 0's value starts at offset 4, and 507 characters with the NUL end at byte 511, the last one.
    AnswerStart(ch);
    ChannelRecordTypeSet(ch, 0, kTypedText);
    char* out = reinterpret_cast<char*>(ch.buffer + ChannelValueOffset(0));
    CopyText(out, kSettingTextMax + 1, value);
    MemFree(value);
    ch.cursor = static_cast<std::int16_t>(ChannelTextRecords(std::strlen(out)));
    // An end record goes in only while a record is free. 465 characters take 467 / 26 + 1 = 18
    // records and leave record 18 for it; 466 take 19, and putting another value would then send
    // the buffer out early.
    if (ch.cursor < kChannelRecordCount) ChannelPutValue(ch, nullptr);
    return false;
}

bool ServeFindFile(Pass& pass) {
    // The suffix comes first in the request, in record 0, and the name second. Both point into the
    // buffer, so path is complete before any answer is written.
    const char* name = RecordText(pass.channel, 1);
    const char* suffix = RecordText(pass.channel, 0);
    char path[kPathMax];
    // Along the whole support path: the working directory, the program's support directories, the setting.
    const char* asGiven = nullptr;
    bool found = name && SupportPathFileExists(name, asGiven, path);
    // A name without an extension is looked for again with the default suffix.
    const char* base = name ? std::strrchr(name, '/') : nullptr;
    // Only the part after the last slash decides whether there is an extension: "lib.d/plan" with
    // the suffix ".txt" is tried as "lib.d/plan.txt". A null name gives a null base, which the
    // test on name below keeps from being read.
    base = base ? base + 1 : name;
    if (!found && name && suffix && *suffix && !std::strchr(base, '.')) {
        char withSuffix[kPathMax];
        // A joined name too long for the array is not looked for at all, since a cut name could
        // match a different file.
        if (std::snprintf(withSuffix, sizeof withSuffix, "%s%s", name, suffix) < static_cast<int>(sizeof withSuffix))
            found = SupportPathFileExists(withSuffix, asGiven, path);
    }
    if (found)
        AnswerText(pass.channel, path);
    else
        AnswerNone(pass.channel);
    return false;
}

// Op 91: the message text of (group at offset 2, item at offset 4) as a text in record 0; none when the
// message file has no such text.
bool ServeMessageText(Pass& pass) {
    // The two numbers are raw words behind the op word, not records, so the record functions
    // cannot read this request.
    const int group = ChannelGet16(pass.channel, 2);
    const int item = ChannelGet16(pass.channel, 4);
    // The text is copied out before the answer, and an empty message is answered like a missing
    // one, with the end record alone.
    char text[kChannelBufferSize];
    if (item > 0 && MsgTextOr(group, item, nullptr) && MsgTextCopyOr(group, item, "", text, sizeof text)[0])
        AnswerText(pass.channel, text);
    else
        AnswerNone(pass.channel);
    return false;
}

// Pops the next two records of a request: their indexes (-1 for none).
void PopTwo(RequestChannel& channel, int* first, int* second) {
    // Popping starts over at record 0, as the request has just arrived. The second pop is skipped
    // after a failed first one.
    channel.cursor = 0;
    *first = ChannelPopRecord(channel);
    *second = *first >= 0 ? ChannelPopRecord(channel) : -1;
}

bool ServeWildcard(Pass& pass) {
    int first, second;
    PopTwo(pass.channel, &first, &second);
    const char* name = first >= 0 ? RecordText(pass.channel, first) : nullptr;
    const char* patterns = second >= 0 ? RecordText(pass.channel, second) : nullptr;
    if (!name || !patterns) return SetOp(pass.channel, kOpRefused);
    // The match result is an answer even when nothing matches; a refusal means that one of the two
    // texts was missing.
    AnswerShort(pass.channel, WildcardMatchList(name, patterns));
    return false;
}

bool ServeParse(Pass& pass) {
    const char* text = RecordText(pass.channel, 1);
    char trimmed[kChannelBufferSize];
    CopyText(trimmed, sizeof trimmed, text);
    // Blanks at the end are stripped because the program may send a padded text: "12.5  " is
    // parsed as "12.5". The n > 0 test ends the loop on a text of blanks only.
    for (std::size_t n = std::strlen(trimmed); n > 0 && trimmed[n - 1] == ' '; --n) trimmed[n - 1] = '\0';
    double value = 0.0;
    // A missing text was copied as an empty string, but the test on text keeps it from the parser,
    // and it is answered like a text that does not parse.
    const int parsed = text && (pass.op == 71 ? InputParseDistanceText(trimmed, &value)
                                              : InputParseAngleText(trimmed, &value));
    if (parsed)
        AnswerReal(pass.channel, value);
    else
        AnswerNone(pass.channel);
    return false;
}

// Op 94: the character-class table, 16 entries of four words a buffer; the first 15 buffers go with op 11
// and must be answered with op 2, the last is the answer.
bool ServeCharTable(Pass& pass) {
    RequestChannel& ch = pass.channel;
    // 256 characters in batches of 16 make 16 buffers. Entry i of a batch stands for character
    // batch x 16 + i, so batch 3, entry 5 is character 53.
    for (int batch = 0; batch < kCharTableSize / kCharTableBatch; ++batch) {
        for (int i = 0; i < kCharTableBatch; ++i) {
            const int c = batch * kCharTableBatch + i;
            unsigned flags = 0;
            // Preset to the character itself, so a lookup that sets neither value describes a
            // character with no counterpart that sorts by its own code.
            int other = c, order = c;
            CharClassGet(c, &flags, &other, &order);
            // Entries are 8 raw bytes from offset 2, not records: entry 15 starts at 122, and a
            // batch ends at byte 129.
            const std::size_t at = 2 + 8 * static_cast<std::size_t>(i);
            ChannelPut16(ch, at, static_cast<std::int16_t>(c));
            ChannelPut16(ch, at + 2, static_cast<std::int16_t>(flags));
            ChannelPut16(ch, at + 4, static_cast<std::int16_t>(other));
            ChannelPut16(ch, at + 6, static_cast<std::int16_t>(order));
        }
        // The last batch is not sent here. It stays in the buffer as the answer, and the next
        // exchange of InputGet carries it out.
        if (batch == kCharTableSize / kCharTableBatch - 1) break;
        ChannelOpSet(ch, kOpBatch);
        // The reply arrives in the same buffer, which does no harm as each batch is written
        // afresh. Any op but kOpBatchTaken ends the transfer, and the program gets a refusal
        // instead of a partial table.
        if (ChannelSendAndWait(ch) < 0 || ChannelOpGet(ch) != kOpBatchTaken) return SetOp(ch, kOpRefused);
    }
    return SetOp(ch, kOpAnswerReady);
}

// Op 120: characters of the text, an escape \U+XXXX as one, \M+NXXXX as one or (a double-byte code) two,
// a double-byte character as two; the answer is count x 8 + 1.
bool ServeCharCount(Pass& pass) {
    pass.channel.cursor = 0;
    const int index = ChannelPopRecord(pass.channel);
    const char* text = index >= 0 ? RecordText(pass.channel, index) : nullptr;
    if (!text) return SetOp(pass.channel, kOpRefused);
    const std::size_t length = std::strlen(text);
    int count = 0;
    for (std::size_t i = 0; i < length;) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Both escapes are taken only when their full length, 7 or 8 characters, lies inside the
        // text; a cut one is counted character by character. For a\U+00E9b the count is 1 + 1 + 1
        // = 3 and the answer 25.
        if (c == '\\' && i + 7 <= length && (text[i + 1] == 'U' || text[i + 1] == 'u') &&
            text[i + 2] == '+') {
            count += 1;
            i += 7;
        } else if (c == '\\' && i + 8 <= length && (text[i + 1] == 'M' || text[i + 1] == 'm') &&
                   text[i + 2] == '+') {
            // \M+N then four hex digits: a code above one byte is a double-byte character.
            count += (text[i + 4] != '0' || text[i + 5] != '0') ? 2 : 1;
            i += 8;
        } else if (CharIsLeadByte(c) && i + 1 < length) {
            count += 2;
            i += 2;
        } else {
            count += 1;
            i += 1;
        }
    }
    AnswerShort(pass.channel, count * 8 + 1);
    return false;
}

bool ServeCodePageText(Pass& pass) {
    pass.channel.cursor = 0;
    const int index = ChannelPopRecord(pass.channel);
    const char* text = index >= 0 ? RecordText(pass.channel, index) : nullptr;
    if (!text) return SetOp(pass.channel, kOpRefused);
    // The mapping works in place and the answer is written into the buffer the text may lie in, so
    // both need this copy.
    std::string mapped = text;
    StrMapCodePage(mapped.data());
    AnswerText(pass.channel, mapped.c_str());
    return false;
}

// Op 200: a file name (flags record 0; title, default name and extension records 1 to 3).
bool ServeFileName(Pass& pass) {
    int flags = 0;
    RecordShort(pass.channel, 0, &flags);
    if (ChannelApplicationIsRequester()) flags |= kFileFlagApplication;
    char title[kFileTitleMax + 1], defaultName[kFileTitleMax + 1], extension[kFileExtensionMax + 1];
    CopyText(title, sizeof title, RecordText(pass.channel, 1));
    CopyText(defaultName, sizeof defaultName, RecordText(pass.channel, 2));
    CopyText(extension, sizeof extension, RecordText(pass.channel, 3));
    char name[kPathMax] = "";
    const int code = InputFileName(title, defaultName, name, sizeof name, &flags, title);
    AnswerStart(pass.channel);
    // The code comes first so that the program can tell whether a name follows: the name is sent
    // only for code 0, otherwise the end record comes straight after the code.
    ChannelPutShort(pass.channel, code);
    if (code == 0) ChannelPutText(pass.channel, name);
    ChannelPutValue(pass.channel, nullptr);
    return false;
}

bool ServeApplicationText(Pass& pass) {
    // The type is checked before the conversion, so a record of any other type is refused even
    // when RecordText could get a text from it.
    const char* text =
        ChannelRecordType(pass.channel, 0) == kTypedText ? RecordText(pass.channel, 0) : nullptr;
    if (!text) {
        ProgramErrorNumber = pass.op == 614 ? kProgramErrorNotText614 : kProgramErrorNotText615;
        return SetOp(pass.channel, kOpRefused);
    }
    // A missing service counts as -1 and so as a refusal. Zero and above are results that go back
    // to the program.
    const int result = g_services.applicationService ? g_services.applicationService(pass.op, text) : -1;
    if (result < 0) return SetOp(pass.channel, kOpRefused);
    AnswerShort(pass.channel, result);
    return false;
}

// Ops 69 and 70 share this path and differ only in the last argument, 0 or 1. A result of 0 means
// refusal, so the service can never hand 0 back as a value.
bool ServeTableShorts(Pass& pass) {
    int index = 0, value = 0;
    RecordShort(pass.channel, 0, &index);
    RecordShort(pass.channel, 1, &value);
    const int result = g_services.tableRecordShortService
                           ? g_services.tableRecordShortService(index, value, pass.op == 70 ? 1 : 0)
                           : 0;
    if (result == 0) return SetOp(pass.channel, kOpRefused);
    AnswerShort(pass.channel, result);
    return false;
}

bool ServeNameCheck(Pass& pass) {
    int first, second;
    PopTwo(pass.channel, &first, &second);
    int options = 0;
    // Without a short in the first record the name is checked with options 0.
    if (first >= 0) RecordShort(pass.channel, first, &options);
    const char* name = second >= 0 ? RecordText(pass.channel, second) : nullptr;
    const int result = name && NameIsValid(name, options) ? 1 : 0;
    // An invalid or missing name is not refused: the program gets 0 as its answer and finds the
    // reason in the error number.
    if (result != 1) ProgramErrorNumber = kProgramErrorInvalidName;
    AnswerShort(pass.channel, result);
    return false;
}

// A service of the layer above that answers with its op, or the refusal without it.
bool ServeBy(Pass& pass, int (*service)(int, RequestChannel&)) {
    // The service writes its own records and returns the op to answer with, which is why the op
    // always counts as set here.
    return SetOp(pass.channel, service ? service(pass.op, pass.channel) : kOpRefused);
}

// Serves one op: true when the handler set the answer op itself.
bool Serve(Pass& pass) {
    RequestChannel& ch = pass.channel;
    switch (pass.op) {
        case kOpGetPoint:
        case kOpGetCorner:
            return ServePoint(pass);
        case kOpGetDistance:
        case kOpGetReal:
        case kOpGetAngleRaw:
        case kOpGetAngle:
            return ServeNumber(pass);
        case kOpGetText:
            return ServeText(pass);
        case kOpGetInteger:
            return ServeInteger(pass);
        case kOpInputOptions:
            return ServeOptions(pass);
        case kOpGetKeyword:
            return ServeKeyword(pass);
        case 4:
            return ServePrintText(pass);
        case 5:
            return SetOp(ch,
                         g_services.guardedEngineService ? g_services.guardedEngineService(ch) : kOpRefused);
        case 6:
            return SetOp(ch, g_services.sysVarGet ? g_services.sysVarGet(ch) : kOpRefused);
        case 7:
            return ServePromptLine(pass);
        case 14:
            InputActiveViewWindow();
            return false;
        case 15:
            if (g_services.textScreenShown) g_services.textScreenShown();
            return false;
        case 18:
            // The answer is the op itself; no record is written.
            return SetOp(ch, CheckUserBreak() ? kOpBreak : kOpNoBreak);
        case 20:
            InputStateGet().interpreterCommandMode = 0;
            InputStateGet().terminator = ' ';
            return false;
        case 21:
            return ServeSnap(pass);
        case 22:
        case 23:
            return ServeFormat(pass);
        case 40:
            if (g_services.redrawCurrentViewport) g_services.redrawCurrentViewport();
            return false;
        case 47:
            return ServeIntersection(pass);
        case 55:
            return ServeRegisterApplication(pass);
        case 56:
            return ServeSetting(pass);
        case 57:
            return ServeFindFile(pass);
        case 61:
            if (g_services.textScreenClear) g_services.textScreenClear(AlternateOutputMode());
            return false;
        case 63:
            return ServeWildcard(pass);
        case 69:
        case 70:
            return ServeTableShorts(pass);
        case 71:
        case 72:
            return ServeParse(pass);
        case 73:
            // The address of the input status block never leaves the process: refused, nothing written.
            return SetOp(ch, kOpRefused);
        case 74:
        case 75:
            if (g_services.messagePumpNow) g_services.messagePumpNow();
            return SetOp(ch, kOpAnswerReady);
        case 79: {
            const char* text = RecordText(ch, 0);
            if (g_services.showAlert)
                g_services.showAlert(text ? text : "");
            else
                ConsolePrint("%s\n", text ? text : "");
            return false;
        }
        case 87:
            InputDragImageClear();
            return ServeBy(pass, g_services.programService);
        case 41:
        case 42:
        case 44:
        case 68:
        case 76:
        case 77:
        case 78:
        case 80:
        case 81:
        case 90:
        case 93:
        case 118:
        case 119:
        case 220:
            return ServeBy(pass, g_services.programService);
        case 221:
            if (ChannelRecordType(ch, 0) != kTypedText) return SetOp(ch, 0);
            return ServeBy(pass, g_services.programService);
        case 94:
            return ServeCharTable(pass);
        case 95:
            // The state word travels in the place of record 0's type word, at offset 2, and not as
            // a typed value.
            ChannelRecordTypeSet(
                ch, 0,
                static_cast<std::int16_t>(g_services.editorStateWord ? g_services.editorStateWord() : 0));
            return false;
        case 100:
        case 101:
        case 606:
        case 616:
        case 617:
        case 618:
        case 619:
        case 621:
        case 622:
            return ServeBy(pass, g_services.runApplication);
        case 114:
            return ServeNameCheck(pass);
        case 120:
            return ServeCharCount(pass);
        case 121:
            return ServeCodePageText(pass);
        case 200:
            return ServeFileName(pass);
        case 614:
        case 615:
            return ServeApplicationText(pass);
        case 620: {
            const int result =
                g_services.applicationService ? g_services.applicationService(620, nullptr) : -1;
            // A result that is not negative becomes the answer op itself, unlike ops 614 and 615,
            // which send it as a short.
            return SetOp(ch, result < 0 ? kOpRefused : result);
        }
        case 91:
            return ServeMessageText(pass);
        // Accepted without any action: the program gets kOpAnswerReady rather than the refusal an
        // op unknown to the handler would bring.
        case 16:
        case 43:
        case 62:
        case 96:
            return false;
        default:
            if (!g_services.interpreterRequestHandler) return SetOp(ch, kOpRefused);
            // The handler returns 0 when it has set the answer op itself; any other value leaves
            // the op to ServePass.
            return g_services.interpreterRequestHandler(pass.op, ch) == 0;
    }
}

// The saves of the input state around one request; without the services nothing is saved.
struct PassSave {
    InputStateRecord record;
    InputRequestFlags flags;
    int out;
    bool saved;
};

void StateSave(PassSave& save, int kind) {
    save.flags = InputRequestFlags{0, 0};
    save.out = 0;
    // Both services must be present. A save that could not be restored, or a restore of a record
    // never filled, would damage the input state, so with one missing neither is called.
    save.saved = g_services.inputStateSave && g_services.inputStateRestore;
    if (save.saved) g_services.inputStateSave(kind, &save.record, &save.flags, &save.out);
}

void StateRestore(PassSave& save) {
    if (save.saved) g_services.inputStateRestore(&save.record);
}

// One pass of the loop: the op served between the saves of the input state.
void ServePass(RequestChannel& channel, int op) {
    // Built anew for each op, so no flags, prompt or keywords of an earlier request can reach this
    // one, except what op 51 left pending in g_loop.
    Pass pass{channel, op, InputRequest{}, kInputOk, {}, {}};
    const bool interactive = IsInteractive(op);
    PassSave save;
    if (interactive) {
        ++g_loop.servingDepth;
        // The save comes before the options, the prompt and the base point, because those steps
        // already change input state.
        StateSave(save, kInputSaveFull);
        if (AppliesOptions(op)) InputRequestApplyKeywords(&pass.request, pass.keywords, sizeof pass.keywords);
        // Op 25 is interactive but goes without a prompt, neither the request's nor the default
        // one.
        if (op != 25) RequestPrompt(pass);
        if (TakesBasePoint(op)) BasePointConvert(pass);
    } else {
        StateSave(save, kInputSaveLight);
    }
    bool opSet = Serve(pass);
    if (interactive) {
        // Must run before StateRestore: it reads the cancel state and the typed line, which belong
        // to the state about to be put back.
        opSet = InteractiveEnd(pass, opSet);
        --g_loop.servingDepth;
    }
    StateRestore(save);
    // Written last, after every handler that could still exchange buffers and so change the op
    // word.
    if (!opSet) ChannelOpSet(channel, kOpAnswerReady);
}

}  // namespace

// ---- State ---------------------------------------------------------------------------------------------

RequestLoopState& RequestLoopStateGet() {
    return g_loop;
}

void RequestLoopReset() {
    g_loop = RequestLoopState{};
    // The default is set on top of the cleared state, so the first request after a reset gets the
    // same flags as one after used-up options.
    g_loop.pendingFlags = kPendingFlagsDefault;
}

RequestLoopServices RequestLoopServicesSet(const RequestLoopServices& services) {
    // The whole table is replaced, not merged: members left null in the new one are gone. The
    // previous table is returned so that a caller can put it back.
    const RequestLoopServices previous = g_services;
    g_services = services;
    return previous;
}

void InputRequestApplyKeywords(InputRequest* request, char* keywords, std::size_t size) {
    // Zero counts as never set and is read as the default, which covers a first request that comes
    // before any reset.
    const std::uint32_t flags = g_loop.pendingFlags ? g_loop.pendingFlags : kPendingFlagsDefault;
    request->flags |= flags;
    // The list is copied to the caller because the pending one is emptied below. The request keeps
    // only a pointer, so the caller's array must outlive it. Without a list the keyword flag stays
    // off, and ServeKeyword then asks nothing.
    if (g_loop.pendingKeywords[0] && keywords && size > 0) {
        CopyText(keywords, size, g_loop.pendingKeywords);
        request->keywords = keywords;
        request->flags |= kInputKeywords;
    }
    // InputGet took the mode before its loop and puts it back on the ops that end it, so the 2
    // does not outlast the program's request.
    if (g_loop.pendingDialogMode) InputStateGet().dialogInputMode = 2;
    // Options hold for one request only. Without this clearing, the keywords of one question would
    // be accepted in the next.
    g_loop.pendingFlags = kPendingFlagsDefault;
    g_loop.pendingDialogMode = 0;
    g_loop.pendingKeywords[0] = '\0';
}

void KeywordListFirst(const char* list, int n, char* out, std::size_t size) {
    if (size == 0) return;
    out[0] = '\0';
    // An out-of-range number gives an empty word: out is already terminated, and the loop simply
    // ends when the list has fewer than n words.
    if (!list || n < 1) return;
    // The local words: the list up to its first underscore.
    const char* underscore = std::strchr(list, '_');
    // Traced for "Open,OP Close_Open Close": the local part ends at the underscore, word 1 is
    // "Open,OP" and is cut at the comma to "Open", word 2 is "Close", and n = 3 leaves out empty.
    const char* listEnd = underscore ? underscore : list + std::strlen(list);
    int number = 0;
    for (const char* p = list; p < listEnd;) {
        while (p < listEnd && *p == ' ') ++p;
        // Blanks at the end of the list would otherwise count as one more, empty word.
        if (p == listEnd) break;
        const char* start = p;
        while (p < listEnd && *p != ' ') ++p;
        if (++number < n) continue;
        // An explicit abbreviation after a comma is not part of the word.
        const char* comma =
            static_cast<const char*>(std::memchr(start, ',', static_cast<std::size_t>(p - start)));
        std::size_t length = static_cast<std::size_t>((comma ? comma : p) - start);
        // Leaves room for the terminating NUL; a longer keyword is cut.
        if (length >= size) length = size - 1;
        std::memcpy(out, start, length);
        out[length] = '\0';
        return;
    }
}

// ---- The loop --------------------------------------------------------------------------------------------

int InputGet(int kind) {
    RequestChannel& channel = RequestChannelMain();
    InputState& input = InputStateGet();
    // These two kinds drop a reading state left over from before, so the call always goes on to an
    // exchange.
    if (kind == kInputGetMessageShown || kind == kInputGetSessionStart) {
        input.interpreterCommandMode = 0;
        g_loop.reading = 0;
    }
    // While the requester is reading, these kinds are only noted and return without an exchange.
    // The end of reading clears the flag, so the next call exchanges again.
    if (g_loop.reading) {
        if (kind == kInputGetCommandItem || kind == kInputGetSourceQuery) {
            g_loop.lastKind = kind;
            return 0;
        }
        if (kind == kInputGetReadingEnd) {
            g_loop.lastKind = kind;
            g_loop.reading = 0;
            return 0;
        }
        // Any other kind is out of turn here. The message names the previous kind and the new one,
        // so it must come before lastKind is updated; the request is then sent all the same.
        ConsolePrint(
            MsgTextOr(kLoopMessageGroup, kMsgKindWhileReading, "Request %d while reading, then %d.\n"),
            g_loop.lastKind, kind);
    }
    g_loop.lastKind = kind;
    ChannelOpSet(channel,
                 static_cast<std::int16_t>(kind == kInputGetSourceQuery ? kInputGetCommandItem : kind));
    // Taken once before the loop, as op 51 can switch the mode to 2 while requests are served. The
    // ops that return control to the editor put it back.
    const int inputMode = input.dialogInputMode;
    for (;;) {
        // Asked again on every turn, since serving an op may start or end an application and so
        // change who gets the answer.
        if (ChannelApplicationIsRequester()) {
            if (!ChannelApplicationTaskSwitch(channel)) return -1;
        } else if (ChannelSendAndWait(channel) < 0) {
            return -1;
        }
        const int op = ChannelOpGet(channel);
        // These ops end the call and are tested before the filters, so neither the application
        // filter nor the restricted state can keep the loop from ending.
        switch (op) {
            case kOpInterpreterDone:
                input.interpreterCommandMode = 0;
                if (g_services.programmableDialogsClose) g_services.programmableDialogsClose();
                input.dialogInputMode = inputMode;
                return 0;
            case kOpReading:
                // Outlives this call: until kInputGetReadingEnd or one of the two resetting kinds
                // arrives, command item and source query requests return at once.
                g_loop.reading = 1;
                input.interpreterCommandMode = 1;
                input.dialogInputMode = inputMode;
                return 0;
            case kOpAnswerGiven:
            case kOpAnswerGivenAlt:
            case kOpAnswerGiven82:
            case kOpAnswerGiven99:
                input.dialogInputMode = inputMode;
                return 0;
            case kOpLeave103:
                // The op word is replaced and the call returns without another exchange, so the
                // caller finds the new op in the buffer.
                ChannelOpSet(channel, kOpLeft103);
                return 0;
            case kOpLeave4:
                ChannelOpSet(channel, kOpAnswerReady);
                return 0;
            case kOpLeave5:
                ChannelOpSet(channel, kOpRefused);
                return 0;
            default:
                break;
        }
        // A zero from the filter refuses the op. Going on with the loop sends the refusal out, so
        // the program gets an answer and can ask for something else.
        if (g_services.applicationFilter && !g_services.applicationFilter(op)) {
            g_loop.filterWord |= kFilterRefused;
            ProgramErrorNumber = kProgramErrorRefused;
            ChannelOpSet(channel, kOpRefused);
            continue;
        }
        // The bit kFilterRefused records that something was turned away. Unlike the refusal by the
        // application filter, this one leaves the error number alone.
        if ((g_loop.filterWord & kFilterRestricted) && RestrictedRefuses(op)) {
            g_loop.filterWord |= kFilterRefused;
            ChannelOpSet(channel, kOpRefused);
            continue;
        }
        ServePass(channel, op);
    }
}

}  // namespace drafter
