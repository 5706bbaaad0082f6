/*
 * Shows, changes and lists named variables from the command line, reaching the variables
 * themselves through an installed table of callbacks. A name is looked up to get its row and
 * current value, the row's descriptor chooses how a new value is read, and the value read goes to
 * the engine as a short chain of typed nodes. The callbacks have to be installed first, since
 * without the lookup callback every name counts as unknown. The last name shown is kept between
 * calls and offered as the default at the next name prompt.
 */
#include "commands/session/sysvar_command.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/common/symbol_names.h"
#include "database/core/typed_value.h"
#include "database/filing/filer.h"
#include "display/screen_output.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/service_registry.h"
#include "foundation/text_match.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Shared by everything below; each callback is tested before it is called, so a partly filled
// table is allowed.
SysVarCommandServices g_services;
// Upper-case name of the last variable NameRun handled, read-only ones included; listing and
// failed lookups leave it alone.
std::string g_lastName;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kSysVarGroup, item, fallback);
}

// Reads one line after the prompt → 0 text or empty, kInputCancel.
int ReadLine(const char* prompt, int kind) {
    return PromptedLineRead(prompt, kind);
}

// The descriptor of the variable's row (an empty one without the service).
SysVarInfo Describe(int row) {
    // The descriptor is reset when the callback refuses the row, so nothing half filled reaches
    // the caller.
    SysVarInfo info;
    if (g_services.describe && !g_services.describe(row, &info)) info = SysVarInfo{};
    return info;
}

// Looks the name up → its row, or -1 when it names no variable with a value.
int Lookup(const char* word, SysVarValue* value) {
    // An overlong name is refused here, because the bounded copy below could otherwise cut it down
    // to the name of a different variable.
    if (!word || std::strlen(word) > static_cast<std::size_t>(kSysVarNameMax) || !g_services.get) return -1;
    char name[kSysVarLookupMax + 1];
    StrCopyBounded(name, word, kSysVarLookupMax);
    StrUpperInPlace(name);
    int row = -1;
    g_services.get(name, &row, value);
    // Both tests are needed: a row without a value type has nothing to show or to use as the
    // default for a new value.
    return value->type != 0 && row >= 0 ? row : -1;
}

// The comparison is exact, so the message text has to be in upper case like the name; an empty
// message text matches no name.
bool SameText(const char* upperName, int item) {
    const char* special = MsgTextOr(kSysVarGroup, item, "");
    return *special && std::strcmp(upperName, special) == 0;
}

// The integer limits of a 16-bit variable, the keyword list and the request flags.
void IntegerLimits(const SysVarInfo& info, int* low, int* high, const char** keywords) {
    *keywords = nullptr;
    // An explicit range in the descriptor wins over the limit bits. With the bits alone the range
    // is 0 or 1 up to 32767, and with neither it is the whole signed 16-bit range.
    if (info.range && info.range->kind == kSysVarRangeLimits) {
        *low = info.range->low;
        *high = info.range->high;
    } else if (info.range &&
               (info.range->kind == kSysVarRangeOnOff || info.range->kind == kSysVarRangeOnOffKeywords)) {
        *low = 0;
        *high = 1;
        *keywords = Text(kSysVarMsgOnOffKeys, "ON OFF Yes No True False");
    } else if (info.limits & kSysVarLimitsUsed) {
        *low = (info.limits & kSysVarLimitsFromOne) ? 1 : 0;
        *high = 32767;
    } else {
        *low = -32768;
        *high = 32767;
    }
}

