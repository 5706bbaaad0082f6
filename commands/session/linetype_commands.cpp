// The linetype commands and the linetype file.
#include "commands/session/linetype_commands.h"

#include <strings.h>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "commands/session/audit.h"
#include "commands/common/entity_prep.h"
#include "commands/view/settings_dialogs.h"
#include "commands/view/view_regen.h"
#include "database/core/fixed_names.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "database/tables/table_record_filing.h"
#include "database/tables/table_services.h"
#include "editing/current_entity.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/path.h"
#include "foundation/service_registry.h"
#include "foundation/text_match.h"
#include "geometry/view_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Empty means that no file was chosen. LinetypeFileName then answers with the default name, so
// readers go through it and not through this string.
std::string g_fileName;
// The default pattern of the listing: every name.
constexpr const char* kListAllPattern = "*";
// Every record below this index is listed in index order.
constexpr int kListSortFrom = 32767;
// The dependence and file texts of a record that depends on no other drawing.
constexpr const char* kListOwnDependence = "";
constexpr const char* kListOwnFile = "";
// The alignment of a definition's dashes the table stores ('A': the pattern starts and ends with a dash).
constexpr std::uint8_t kLinetypeAlignment = 'A';

// Several of these texts serve as print formats, so a message and its fallback must take the same
// arguments in the same order. The same holds for T211.
const char* T209(int item, const char* fallback) {
    return MsgTextOr(kLinetypeListGroup, item, fallback);
}
const char* T211(int item, const char* fallback) {
    return MsgTextOr(kLinetypeCommandGroup, item, fallback);
}

// The end index b is exclusive, so a text of blanks only ends with a equal to b and gives an empty
// string. The casts matter because isspace is undefined for negative char values.
std::string Trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Works byte by byte on its own copy. Names from the file and names typed by the user both pass
// through here, which is what lets them be compared exactly.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Returns the parser's failure value, so a caller can report and leave in one statement. A null
// error drops the text but still fails.
int Fail(std::string* error, int line, const char* what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return 0;
}

// A real of the pattern: the whole text must be the number.
bool ParseLength(const std::string& text, double* out) {
    const std::string t = Trim(text);
    // The 64-character limit keeps the copy below from being cut short in the 72-byte buffer,
    // which would turn a long text into a different number.
    if (t.empty() || t.size() > 64) return false;
    char buffer[72];
    std::snprintf(buffer, sizeof buffer, "%s", t.c_str());
    char* end = nullptr;
    const double v = std::strtod(buffer, &end);
    // The end pointer must have moved and must stand at the terminator, so "0.5x" is refused.
    // strtod also accepts "inf" and "nan" and gives infinity on overflow, hence the finite test.
    // Zero passes, since it is a dot.
    if (end == buffer || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 1.0e6) return false;
    *out = v;
    return true;
}

// May be null, so each user tests the result before touching the header values.
HeaderLegacyCopy* Copy() {
    return HeaderLegacyHooksGet().copy;
}

// The handle may be null or have a null table id. Code that walks or counts the table tests both
// first.
LegacyTableHandle* Linetypes() {
    return LegacyTableHandleOf(kLegacyTableLinetype);
}

// Stores a definition into the global linetype entry.
void DefinitionToEntry(const LinetypeDefinition& d, LegacyTableEntry* e) {
    *e = LegacyTableEntry{};
    std::snprintf(e->name, sizeof e->name, "%s", d.name.c_str());
    std::snprintf(e->description, sizeof e->description, "%s", d.description.c_str());
    e->alignment = kLinetypeAlignment;
    // The pattern must hold no more than kLinetypeDashMax lengths, because the loop below writes
    // one slot of each dash array per length without a check. LinetypeFileParse enforces this
    // limit.
    e->dashCount = static_cast<std::uint8_t>(d.pattern.size());
    double total = 0.0;
    for (std::size_t i = 0; i < d.pattern.size(); ++i) {
        e->dashLength[i] = d.pattern[i];
        e->dashStyleIndex[i] = 0;
        e->dashShape[i] = 0;
        e->dashOffsetX[i] = kLegacyDashDefaultOffsetX;
        e->dashOffsetY[i] = kLegacyDashDefaultOffsetY;
        e->dashScale[i] = kLegacyDashDefaultScale;
        e->dashRotation[i] = kLegacyDashDefaultRotation;
        e->dashFlags[i] = 0;
        // Gaps are stored negative but take up room along the line, so the absolute values are
        // summed: 0.5, -0.25 gives a pattern length of 0.75. A dot adds nothing.
        total += std::fabs(d.pattern[i]);
    }
    e->patternLength = total;
}

