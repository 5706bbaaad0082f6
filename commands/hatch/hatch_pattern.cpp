// Hatch pattern definition: the pattern file, names and styles, the table in drawing units, HatchCreate.
#include "commands/hatch/hatch_pattern.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "commands/hatch/hatch_generate.h"
#include "commands/hatch/hatch_state.h"
#include "commands/draw/polyline_commands.h"
#include "database/core/fixed_names.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The one table this module owns: HatchPatternTableAlloc replaces it and HatchPatternTableFree
// clears it, so a pointer taken earlier dangles after either call.
HatchPatternTable* g_table = nullptr;
HatchSettings g_settings{"", 1.0, 0.0, 1.0, 0};
// Negative until HatchSettingsRegionEnsure has registered g_settings with the undo log.
int g_region = -1;
// The pattern file left open by PatternFileFind when close is 0, standing just behind the header
// that matched.
std::FILE* g_stream = nullptr;
int g_explode = 0;
// How the last scale or spacing was answered: 0 no answer taken, 1 a plain distance, 2 a factor
// typed with "XP".
int g_scaleKind = 0;
int g_keepDrawn = 0;
// The boundary polylines drawn at the prompt, held apart from the previous selection so that
// HatchDrawnBoundariesRelease knows which objects to erase.
SelectionSet* g_drawn = nullptr;

const char* Msg(int item, const char* fallback) {
    return MsgTextOr(kHatchPatternGroup, item, fallback);
}

// Brings a finite angle into 0 <= a < 2 pi. The last test is needed because a tiny negative angle
// such as -1e-20 plus 2 pi rounds to 2 pi itself, which must become 0.
double Normalise(double a) {
    a = std::fmod(a, kTwoPi);
    if (a < 0) a += kTwoPi;
    if (a >= kTwoPi) a = 0.0;
    return a;
}

void Upper(char* s) {
    // The cast to unsigned char keeps characters above 127 from reaching toupper as negative
    // values, for which its behaviour is undefined.
    for (; *s; ++s) *s = static_cast<char>(std::toupper(static_cast<unsigned char>(*s)));
}

// The name without its "_" and "*" prefixes, upper-cased, cut at "," (at most kPatternNameStored).
void BareName(const char* name, char* out) {
    // The prefixes are taken in this order, one of each: "_*ansi31,o" becomes "ANSI31", while
    // "*_x" keeps its underscore. The buffer needs kPatternNameStored + 1 characters.
    if (*name == '_') ++name;
    if (*name == '*') ++name;
    std::strncpy(out, name, kPatternNameStored);
    out[kPatternNameStored] = '\0';
    if (char* comma = std::strchr(out, ',')) *comma = '\0';
    Upper(out);
}

// Returns a pointer into the caller's string, just after the first comma. A name ending in a comma
// gives an empty suffix, a name without one gives null.
const char* Suffix(const char* name) {
    const char* comma = std::strchr(name, ',');
    return comma ? comma + 1 : nullptr;
}

// Clears the current name, recorded for undo.
void NameClear() {
    // The record is made while the old name is still in the buffer; clearing first would leave
    // nothing to restore. If the region cannot be registered, the name is cleared without a
    // record.
    if (HatchSettingsRegionEnsure())
        UndoRecordChange(0, g_settings.name, sizeof g_settings.name, 1, "hatch name");
    g_settings.name[0] = '\0';
}

void Report(int item, const char* fallback) {
    ConsolePrint("%s\n", Msg(item, fallback));
}

// The name's file: the bare name with the pattern extension.
void OwnFileName(const char* bare, char* out, std::size_t size) {
    std::snprintf(out, size, "%s%s", bare, kHatchPatternFileExtension);
    // The extension is lowered along with the name, which matters where file names are
    // case-sensitive: bare names arrive here in capitals.
    for (char* p = out; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
}

}  // namespace

// ---- The table ----

HatchPatternTable*& HatchPatternTableHolder() {
    return g_table;
}