// Reads the new value by kind → 1 with the value to set, 0 when nothing is to be set (empty, cancelled,
// kept), with the input's result in *result.
int ReadValue(const SysVarInfo& info, const char* prompt, const char* extraKeys, SysVarValue* value,
              int* result) {
    // The value comes in holding the current setting and is changed only on the paths that return
    // 1. The return value, not the result, tells whether to set: an empty text line returns 0
    // while the result is still kInputOk.
    InputRequest request{};
    request.flags = kInputAllowEmpty | kInputCallerPrompt;
    request.prompt = prompt;
    if (extraKeys) {
        request.flags |= kInputKeywords;
        request.keywords = extraKeys;
    }
    *result = kInputOk;
    switch (info.kind) {
        case kSysVarKindDistance: {
            double d = value->value.real;
            *result = InputGetDistance(&request, &d);
            if (*result != kInputOk) return 0;
            value->type = kSysVarKindDistance;
            value->value.real = d;
            return 1;
        }
        case kSysVarKindPoint2:
        case kSysVarKindPoint2Other:
        case kSysVarKindPoint3:
        case kSysVarKindPoint3Other: {
            // Only the three-coordinate kinds ask for z; the others pass a null pointer and keep z
            // at zero.
            const bool three = info.kind == kSysVarKindPoint3 || info.kind == kSysVarKindPoint3Other;
            double p[3] = {0, 0, 0};
            *result = InputGetPointXYZ(&request, &p[0], &p[1], three ? &p[2] : nullptr);
            if (*result != kInputOk) return 0;
            if (!three) p[2] = 0.0;
            // Starts as a copy of the point read, so the point is stored unchanged when no
            // conversion callback is installed.
            double ucs[3] = {p[0], p[1], p[2]};
            if (g_services.pointToUcs) g_services.pointToUcs(p, ucs);
            // The "Other" point kinds are folded into the plain ones here. EngineSet recognises
            // only the two plain kinds as points and would send any other kind as a single real.
            value->type = static_cast<std::int16_t>(three ? kSysVarKindPoint3 : kSysVarKindPoint2);
            for (int k = 0; k < 3; ++k) value->value.point[k] = ucs[k];
            // Cleared again because the conversion may have given a two-coordinate point a z.
            if (!three) value->value.point[2] = 0.0;
            return 1;
        }
        case kSysVarKindShort: {
            int low = 0, high = 0;
            const char* keys = nullptr;
            IntegerLimits(info, &low, &high, &keys);
            // A special variable's own keywords take precedence over the on/off list. Both go
            // through the odd/even rule below, so any such list must alternate: in "ON OFF Yes No
            // True False", Yes is third and gives 1, No is fourth and gives 0.
            if (keys && !extraKeys) {
                request.flags |= kInputKeywords;
                request.keywords = keys;
            }
            int v = value->value.shortValue;
            *result = InputGetIntegerInRange(&request, &v, low, high);
            if (*result > 0) {
                // A keyword: the odd ones mean 1, the even ones 0.
                v = (*result % 2) ? 1 : 0;
                *result = kInputOk;
            }
            if (*result != kInputOk) return 0;
            value->type = kSysVarKindShort;
            value->value.shortValue = static_cast<std::int16_t>(v);
            return 1;
        }
        case kSysVarKindAngle:
        case kSysVarKindAngleFromBase: {
            double a = 0.0;
            // The raw kind is stored as read. The other is stored relative to the base angle in
            // force: an angle read as 2.0 with a base of 0.5 is stored as 1.5.
            if (info.kind == kSysVarKindAngle) {
                *result = InputGetAngleRaw(&request, &a);
            } else {
                *result = InputGetAngle(&request, &a);
                double base = 0.0;
                int clockwise = 0;
                InputAngleSettings(&base, &clockwise);
                a -= base;
            }
            if (*result != kInputOk) return 0;
            value->type = static_cast<std::int16_t>(info.kind);
            value->value.real = a;
            return 1;
        }
        case kSysVarKindText: {
            const int kind = (info.textFlags & kSysVarTextSpaces) ? kLineKindText : kLineKindWord;
            if (ReadLine(prompt, kind) == kInputCancel) {
                // A cancelled text keeps the value and does not fail the command.
                CommandErrorFlag() = 0;
                *result = kInputCancel;
                return 0;
            }
            char* line = InputStateGet().line;
            if (!*line) return 0;
            // Into the drawing's code page; a text too long for the value keeps the old one.
            int length = 0;
            const char* text =
                TextCodePageConvertText(DrawingCodePage(), &length, FilerCurrentCodePage(), line);
            // A length equal to the maximum is refused too, which leaves the last place for the
            // terminator written below.
            if (!text || length >= kSysVarValueTextMax) return 0;
            value->type = kSysVarKindText;
            std::memcpy(value->value.text, text, static_cast<std::size_t>(length));
            value->value.text[length] = '\0';
            return 1;
        }
        default:
            // Kinds 6 and 7 are not set here; kind 10's special reader is not part of the program.
            return 0;
    }
}

// Hands the value to the engine → its answer.
int EngineSet(const char* upperName, const SysVarValue& value) {
    // Builds a two-node chain with the value first and the name second. The nodes and the strings
    // they point to are locals, so they last only for the duration of the call.
    if (!g_services.engineCall) return 0;
    TypedValueNode nameNode{};
    nameNode.item.code = kSysVarNameCode;
    std::string name = upperName;
    // The node takes a writable character pointer, hence the local copies of the name and, further
    // down, of the text.
    nameNode.item.value.text = name.data();
    TypedValueNode valueNode{};
    valueNode.next = &nameNode;
    valueNode.item.code = value.type;
    std::string text;
    if (value.type == kSysVarKindText) {
        text = value.value.text;
        valueNode.item.value.text = text.data();
    } else if (value.type == kSysVarKindShort) {
        valueNode.item.value.int16 = value.value.shortValue;
    } else if (value.type == kSysVarKindPoint2 || value.type == kSysVarKindPoint3) {
        for (int k = 0; k < 3; ++k) valueNode.item.value.point[k] = value.value.point[k];
    } else {
        // Distances and both angle kinds travel as reals; the node's code, set from the value's
        // type, tells them apart.
        valueNode.item.value.real = value.value.real;
    }
    return g_services.engineCall(kSysVarSetRequest, &valueNode);
}