// Asks for a line of text (blanks belong to it) → -4 cancelled, -1 empty, 0 text in the line buffer.
int AskText(const char* prompt, const char* defaultText) {
    PromptShow(PromptTextFormat(prompt, defaultText), 0);
    IgnoreResult(LineRead(kLineKindText, 0));
    // Cancelling is tested before the buffer, so whatever text the buffer holds is not taken for
    // an answer. The text lies in the shared input state, so callers copy it out before anything
    // else is read.
    if (InputWasCancelled()) return -4;
    return InputStateGet().line[0] == '\0' ? -1 : 0;
}

}  // namespace

// ---- The file -------------------------------------------------------------------------------------------

int LinetypeFileParse(const char* text, std::size_t size, std::vector<LinetypeDefinition>* out,
                      std::string* error) {
    // Definitions are appended as they are met, so after a failure out may still hold those before
    // the bad line. Callers must use it only when the result is 1.
    out->clear();
    // Built with the explicit size so that an embedded NUL stays in the text and is refused below,
    // instead of silently ending the file there.
    std::string all(text ? text : "", text ? size : 0);
    std::size_t at = 0;
    int lineNumber = 0;
    // Points into out. A push_back may move the elements, so the pointer is taken anew right after
    // each one and must not be kept across it.
    LinetypeDefinition* current = nullptr;
    bool hasPattern = false;
    // Closes the definition being read: it must have had a pattern. With no definition open it
    // succeeds, so a text of comments only, or an empty one, parses to an empty list.
    auto finish = [&](int line) -> int {
        if (current && !hasPattern) return Fail(error, line, "a linetype without a pattern");
        return 1;
    };
    // The test is <= so that an empty text, or the empty rest after a final line break, still
    // makes one pass. The breaks on end >= all.size() finish the loop.
    while (at <= all.size()) {
        std::size_t end = all.find_first_of("\r\n", at);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(at, end - at);
        ++lineNumber;
        at = end + 1;
        // A CR followed by LF counts as one line end, which keeps the reported line numbers right.
        // A lone CR or a lone LF also ends a line.
        if (end < all.size() && all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n') ++at;
        if (line.find('\0') != std::string::npos) return Fail(error, lineNumber, "a NUL character");
        line = Trim(line);
        // Comment marks count only at the start of a line. Later in a line they belong to the
        // value, as in a description containing '#'.
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            if (end >= all.size()) break;
            continue;
        }
        if (line[0] == '[') {
            // A missing pattern shows only when the next name begins, so the error carries the
            // line of that next name, or the last line number for the final definition.
            if (!finish(lineNumber)) return 0;
            // A lone "[" fails here, because its last character is the opening bracket. Past this
            // test the line has at least two characters, so size() - 2 below cannot wrap around.
            // "[]" gives an empty name and is refused next.
            if (line.back() != ']') return Fail(error, lineNumber, "a name without its closing bracket");
            const std::string name = Upper(Trim(line.substr(1, line.size() - 2)));
            const bool blank = name.find_first_of(" \t") != std::string::npos;
            if (name.empty() || blank || name.size() > static_cast<std::size_t>(kLegacyNameMax) ||
                !NameIsValid(name.c_str(), 0))
                return Fail(error, lineNumber, "a name the table rules refuse");
            // Names are already in upper case here, so [dash] after [DASH] counts as a duplicate.
            for (const LinetypeDefinition& d : *out)
                if (d.name == name) return Fail(error, lineNumber, "a name defined twice");
            out->push_back({name, "", {}});
            current = &out->back();
            hasPattern = false;
        } else {
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos) return Fail(error, lineNumber, "a line that is no setting");
            if (!current) return Fail(error, lineNumber, "a setting outside a linetype");
            const std::string key = Upper(Trim(line.substr(0, eq)));
            const std::string value = Trim(line.substr(eq + 1));
            // The description is optional and stays empty when absent. When it is given twice, the
            // later one replaces the earlier, unlike the pattern.
            if (key == "DESCRIPTION") {
                if (value.size() > static_cast<std::size_t>(kLegacyDescriptionMax))
                    return Fail(error, lineNumber, "a description too long");
                current->description = value;
            } else if (key == "PATTERN") {
                if (hasPattern) return Fail(error, lineNumber, "a second pattern");
                std::stringstream items(value);
                std::string item;
                // An empty item between commas, as in "0.5,,-0.25", fails as no number. One
                // trailing comma yields no further item, so "0.5," is a pattern of one length. An
                // empty value yields no items at all and is caught after the loop.
                while (std::getline(items, item, ',')) {
                    double v = 0.0;
                    if (!ParseLength(item, &v)) return Fail(error, lineNumber, "a length that is no number");
                    // Tested before the push, so the twelfth length is accepted and the thirteenth
                    // is refused.
                    if (current->pattern.size() >= kLinetypeDashMax)
                        return Fail(error, lineNumber, "more than 12 lengths");
                    current->pattern.push_back(v);
                }
                if (current->pattern.empty()) return Fail(error, lineNumber, "an empty pattern");
                hasPattern = true;
            } else {
                return Fail(error, lineNumber, "an unknown setting");
            }
        }
        if (end >= all.size()) break;
    }
    return finish(lineNumber);
}