// Makes the header and its lines in one zeroed block, so a single MemFree releases both. The
// previous table is freed first, even when the call then fails with null; a count of 0 gives a
// valid table without lines.
HatchPatternTable* HatchPatternTableAlloc(int count) {
    HatchPatternTableFree();
    if (count < 0) return nullptr;
    const std::size_t bytes =
        sizeof(HatchPatternTable) + static_cast<std::size_t>(count) * sizeof(HatchPatternLine);
    void* block = MemAlloc(bytes);
    if (!block) return nullptr;
    std::memset(block, 0, bytes);
    HatchPatternTable* t = static_cast<HatchPatternTable*>(block);
    // The pointer leads into the same block, so a byte copy of the table would still point at the
    // lines of the original.
    t->lines = reinterpret_cast<HatchPatternLine*>(static_cast<char*>(block) + sizeof(HatchPatternTable));
    // The count is stored in 16 bits, which is why PatternFamiliesRead refuses more than 32767
    // families.
    t->count = static_cast<std::int16_t>(count);
    t->blockFlag = 1;
    for (int i = 0; i < count; ++i) t->lines[i].work = kPatternWorkingStart;
    g_table = t;
    return t;
}

void HatchPatternTableFree() {
    // Clearing the pointer makes a second call harmless; several paths free the table before
    // HatchCreate frees it again.
    if (g_table) MemFree(g_table);
    g_table = nullptr;
}

// ---- Settings ----

HatchSettings& HatchSettingsGet() {
    return g_settings;
}

int HatchSettingsRegionEnsure() {
    // Registers once. A failed registration leaves the number negative, so the next call tries
    // again.
    if (g_region < 0) g_region = UndoRegionRegister(&g_settings, sizeof g_settings);
    return g_region >= 0 ? 1 : 0;
}

void HatchSettingsReset() {
    g_settings = HatchSettings{"", 1.0, 0.0, 1.0, 0};
}

// ---- The pattern file ----

int PatternFileReadLine(std::FILE* stream, char* out) {
    // Loops until a line has content left after stripping, so blank lines and lines holding just a
    // comment never reach the caller. The buffer must hold at least kPatternLineChars + 1
    // characters; 0 means the end of the file, a read failure or no stream.
    for (;;) {
        if (!stream || !std::fgets(out, kPatternLineChars + 1, stream)) return 0;
        std::size_t n = std::strlen(out);
        // The line feed goes first, because the carriage return of a CR LF ending stands before
        // it. The file is opened in binary mode, so the C library does not remove it.
        if (n > 0 && out[n - 1] == '\n') out[--n] = '\0';
        if (n > 0 && out[n - 1] == '\r') out[--n] = '\0';
        // The comment is cut before the trailing blanks are trimmed, so "0,0,0,0,1 ; text" ends as
        // "0,0,0,0,1" with no blank left behind.
        if (char* comment = std::strchr(out, ';')) *comment = '\0';
        n = std::strlen(out);
        while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\t' || out[n - 1] == '\r')) out[--n] = '\0';
        if (n > 0) return 1;
    }
}

namespace {

std::FILE* OpenAlongPath(const char* file) {
    char found[kPathMax];
    if (SupportPathFileExists(file, kHatchPatternFileExtension, found) != 1) return nullptr;
    // Binary mode keeps ftell positions exact byte offsets, which PatternFamiliesRead relies on to
    // step back to a header. The caller closes the stream.
    return std::fopen(found, "rb");
}

// The pattern name of a header line ("*NAME, text") into out.
void HeaderName(const char* line, char* out) {
    // Skips the first character unchecked, so the caller must have seen the '*' already. "*Brick,
    // text" gives "BRICK".
    std::strncpy(out, line + 1, kPatternLineChars);
    out[kPatternLineChars] = '\0';
    if (char* comma = std::strchr(out, ',')) *comma = '\0';
    std::size_t n = std::strlen(out);
    while (n > 0 && out[n - 1] == ' ') out[--n] = '\0';
    Upper(out);
}

}  // namespace