// Shows the variable and asks its new value → 1.
int NameRun(const char* word, int row, SysVarValue* value) {
    // Returns 1 even when the variable is read-only, the input is cancelled or the engine refuses
    // the value; a refusal is reported through CommandFailedFlag instead.
    char upperName[kSysVarLookupMax + 1];
    StrCopyBounded(upperName, word, kSysVarLookupMax);
    StrUpperInPlace(upperName);
    g_lastName = upperName;
    const SysVarInfo info = Describe(row);
    const char* extraKeys = nullptr;
    if (SameText(upperName, kSysVarMsgSpecialSecond)) extraKeys = Text(kSysVarMsgSpecialSecondKeys, "");
    if (SameText(upperName, kSysVarMsgSpecialThird)) extraKeys = Text(kSysVarMsgSpecialThirdKeys, "");
    // An empty list becomes null so that ReadValue does not ask for keywords from nothing and can
    // still use the on/off keywords of the range.
    if (extraKeys && !*extraKeys) extraKeys = nullptr;
    char shown[kSysVarValueTextMax + 64];
    SysVarValueFormat(*value, shown, sizeof shown);
    const char* name = info.name ? info.name : upperName;
    if (info.flags & kSysVarReadOnly) {
        ConsolePrint("%s = %s ", name, shown);
        MessagePrint(Text(kSysVarMsgReadOnly, "(read only)\n"));
        return 1;
    }
    const char* hint = info.kind == kSysVarKindText && (info.textFlags & kSysVarTextEmptyOffered)
                           ? Text(kSysVarMsgEmptyHint, ", or . for none")
                           : "";
    char prompt[kSysVarValueTextMax + 256];
    // The format may come from the message file, so a replacement text must keep three string
    // fields in this order: name, hint, current value.
    FormatToBufferN(prompt, sizeof prompt, Text(kSysVarMsgNewValue, "New value for %s%s <%s>: "), name, hint,
                    shown);
    int result = kInputOk;
    // Works on a copy, which gives the readers the current value to start from.
    SysVarValue next = *value;
    if (ReadValue(info, prompt, extraKeys, &next, &result)) {
        const int answer = EngineSet(upperName, next);
        if (answer != kSysVarSetDone) {
            // The engine's status only chooses between the two messages; without the callback the
            // status is taken as 0.
            const int status = g_services.engineStatus ? g_services.engineStatus() : 0;
            char text[256];
            FormatToBufferN(text, sizeof text,
                            status == kSysVarStatusOutOfRange
                                ? Text(kSysVarMsgOutOfRange, "The value of %s is out of range.\n")
                                : Text(kSysVarMsgInvalid, "%s cannot take that value.\n"),
                            name);
            InputPrintMessage(text, 0);
            CommandFailedFlag() = 1;
        }
    }
    // Runs whether or not a value was set, but not for read-only variables, which returned
    // earlier.
    if (g_services.statusRefresh) g_services.statusRefresh(0);
    return 1;
}

// Lists the variables whose names match the patterns → 1 when one was listed.
int ListRun() {
    if (ReadLine(Text(kSysVarMsgListPrompt, "Variables to list <*>: "), kLineKindWord) == kInputCancel)
        return 0;
    std::string patterns = InputStateGet().line;
    if (patterns.empty()) patterns = "*";
    // Patterns and names are both put in upper case, which makes the match ignore case.
    StrUpperInPlace(patterns.data());
    // Names that begin with an asterisk only when a pattern asks for them with a back-quoted asterisk.
    bool starNames = false;
    // Tests the start of each comma-separated pattern. In "DIM*,`*X" the first part begins with
    // "DI", the search moves on to position 5, and the "`*" found there turns starred names on.
    for (std::size_t at = 0; at != std::string::npos;) {
        if (patterns.compare(at, 2, "`*") == 0) starNames = true;
        const std::size_t comma = patterns.find(',', at);
        at = comma == std::string::npos ? comma : comma + 1;
    }
    TextScreenClear();
    ConsolePagingReset(kSysVarListPageLines);
    int listed = 0;
    // The number of rows is not known beforehand; the list ends at the first row the descriptor
    // callback refuses, or when the user breaks it off.
    for (int row = 0;; ++row) {
        SysVarInfo info;
        if (!g_services.describe || !g_services.describe(row, &info)) break;
        if (CheckUserBreak()) break;
        if (!info.name) continue;
        if (info.name[0] == '*' && !starNames) continue;
        char upper[kSysVarLookupMax + 1];
        StrCopyBounded(upper, info.name, kSysVarLookupMax);
        StrUpperInPlace(upper);
        if (!WildcardMatchList(upper, patterns.c_str())) continue;
        // Declared inside the loop so that one row's value cannot carry over to the next.
        SysVarValue value;
        int found = -1;
        if (g_services.get) g_services.get(info.name, &found, &value);
        if (value.type == 0) continue;
        char shown[kSysVarValueTextMax + 64];
        SysVarValueFormat(value, shown, sizeof shown);
        ConsolePrint("%-20s %s%s\n", info.name, shown,
                     (info.flags & kSysVarReadOnly) ? Text(kSysVarMsgReadOnlyMark, "  (read only)") : "");
        ++listed;
    }
    // Both ways out of the loop pass through here, so the paging started above does not stay on
    // after a break.
    ConsolePagingOff();
    if (listed) return 1;
    MessagePrint(Text(kSysVarMsgNoneMatched, "No variable matches.\n"));
    return 0;
}

}  // namespace