const char* LinetypeFileName() {
    // The pointer may lead into the stored name, so it is good only until the next
    // LinetypeFileNameSet.
    return g_fileName.empty() ? kLinetypeDefinitionFileName : g_fileName.c_str();
}

void LinetypeFileNameSet(const char* name) {
    g_fileName = name ? name : "";
}

int LinetypeFileRead(const char* file, std::vector<LinetypeDefinition>* out, std::string* error,
                     std::string* path) {
    // Null or empty means the currently chosen file, which is the default one only while no other
    // has been set.
    const char* name = file && *file ? file : LinetypeFileName();
    char found[kPathMax] = {};
    if (!SupportPathFileExists(name, kLinetypeFileExtension, found)) {
        if (error) *error = std::string(name) + ": not found";
        return 0;
    }
    if (path) *path = found;
    // Binary mode hands the line ends over unchanged. The parser deals with CR, LF and the pair
    // itself.
    std::ifstream in(found, std::ios::binary);
    if (!in) {
        if (error) *error = std::string(found) + ": cannot be read";
        return 0;
    }
    // A linetype file is small; a file beyond this size is refused rather than read.
    constexpr std::streamsize kMaxFileBytes = 4 * 1024 * 1024;
    std::string text;
    char buffer[4096];
    // The last read usually comes up short and sets the fail state, yet its bytes still count. The
    // gcount test takes them in, and the read after that gives 0 and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked after each block, so memory use passes the limit by at most one 4096-byte block.
        // A file of exactly 4194304 bytes is still accepted.
        if (static_cast<std::streamsize>(text.size()) > kMaxFileBytes) {
            if (error) *error = std::string(found) + ": too large";
            return 0;
        }
    }
    std::string parseError;
    if (!LinetypeFileParse(text.data(), text.size(), out, &parseError)) {
        if (error) *error = std::string(found) + ": " + parseError;
        return 0;
    }
    return 1;
}

// ---- Loading --------------------------------------------------------------------------------------------