// Returns -1 when the file cannot be opened, 0 when it holds no such pattern and 1 when found.
// With close 0 the stream stays open in g_stream, ready for PatternFamiliesRead, until
// PatternFileClose or the next search. Any stream left open by an earlier search is closed first,
// whatever close says.
int PatternFileFind(const char* file, const char* name, int close) {
    PatternFileClose();
    std::FILE* stream = OpenAlongPath(file);
    if (!stream) return -1;
    char wanted[kPatternLineChars + 1];
    std::strncpy(wanted, name, kPatternLineChars);
    wanted[kPatternLineChars] = '\0';
    // The wanted name gets the same cut and capitals as the headers, so the comparison ignores
    // case and a style suffix.
    if (char* comma = std::strchr(wanted, ',')) *comma = '\0';
    Upper(wanted);
    char line[kPatternLineChars + 2];
    char header[kPatternLineChars + 1];
    while (PatternFileReadLine(stream, line)) {
        if (line[0] != '*') continue;
        HeaderName(line, header);
        if (std::strcmp(header, wanted) == 0) {
            if (close)
                std::fclose(stream);
            else
                g_stream = stream;
            return 1;
        }
    }
    std::fclose(stream);
    return 0;
}

std::FILE* PatternFileStream() {
    return g_stream;
}

void PatternFileClose() {
    if (g_stream) std::fclose(g_stream);
    g_stream = nullptr;
}

// Reads angle in degrees, origin x and y, offset x and y, then the dashes, separated by commas.
// Returns 0 or a message item that HatchPatternDefine prints; on a fault the output is left
// untouched.
int PatternLineParse(const char* line, HatchPatternLine* out) {
    double v[5 + kPatternDashesMax];
    int n = 0;
    const char* p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        char* end = nullptr;
        const double value = std::strtod(p, &end);
        // strtod also accepts "inf" and "nan"; those end the list like any other text. A trailing
        // comma is harmless, since nothing follows it.
        if (end == p || !std::isfinite(value)) break;  // not a number: the numbers end here
        // Tested before storing, so one number too many is reported instead of being written past
        // the array.
        if (n == 5 + kPatternDashesMax) return kPatternManyDashes;
        v[n++] = value;
        p = end;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p != ',') break;
        ++p;
    }
    if (n < 5) return kPatternFewNumbers;
    *out = HatchPatternLine{};
    out->angle = v[0] * kPatternDegreesToRadians;
    out->originX = v[1];
    out->originY = v[2];
    out->offsetX = v[3];
    out->offsetY = v[4];
    // The file gives the offset along and across the line; turning it here yields plain x and y.
    // For "45,0,0,0,0.125" the offset (0, 0.125) becomes about (-0.0884, 0.0884). At angle 0 the
    // numbers stay exactly as read.
    if (out->angle != 0.0) {
        // The offsets are in the family's own direction.
        const double c = std::cos(out->angle), s = std::sin(out->angle);
        out->offsetX = v[3] * c - v[4] * s;
        out->offsetY = v[3] * s + v[4] * c;
    }
    out->work = kPatternWorkingStart;
    out->dashCount = static_cast<std::int16_t>(n - 5);
    for (int i = 5; i < n; ++i) out->dashes[i - 5] = v[i];
    return 0;
}

// Reads families up to the next header or the end of the file. The stream must be open and stand
// behind the pattern's own header. A fault stops the reading and leaves the families parsed so far
// in the vector.
int PatternFamiliesRead(std::FILE* stream, std::vector<HatchPatternLine>* out) {
    out->clear();
    char line[kPatternLineChars + 2];
    for (;;) {
        const long at = std::ftell(stream);
        if (!PatternFileReadLine(stream, line)) break;
        if (line[0] == '*') {
            // Goes back to before the header, so that a later read still finds the next pattern.
            if (at >= 0) std::fseek(stream, at, SEEK_SET);
            break;
        }
        HatchPatternLine family;
        const int fault = PatternLineParse(line, &family);
        if (fault != 0) return fault;
        out->push_back(family);
        if (out->size() > 32767) return kPatternManyDashes;
    }
    // A header followed by no line is a fault too, so success means at least one family.
    return out->empty() ? kPatternNoLine : 0;
}