// Returns the previous table, so a caller can put its own in place for a while and restore the old
// one afterwards.
SysVarCommandServices SysVarCommandServicesSet(const SysVarCommandServices& services) {
    const SysVarCommandServices old = g_services;
    g_services = services;
    return old;
}

// Refers to the live table, so a later SysVarCommandServicesSet shows through a reference already
// held.
const SysVarCommandServices& SysVarCommandServicesGet() {
    return g_services;
}

// The pointer is into the stored name and may go stale once another variable is handled; copy the
// text to keep it.
const char* SysVarLastName() {
    return g_lastName.c_str();
}

// Output too long for the buffer is cut but still terminated. Reals get six significant digits, so
// 12.3456789 shows as 12.3457, and text is put in double quotes. A type not listed gives an empty
// string.
void SysVarValueFormat(const SysVarValue& value, char* out, int size) {
    if (!out || size <= 0) return;
    switch (value.type) {
        case kSysVarKindShort:
            std::snprintf(out, static_cast<std::size_t>(size), "%d", value.value.shortValue);
            break;
        case kSysVarKindSpecial:
            std::snprintf(out, static_cast<std::size_t>(size), "%ld",
                          static_cast<long>(value.value.longValue));
            break;
        case kSysVarKindPoint2:
        case kSysVarKindPoint2Other:
            std::snprintf(out, static_cast<std::size_t>(size), "%.6g,%.6g", value.value.point[0],
                          value.value.point[1]);
            break;
        case kSysVarKindPoint3:
        case kSysVarKindPoint3Other:
            std::snprintf(out, static_cast<std::size_t>(size), "%.6g,%.6g,%.6g", value.value.point[0],
                          value.value.point[1], value.value.point[2]);
            break;
        case kSysVarKindText:
            std::snprintf(out, static_cast<std::size_t>(size), "\"%s\"", value.value.text);
            break;
        case kSysVarKindDistance:
        case kSysVarKindAngle:
        case kSysVarKindAngleFromBase:
            std::snprintf(out, static_cast<std::size_t>(size), "%.6g", value.value.real);
            break;
        default:
            out[0] = '\0';
            break;
    }
}

// With a word and no prompt flag this only checks that the variable exists: 1 if so, a silent 0 if
// not. With the flag it goes on to show the variable and ask for a value, and with a null word it
// asks for the name first.
int SysVarCommand(const char* word, int promptFlag) {
    const bool interactive = word == nullptr || promptFlag != 0;
    std::string reply;
    if (!word) {
        char prompt[256];
        FormatToBufferN(prompt, sizeof prompt, Text(kSysVarMsgNamePrompt, "Variable name or ? <%s>: "),
                        g_lastName.c_str());
        if (ReadLine(prompt, kLineKindWord) == kInputCancel) return 0;
        reply = InputStateGet().line;
        if (reply.empty()) {
            if (g_lastName.empty()) return 0;
            // A copy is needed, because NameRun assigns to the stored name while still using the
            // word taken from this reply.
            reply = g_lastName;
        }
        // The list request is recognised only when typed at the prompt; passed in as the word, it
        // is looked up like a name.
        if (reply == kSysVarListRequest) return ListRun();
        word = reply.c_str();
    }
    SysVarValue value;
    const int row = Lookup(word, &value);
    if (row < 0) {
        if (interactive) MessagePrint(Text(kSysVarMsgNotVariable, "Unknown variable name.\n"));
        return 0;
    }
    // The reply is empty only when the caller supplied the word, so a name typed at the prompt
    // continues even without the flag.
    if (!promptFlag && reply.empty()) return 1;
    return NameRun(word, row, &value);
}

}  // namespace drafter