int LinetypeLoad(const char* name, const char* file) {
    LegacyTableHandle* handle = Linetypes();
    // Without a usable table the load gives up before the file is opened.
    if (!name || !*name || !handle || handle->tableId == kNullObjectId) return -1;
    std::vector<LinetypeDefinition> definitions;
    std::string error;
    if (!LinetypeFileRead(file, &definitions, &error, nullptr)) {
        ConsolePrint("%s\n", error.c_str());
        return -1;
    }
    // The parser stores names in upper case, so the wanted name must be raised too before the
    // exact comparison.
    const std::string wanted = Upper(name);
    for (const LinetypeDefinition& d : definitions) {
        if (d.name != wanted) continue;
        LegacyTableEntry existing{};
        const int at = TableLookupByNameInTables(handle, d.name.c_str(), &existing);
        LegacyTableEntry* entry = LegacyLinetypeEntry();
        DefinitionToEntry(d, entry);
        if (at >= 0) return at;  // already in the table
        // The count is the index just past the last entry, so the new linetype is appended. An
        // index above kLinetypeIndexLast is refused before anything is stored.
        const int index = LegacyTableCount(handle);
        if (index >= kLinetypeIndexLast + 1) return -1;
        if (TableEntryStoreFourth(index) != 0) return -1;
        LegacyTableEntry probe{};
        // The index is looked up by name after the store, so the caller gets the place where the
        // table really holds the linetype, or a negative value if it cannot be found.
        return TableLookupByNameInTables(handle, d.name.c_str(), &probe);
    }
    return -1;
}

// ---- Listing --------------------------------------------------------------------------------------------

void LinetypeList(int kind, int loaded) {
    (void)kind;  // every answer is read as a text line
    const int got = AskText(T209(41, "Linetypes to list"), kListAllPattern);
    if (got == -4) return;
    // An empty answer lists everything, and so does an answer of blanks only, which becomes empty
    // after the trim. Only cancelling leaves without a listing.
    std::string pattern = got == 0 ? std::string(InputStateGet().line) : std::string(kListAllPattern);
    pattern = Upper(Trim(pattern));
    if (pattern.empty()) pattern = kListAllPattern;
    ConsolePrint("%s\n",
                 loaded ? T209(42, "Linetypes loaded in the drawing") : T209(43, "Linetypes defined"));
    ConsolePrint("%s\n", T209(44, "Name             Description                       Dependence  File"));
    ConsolePagingReset(kLinetypeListPageLines);
    LegacyTableHandle* handle = Linetypes();
    int matched = 0;
    if (handle && handle->tableId != kNullObjectId) {
        LegacyTableEntry entry{};
        // Set for the first call only: it starts the walk over the table, and the later calls
        // continue it. A negative index marks the end.
        int restart = 1;
        for (;;) {
            const int index = TableListMatching(handle, &entry, kListSortFrom, 0, restart);
            restart = 0;
            if (index < 0) break;
            if (!WildcardMatchList(entry.name, pattern.c_str())) continue;
            // Tested before the count goes up, so the blank line comes at 0, 5 and 10 matches,
            // that is before the 1st, 6th and 11th printed entry.
            if (matched % kLinetypeListBlankEvery == 0) ConsolePrint("\n");
            ++matched;
            const bool dependent = (entry.flags & 0x10) != 0;
            const char* dependence = dependent ? T209(46, "dependent") : kListOwnDependence;
            const char* fileText = dependent ? T209(45, "(not resolved)") : kListOwnFile;
            // A resolved dependent linetype names the drawing of the external reference it comes from.
            char* external = dependent && (entry.flags & 0x20) && entry.dependencyIndex >= 0
                                 ? BlockExternalName(entry.dependencyIndex)
                                 : nullptr;
            // The external name replaces the "not resolved" text only when it is present and not
            // empty. fileText then points into it, so it may be freed only after the line is
            // printed.
            if (external && *external) fileText = external;
            ConsolePrint(T209(48, "%-16s %-33s %-11s %s\n"), entry.name, entry.description, dependence,
                         fileText);
            MemFree(external);
            // Leaves by break and not by return, so that the paging is still switched off below.
            if (CheckUserBreak()) break;
        }
    }
    ConsolePagingOff();
    if (matched == 0) ConsolePrint("%s", T209(47, "No linetype matches.\n"));
}