// Works on a stream of its own and leaves g_stream alone. Returns the number of patterns printed,
// or -1 when the file cannot be opened.
int PatternFileList() {
    std::FILE* stream = OpenAlongPath(kHatchPatternFileName);
    if (!stream) return -1;
    ConsolePrint("%s\n", Msg(kPatternListHeading, "Patterns of the pattern file:"));
    char line[kPatternLineChars + 2];
    char name[kPatternLineChars + 1];
    int count = 0;
    while (PatternFileReadLine(stream, line)) {
        if (line[0] != '*') continue;
        HeaderName(line, name);
        const char* text = std::strchr(line, ',');
        ConsolePrint("%-16s %s\n", name, text ? text + 1 : "");
        ++count;
    }
    std::fclose(stream);
    return count;
}

// ---- Names ----

int HatchPatternSuffixStyle(const char* name) {
    // Returns the keyword's position counted from 0, 0 for a missing or empty suffix, and -1 for
    // an unknown one. The position is the style, so a translated keyword list must keep the same
    // order.
    const char* suffix = Suffix(name);
    if (!suffix || !*suffix) return 0;
    // The suffix is matched as a typed keyword would be: each keyword's capital letters are its short form.
    const char* list = Msg(kPatternStyleKeywords, "Normal Outer Ignore");
    char typed[kPatternLineChars + 1];
    std::strncpy(typed, suffix, kPatternLineChars);
    typed[kPatternLineChars] = '\0';
    Upper(typed);
    int index = 0;
    for (const char* p = list; *p;) {
        while (*p == ' ') ++p;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        ++index;
        std::string_view keyword(p, static_cast<std::size_t>(end - p));
        std::size_t capitals = 0;
        while (capitals < keyword.size() && std::isupper(static_cast<unsigned char>(keyword[capitals])))
            ++capitals;
        const std::size_t len = std::strlen(typed);
        // The typed text must cover the leading capitals and may not run past the keyword. For
        // "BRICK,o" and the default list, "Normal" fails on its first letter, then "O" covers the
        // single capital of "Outer" and the result is 1. At least one letter is needed even for a
        // keyword without capitals.
        if (len >= std::max<std::size_t>(capitals, 1) && len <= keyword.size()) {
            bool match = true;
            for (std::size_t i = 0; i < len && match; ++i)
                match = std::toupper(static_cast<unsigned char>(keyword[i])) == typed[i];
            // The first fitting keyword wins. The index was already raised for this keyword, hence
            // the 1 taken off.
            if (match) return index - 1;
        }
        p = end;
    }
    return -1;
}

int HatchPatternStyle(const char* name) {
    const int style = HatchPatternSuffixStyle(name);
    // Unlike HatchPatternSuffixStyle, an unknown suffix is folded into style 0 here, so this
    // cannot be used to validate a name.
    return style > 0 ? style : 0;
}

// Compares one letter in either case, and the name must end there or go on with a comma: "u",
// "_*U" and "U,O" match, "UX" does not.
int HatchPatternIsUserDefined(const char* name) {
    if (*name == '_') ++name;
    if (*name == '*') ++name;
    const char* user = Msg(kPatternUserName, "U");
    return std::toupper(static_cast<unsigned char>(name[0])) ==
                       std::toupper(static_cast<unsigned char>(user[0])) &&
                   (name[1] == '\0' || name[1] == ',')
               ? 1
               : 0;
}

// Returns 1 for the user-defined pattern, 0 for one in the default file, 2 for one in a file of
// its own name, and -1 for a bad style, an empty name or a pattern not found. The searches also
// close any stream still held in g_stream.
int HatchPatternCheck(const char* name) {
    if (HatchPatternSuffixStyle(name) < 0) return -1;
    if (HatchPatternIsUserDefined(name)) return 1;
    char bare[kPatternNameStored + 1];
    BareName(name, bare);
    if (!bare[0]) return -1;
    const int inDefault = PatternFileFind(kHatchPatternFileName, bare, 1);
    if (inDefault == 1) return 0;
    if (inDefault < 0) return -1;  // without the default file no pattern is sought
    char own[kPatternNameStored + 8];
    OwnFileName(bare, own, sizeof own);
    if (PatternFileFind(own, bare, 1) == 1) return 2;
    return -1;
}

int HatchExplodeRequested() {
    return g_explode;
}

void HatchScaleKindSet(int kind) {
    g_scaleKind = kind;
}
int HatchScaleKind() {
    return g_scaleKind;
}
void HatchScaleKindReset() {
    g_scaleKind = 0;
}

const char* HatchPatternNotFoundText() {
    return Msg(kPatternNotFound, "Pattern not found.");
}

int& HatchKeepDrawnAnswer() {
    return g_keepDrawn;
}

double HatchPaperScaleFactor() {
    // A model-space viewport inside paper space would give its view height over its height on the sheet; the
    // command layer cannot reach a viewport's height on the sheet yet, so the answer stays 1.
    if (LayoutIsModelOnly() || OverallPaperViewCurrent()) return 1.0;
    return 1.0;
}

// ---- Defining ----

namespace {

// A distance answer with its kind (a factor "XP" is relative to paper space) → the input result.
constexpr int kInputMessagesGroup = 179;
constexpr int kInputInvalidItem = 25;

// Changes the value and the scale kind only on a valid answer; with any other result the caller's
// default stands.
int ReadScale(const char* prompt, double* value) {
    char defaultText[64];
    std::snprintf(defaultText, sizeof defaultText, "%g", *value);
    char text[256];
    std::snprintf(text, sizeof text, "%s <%s>: ", prompt, defaultText);
    InputRequest request{};
    request.flags = 0x1804 | kInputCallerPrompt | kInputAnyText;
    request.prompt = text;
    double answer = *value;
    int got = InputGetDistance(&request, &answer);
    if (got == kInputText) {
        // A factor of paper space: a number followed by "XP".
        const char* line = InputStateGet().line;
        char* end = nullptr;
        const double number = std::strtod(line, &end);
        // The typed line is used up here, before it is judged, so that a rejected text is not
        // taken again by the repeated prompt.
        InputStateGet().inputPending = 0;
        // "0.5xp" passes: strtod stops at the "x", the two letters match in either case and
        // nothing follows. Zero, negative factors and "0.5 xp" are refused.
        if (end != line && number > 0.0 && (end[0] == 'X' || end[0] == 'x') &&
            (end[1] == 'P' || end[1] == 'p') && end[2] == '\0') {
            answer = number;
            HatchScaleKindSet(2);
            *value = answer;
            return kInputOk;
        }
        ConsolePrint("%s", MsgTextOr(kInputMessagesGroup, kInputInvalidItem, "Invalid input.\n"));
        return ReadScale(prompt, value);
    }
    if (got == kInputOk) {
        *value = answer;
        HatchScaleKindSet(1);
    }
    return got;
}

// The shown angle is without the angle base, while the working angle includes it;
// HatchPatternDefine takes the base off again before storing. The working angle changes only on a
// valid answer.
int ReadAngle(const char* prompt, double shown, double* working) {
    char text[256];
    std::snprintf(text, sizeof text, "%s <%g>: ", prompt, shown * 180.0 / 3.14159265358979323846);
    InputRequest request{};
    request.flags = 0x4 | kInputCallerPrompt;
    request.prompt = text;
    double answer = 0.0;
    const int got = InputGetAngle(&request, &answer);
    if (got == kInputOk) *working = answer;
    return got;
}

// Scales lengths and leaves the line angles alone, so the spacing and the dashes keep their
// proportions.
void TableScale(HatchPatternTable* t, double scale) {
    for (int i = 0; i < t->count; ++i) {
        HatchPatternLine& l = t->lines[i];
        l.originX *= scale;
        l.originY *= scale;
        l.offsetX *= scale;
        l.offsetY *= scale;
        for (int d = 0; d < l.dashCount; ++d) l.dashes[d] *= scale;
    }
}

void TableTurn(HatchPatternTable* t, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < t->count; ++i) {
        HatchPatternLine& l = t->lines[i];
        if (angle != 0.0) {
            l.angle += angle;
            // The old values are copied first, because each new coordinate needs both old ones.
            const double ox = l.originX, oy = l.originY, fx = l.offsetX, fy = l.offsetY;
            l.originX = ox * c - oy * s;
            l.originY = ox * s + oy * c;
            l.offsetX = fx * c - fy * s;
            l.offsetY = fx * s + fy * c;
        }
        // Runs even without a turn, since an angle from the file may lie outside one turn: 405
        // degrees becomes 45.
        l.angle = Normalise(l.angle);
    }
}