// ---- Scale ----------------------------------------------------------------------------------------------

int LinetypeScaleCommand() {
    HeaderLegacyCopy* copy = Copy();
    if (!copy) return 0;
    // Points straight into the header copy, because the undo record below needs the address of the
    // value itself and not of a local.
    double* scale = &copy->reals[kHeaderPosLinetypeScale];
    char current[64];
    std::snprintf(current, sizeof current, "%g", *scale);
    InputRequest r{};
    r.flags = kLinetypeScaleInputFlags | kInputCallerPrompt;
    r.prompt = PromptTextFormat(T211(1, "New linetype scale"), current);
    double value = 0.0;
    const int got = InputGetReal(&r, &value);
    if (got != kInputOk) return 0;
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with zero and negative values.
    if (!(value > 0.0) || !std::isfinite(value)) {
        ConsolePrint("%s", T211(4, "The linetype scale must be above 0.\n"));
        return 0;
    }
    if (value == *scale) return 0;
    std::uint16_t region = 0, offset = 0;
    // The undo log addresses a value by region and offset. When the address cannot be encoded yet,
    // the whole array of reals is registered, so that the record that follows can refer to it. The
    // encoded numbers are not used here.
    if (!UndoAddressEncode(scale, kLinetypeScaleUndoBytes, &region, &offset))
        UndoRegionRegister(copy->reals, sizeof copy->reals);
    // Must come before the assignment, since the record has to hold the old value.
    UndoRecordChange(kLinetypeScaleUndoFlags, scale, kLinetypeScaleUndoBytes, 1, "LinetypeScaleCommand");
    *scale = value;
    RegenIfAllowed();
    return 1;
}

// ---- Options --------------------------------------------------------------------------------------------

namespace {

// Option 2: asks for names (comma-separated, wildcards allowed) and loads each from the current file.
int OptionLoad() {
    const int got = AskText(T209(49, "Linetype to load"), nullptr);
    if (got != 0) return 0;
    const std::string pattern = Upper(Trim(InputStateGet().line));
    std::vector<LinetypeDefinition> definitions;
    std::string error;
    if (!LinetypeFileRead(LinetypeFileName(), &definitions, &error, nullptr)) {
        ConsolePrint("%s\n", error.c_str());
        return 0;
    }
    int loaded = 0, matched = 0;
    for (const LinetypeDefinition& d : definitions) {
        if (!WildcardMatchList(d.name.c_str(), pattern.c_str())) continue;
        ++matched;
        LegacyTableEntry probe{};
        // LinetypeLoad returns an index both for a new linetype and for one already present. This
        // lookup tells the two apart, so that only new ones are announced and counted.
        if (TableLookupByNameInTables(Linetypes(), d.name.c_str(), &probe) >= 0) {
            ConsolePrint(T209(53, "Linetype %s is already loaded.\n"), d.name.c_str());
            continue;
        }
        // Each call reads and parses the file again. The definitions held here serve only to match
        // the names.
        if (LinetypeLoad(d.name.c_str(), LinetypeFileName()) >= 0) {
            ConsolePrint(T209(50, "Linetype %s loaded.\n"), d.name.c_str());
            ++loaded;
        }
    }
    // Tests matched and not loaded, so a pattern that meets only linetypes already in the table
    // does not also report them as absent from the file.
    if (matched == 0)
        ConsolePrint(T209(51, "Linetype %s is not in %s.\n"), pattern.c_str(), LinetypeFileName());
    return loaded;
}

// Option 3: the current linetype by name.
int OptionSet() {
    const int got = AskText(T209(54, "Linetype to use as current"), nullptr);
    if (got != 0) return 0;
    const std::string name = Upper(Trim(InputStateGet().line));
    LegacyTableEntry entry{};
    const int index = TableLookupByNameInTables(Linetypes(), name.c_str(), &entry);
    HeaderLegacyCopy* copy = Copy();
    if (index < 0 || !copy) {
        ConsolePrint(T209(55, "Linetype %s is not loaded.\n"), name.c_str());
        return 0;
    }
    copy->values[kHeaderPosCurrentIds + 2] = index;
    return 0;
}

}  // namespace