// Objects: the selection, or boundary polylines drawn there and then → 1 ready, 0 failed.
int ObjectsRead() {
    ConsolePrint("%s\n", Msg(kPatternObjectsPrompt, "Select the objects to hatch."));
    const int selected = SelectObjects(0, nullptr);
    if (selected > 0) return 1;
    // Nothing selected without a cancel is not a failure: it leads on to drawing the boundary.
    if (InputWasCancelled() || selected < 0) return 0;
    g_keepDrawn = AskYesNo(Msg(kPatternKeepQuestion, "Keep the boundary polylines"), g_keepDrawn);
    if (!g_drawn) g_drawn = SelSetNew();
    int count = 0;
    for (;;) {
        const ObjectId made = PolylineCommand(count == 0 ? -1 : count);
        if (made == kNullObjectId) {
            if (InputWasCancelled()) {
                // Polylines drawn before the cancel are still in g_drawn; with the keep answer
                // cleared, HatchDrawnBoundariesRelease erases them.
                g_keepDrawn = 0;
                return 0;
            }
            break;
        }
        SelSetAdd(g_drawn, made, nullptr, nullptr, 0);
        ++count;
    }
    if (count == 0) return 0;
    // HatchGenerate takes its objects from the previous selection, so the drawn polylines have to
    // be placed there.
    PreviousSelectionReset();
    SelSetCopy(SelectionPreviousSet(), g_drawn);
    return 1;
}

}  // namespace

// Returns 1 with the table ready, 0 on failure or cancel, and 2 when the listing was asked for.
// The stored settings are written at the very end, so a cancelled prompt leaves them as they were;
// a bad style, an unknown pattern or a damaged definition clears just the name.
int HatchPatternDefine(int flags) {
    const bool interactive = (flags & kHatchInteractive) != 0;
    HatchSettings& s = g_settings;
    double angleBase = 0.0;
    int clockwise = 0;
    InputAngleSettings(&angleBase, &clockwise);
    double scale = s.scale, spacing = s.spacing;
    int doubleHatch = s.doubleHatch;
    // The stored angle is free of the angle base; it is added here for the work and subtracted
    // again when the settings are written.
    double working = s.angle + angleBase;
    // The command loop's repeat flag is not reachable from here: a repeated command asks again.
    bool repeating = false;
    if ((flags & kHatchDialogStyle) || s.name[0] == '\0') repeating = false;
    HatchScaleKindReset();

    // 2: the name.
    char typed[kPatternLineChars + 1];
    if (!interactive || repeating) {
        std::strncpy(typed, s.name, sizeof typed - 1);
        typed[sizeof typed - 1] = '\0';
    } else {
        char prompt[256];
        if (s.name[0])
            std::snprintf(prompt, sizeof prompt,
                          "%s <%s>: ", Msg(kPatternNamePrompt, "Pattern (? or name/U,style)"), s.name);
        else
            std::snprintf(prompt, sizeof prompt,
                          "%s: ", Msg(kPatternNamePrompt, "Pattern (? or name/U,style)"));
        PromptShow(prompt, 0);
        const int got = InputReadLineStatus(kLineKindWord);
        if (got == -4) return 0;
        // An empty answer takes the stored name, and fails if there is none.
        if (got == -1) {
            if (!s.name[0]) return 0;
            std::strncpy(typed, s.name, sizeof typed - 1);
            typed[sizeof typed - 1] = '\0';
        } else {
            std::strncpy(typed, InputStateGet().line, sizeof typed - 1);
            typed[sizeof typed - 1] = '\0';
            InputStateGet().inputPending = 0;
        }
    }
    if (!typed[0]) return 0;
    // 3: the prefix, the listing.
    char* name = typed[0] == '_' ? typed + 1 : typed;
    if (std::strcmp(name, kPatternListRequest) == 0) {
        if (PatternFileList() < 0) Report(kPatternNoDefaultFile, "The pattern file was not found.");
        // A result of its own lets HatchCreate end quietly: nothing is generated and no failure is
        // reported, even if the file was missing.
        return 2;
    }
    // 4: "*", the stored name, the style suffix.
    int blockFlag = 1;
    // Cleared on each run, or a "*" typed for an earlier hatch would still count.
    g_explode = 0;
    if (name[0] == '*') {
        blockFlag = 0;
        g_explode = 1;
    }
    char stored[kPatternNameStored + 1];
    // The stored name keeps its "*" and style suffix, so accepting it as the default next time
    // repeats the same hatch.
    std::strncpy(stored, name, kPatternNameStored);
    stored[kPatternNameStored] = '\0';
    const int style = HatchPatternSuffixStyle(name);
    if (style < 0) {
        for (int item = kPatternBadStyle1; item <= kPatternBadStyle4; ++item) Report(item, "Invalid style.");
        NameClear();
        return 0;
    }
    char bare[kPatternNameStored + 1];
    BareName(name, bare);

    HatchPatternTable* t = nullptr;
    if (HatchPatternIsUserDefined(name)) {
        // 5: the user-defined pattern.
        if (interactive && !repeating) {
            if (ReadAngle(Msg(kPatternUserAnglePrompt, "Angle for the lines"), Normalise(working - angleBase),
                          &working) == kInputCancel)
                return 0;
            const int got = ReadScale(Msg(kPatternSpacingPrompt, "Spacing between the lines"), &spacing);
            if (got == kInputCancel) return 0;
        }
        if (HatchScaleKind() == 2) spacing *= HatchPaperScaleFactor();
        if (interactive && !repeating)
            doubleHatch = AskYesNo(Msg(kPatternDoubleQuestion, "Double hatch the area"), doubleHatch ? 1 : 0);
        t = HatchPatternTableAlloc(doubleHatch ? 2 : 1);
        if (!t) return 0;
        for (int i = 0; i < t->count; ++i) {
            // With double hatch the second family lies a quarter turn from the first.
            const double a = Normalise(working + i * kPatternQuarterTurn);
            HatchPatternLine& l = t->lines[i];
            l.angle = a;
            // The step between lines is the spacing at right angles to them: at angle 0 and
            // spacing 2 it is (0, 2), and for the second family about (-2, 0).
            l.offsetX = -std::sin(a) * spacing;
            l.offsetY = std::cos(a) * spacing;
        }
    } else {
        // 6: a pattern of the file.
        int found = PatternFileFind(kHatchPatternFileName, bare, 0);
        if (found == -1) {
            PatternFileClose();
            return 0;  // no default pattern file: no message of its own
        }
        if (found == 0) {
            char own[kPatternNameStored + 8];
            OwnFileName(bare, own, sizeof own);
            found = PatternFileFind(own, bare, 0);
        }
        if (found != 1) {
            PatternFileClose();
            ConsolePrint("%s\n", HatchPatternNotFoundText());
            NameClear();
            return 0;
        }
        std::vector<HatchPatternLine> families;
        const int fault = PatternFamiliesRead(PatternFileStream(), &families);
        PatternFileClose();
        if (fault != 0) {
            Report(fault, "The pattern file is damaged.");
            NameClear();
            return 0;
        }
        t = HatchPatternTableAlloc(static_cast<int>(families.size()));
        if (!t) return 0;
        for (std::size_t i = 0; i < families.size(); ++i) t->lines[i] = families[i];
        if (interactive && !repeating) {
            if (ReadScale(Msg(kPatternScalePrompt, "Scale for the pattern"), &scale) == kInputCancel) {
                HatchPatternTableFree();
                return 0;
            }
        }
        double factor = scale;
        if (HatchScaleKind() == 2) factor *= HatchPaperScaleFactor();
        if (scale != 1.0 || HatchScaleKind() == 2) TableScale(t, factor);
        if (interactive && !repeating) {
            if (ReadAngle(Msg(kPatternAnglePrompt, "Angle for the pattern"), Normalise(working - angleBase),
                          &working) == kInputCancel) {
                HatchPatternTableFree();
                return 0;
            }
        }
        TableTurn(t, working);
    }
    t->style = static_cast<std::int16_t>(style);
    t->blockFlag = static_cast<std::int16_t>(blockFlag);

    // 7: the objects.
    if (interactive && !(flags & kHatchDialogStyle) && !ObjectsRead()) {
        HatchPatternTableFree();
        return 0;
    }
    // 8: the origin is the snap base.
    if (CurrentViewport) {
        for (int i = 0; i < t->count; ++i) {
            t->lines[i].originX += CurrentViewport->snapBaseX;
            t->lines[i].originY += CurrentViewport->snapBaseY;
        }
    }
    // 9: the settings, recorded for undo first.
    if (HatchSettingsRegionEnsure()) {
        UndoRecordChange(0, &s.angle, 8, 1, "hatch angle");
        UndoRecordChange(0, &s.doubleHatch, 2, 1, "hatch double");
        UndoRecordChange(0, &s.scale, 8, 1, "hatch scale");
        UndoRecordChange(0, &s.spacing, 8, 1, "hatch spacing");
        UndoRecordChange(0, s.name, sizeof s.name, 1, "hatch name");
    }
    s.doubleHatch = static_cast<std::int16_t>(doubleHatch ? 1 : 0);
    s.scale = scale;
    s.spacing = spacing;
    s.angle = Normalise(working - angleBase);
    std::strncpy(s.name, stored, kPatternNameStored);
    s.name[kPatternNameStored] = '\0';
    return 1;
}