int LinetypeFileDialog() {
    const int got = AskText(T209(52, "Linetype file"), LinetypeFileName());
    if (got == -4) return 0;
    // An empty answer accepts the name shown in the prompt, without reading that file.
    if (got == -1) return 1;
    const std::string name = Trim(InputStateGet().line);
    std::vector<LinetypeDefinition> definitions;
    std::string error;
    // The file is read and parsed in full only as a test, and the definitions are dropped. A name
    // is therefore kept only if its file could be parsed at that moment.
    if (!LinetypeFileRead(name.c_str(), &definitions, &error, nullptr)) {
        ConsolePrint("%s\n", error.c_str());
        // A refused file brings back the default name, even if another file had been chosen
        // before.
        LinetypeFileNameSet(nullptr);
        return 0;
    }
    LinetypeFileNameSet(name.c_str());
    return 1;
}

int LinetypeCommand() {
    int changed = 0;
    for (;;) {
        InputRequest r{};
        r.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
        // The cases below go by position in this list: List 1, Load 2, Set 3, File 4. A message
        // that replaces the text must keep this order.
        r.keywords = T211(3, "List Load Set File");
        r.prompt = PromptTextFormat(T211(2, "Linetype option [List/Load/Set/File]"), nullptr);
        const int option = InputGetOption(&r);
        if (option == kInputCancel || option == kInputEmpty || option <= 0) break;
        switch (option) {
            case 1:
                LinetypeList(kLineKindText, 1);
                break;
            case 2:
                // Once set, the mark stays set, so a later load that adds nothing does not cancel
                // the regeneration due for an earlier one.
                changed |= OptionLoad() > 0 ? 1 : 0;
                break;
            case 3:
                OptionSet();
                break;
            case 4:
                LinetypeFileDialog();
                break;
            default:
                break;
        }
    }
    // Done once after the loop, however many linetypes were loaded in between.
    if (changed) RegenIfAllowed();
    return 0;
}

namespace {
int LoadFromFileHook(const char* name, const char* file) {
    return LinetypeLoad(name, file);
}
}  // namespace

// ---- The settings dialogs' view of the linetypes and text styles -----------------------------------

namespace {

// The names of a table's live entries, by index (an erased entry keeps its place with an empty name, so
// that a chosen position is the table index).
std::vector<std::string> TableNames(int table) {
    std::vector<std::string> names;
    LegacyTableHandle* handle = LegacyTableHandleOf(table);
    if (!handle || handle->tableId == kNullObjectId) return names;
    const int count = LegacyTableCount(handle);
    for (int i = 0; i < count; ++i) {
        LegacyTableEntry entry{};
        const bool live = LegacyTableFetch(handle, i, &entry) == 0 && !(entry.flags & 0x80);
        names.emplace_back(live ? entry.name : "");
    }
    return names;
}

int LinetypeCount() {
    LegacyTableHandle* handle = Linetypes();
    return handle && handle->tableId != kNullObjectId ? LegacyTableCount(handle) : 0;
}

// The dialog lists the table's linetypes by index, then the two that follow the block and the layer.
std::vector<std::string> LinetypeNames() {
    // The order here must agree with LinetypePosition and LinetypeIndexAt. With 3 table entries
    // the positions are 0 to 2 for the table, 3 for by-block and 4 for by-layer.
    std::vector<std::string> names = TableNames(kLegacyTableLinetype);
    names.emplace_back(kLinetypeByBlockName);
    names.emplace_back(kLinetypeByLayerName);
    return names;
}

std::vector<std::string> TextStyleNames() {
    return TableNames(kLegacyTableTextStyle);
}

// The list position of a linetype index, and back.
int LinetypePosition(int index) {
    if (index == kLinetypeIndexByBlock) return LinetypeCount();
    if (index == kLinetypeIndexByLayer) return LinetypeCount() + 1;
    return index;
}
int LinetypeIndexAt(int position) {
    // The count is read anew on each call, so a position holds only while the table keeps its
    // size. With 3 entries, position 3 means by-block; after one more is loaded, it means the new
    // linetype.
    const int count = LinetypeCount();
    if (position == count) return kLinetypeIndexByBlock;
    if (position == count + 1) return kLinetypeIndexByLayer;
    // Returns -1 for a position outside the list, which LinetypeCurrentSet takes as a sign to
    // change nothing.
    return position >= 0 && position < count ? position : -1;
}

int LinetypeCurrent() {
    HeaderLegacyCopy* copy = Copy();
    // Without a header copy the dialog shows by-layer as the current linetype.
    return LinetypePosition(copy ? copy->values[kHeaderPosCurrentIds + 2] : kLinetypeIndexByLayer);
}

// Records the old current linetype for undo, then sets the one at a list position.
void LinetypeCurrentSet(int position) {
    HeaderLegacyCopy* copy = Copy();
    const int index = LinetypeIndexAt(position);
    if (!copy || index < 0) return;
    std::int32_t* value = &copy->values[kHeaderPosCurrentIds + 2];
    // Choosing the linetype that is already current leaves no undo record.
    if (*value == index) return;
    std::uint16_t region = 0, offset = 0;
    // Same scheme as for the scale, but this value lives in the integer array, so that array is
    // the one registered.
    if (!UndoAddressEncode(value, sizeof *value, &region, &offset))
        UndoRegionRegister(copy->values, sizeof copy->values);
    UndoRecordChange(0, value, sizeof *value, 1, "LinetypeCurrentSet");
    *value = index;
}

double LinetypeScaleValue() {
    HeaderLegacyCopy* copy = Copy();
    return copy ? copy->reals[kHeaderPosLinetypeScale] : 1.0;
}

// Records the old scale for undo (as the scale command does), then sets the new one.
void LinetypeScaleSet(double value) {
    HeaderLegacyCopy* copy = Copy();
    // An unusable value is ignored without a message, and the old scale stays.
    if (!copy || !(value > 0.0) || !std::isfinite(value)) return;
    double* scale = &copy->reals[kHeaderPosLinetypeScale];
    if (*scale == value) return;
    std::uint16_t region = 0, offset = 0;
    if (!UndoAddressEncode(scale, kLinetypeScaleUndoBytes, &region, &offset))
        UndoRegionRegister(copy->reals, sizeof copy->reals);
    UndoRecordChange(kLinetypeScaleUndoFlags, scale, kLinetypeScaleUndoBytes, 1, "LinetypeScaleSet");
    *scale = value;
}

// 3 when the name is not loaded, 2 when its pattern has more dashes than the display draws, else 0.
int LinetypeNameCheck(const char* name) {
    LegacyTableEntry entry{};
    // A null name is answered as not loaded. The lookup also fills entry, whose dash count the
    // next line needs.
    if (!name || TableLookupByNameInTables(Linetypes(), name, &entry) < 0) return kLinetypeCheckNotLoaded;
    return entry.dashCount > kLinetypeDashMax ? kLinetypeCheckTooManyDashes : 0;
}

}  // namespace

void LinetypeCommandsInstall() {
    // The present hooks are fetched, changed in one field and put back, so that hooks installed by
    // others survive.
    TableServiceHooks hooks = TableServicesGetHooks();
    hooks.linetypeLoadFromFile = &LoadFromFileHook;
    TableServicesSetHooks(hooks);
    // Starts from a fresh structure and not from the installed one, so a service not assigned
    // below is handed over with its default value.
    SettingsDialogServices dialogs{};
    dialogs.linetypeNames = &LinetypeNames;
    dialogs.linetypeCurrent = &LinetypeCurrent;
    dialogs.linetypeSet = &LinetypeCurrentSet;
    dialogs.linetypeScale = &LinetypeScaleValue;
    dialogs.linetypeScaleSet = &LinetypeScaleSet;
    dialogs.linetypeCheck = &LinetypeNameCheck;
    dialogs.textStyleNames = &TextStyleNames;
    SettingsDialogServicesSet(dialogs);
}

}  // namespace drafter