void HatchDrawnBoundariesRelease() {
    if (!g_drawn) return;
    if (!g_keepDrawn) {
        // The ids are gathered first, so the set is not being read while its members are erased.
        std::vector<ObjectId> ids;
        SelectionMember m;
        SelSetRewind(g_drawn);
        while (SelSetReadNext(g_drawn, &m) == 0) ids.push_back(m.entity);
        IgnoreResult(CurrentObjectRelease());  // the erase opens each object for write
        for (ObjectId id : ids) IgnoreResult(EntityEraseToggle(id));
    }
    SelSetDelete(g_drawn);
    g_drawn = nullptr;
}

// Returns the id of what was made, 0 after a listing or when nothing was made, and -1 on failure,
// which also sets the command error flag.
std::int64_t HatchCreate(int flags) {
    const int defined = HatchPatternDefine(flags);
    std::int64_t result = 0;
    if (defined == 1) {
        const ObjectId made = HatchGenerate(flags);
        result = made;
        // A null result alone is not an error here; it becomes one when a family could not be
        // swept over the boundary.
        if (made == kNullObjectId && HatchGenerateRefused()) {
            Report(kPatternFailed, "The hatch was not made.");
            CommandErrorFlag() = 1;
            result = -1;
        }
    } else if (defined == 0) {
        Report(kPatternFailed, "The hatch was not made.");
        CommandErrorFlag() = 1;
        result = -1;
    }
    // The clean-up runs for every outcome and must follow HatchGenerate, which needs both the
    // table and the drawn polylines.
    HatchPatternTableFree();
    HatchDrawnBoundariesRelease();
    return result;
}

// The result is the input result itself: 1 for the first keyword, going on, and 2 for the second,
// stopping, which also raises the command error flag. Other results pass through without a
// message, so the caller must handle them.
int StopQueryCommand() {
    InputRequest request{};
    request.flags = kInputKeywords | kInputCallerPrompt;
    request.keywords = MsgTextOr(kStopQueryGroup, kStopQueryKeywords, "Continue Stop");
    char prompt[256];
    std::snprintf(prompt, sizeof prompt,
                  "%s: ", MsgTextOr(kStopQueryGroup, kStopQueryPrompt, "Continue or stop"));
    request.prompt = prompt;
    const int got = InputGetOption(&request);
    if (got == 1) {
        ConsolePrint("%s\n", MsgTextOr(kStopQueryGroup, kStopQueryGoOn, "Going on."));
    } else if (got == 2) {
        ConsolePrint("%s\n", MsgTextOr(kStopQueryGroup, kStopQueryStopped, "Stopped."));
        CommandErrorFlag() = 1;
    }
    return got;
}

// Puts the module back to its starting state without undo records. Drawn polylines are not erased,
// only their set is deleted. The undo region stays registered, as g_settings keeps its address.
void HatchPatternReset() {
    HatchPatternTableFree();
    PatternFileClose();
    HatchSettingsReset();
    g_explode = 0;
    g_scaleKind = 0;
    g_keepDrawn = 0;
    if (g_drawn) SelSetDelete(g_drawn);
    g_drawn = nullptr;
}

}  // namespace drafter
