// The drawing audit: driver, report, header values, tables and blocks.
#include "commands/session/audit.h"

#include <strings.h>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <set>

#include "commands/session/audit_checks.h"
#include "commands/session/audit_entities.h"
#include "database/core/api_object.h"
#include "database/core/fixed_names.h"
#include "database/core/object_open.h"
#include "database/filing/filer.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "database/tables/symbol_table.h"
#include "database/tables/table_record_filing.h"
#include "display/later_parts.h"
#include "commands/view/viewport_settings.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "entities/ext_data_audit.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/service_registry.h"
#include "foundation/stream.h"
#include "geometry/view_services.h"
#include "input/line_input.h"

namespace drafter {

namespace {

// The run in progress. AuditRun and AuditTableEntry point it at a state on their own stack and put
// the previous pointer back before they return, so a single-entry audit inside a full run hands
// the outer run back unharmed. The service callbacks below reach the run through it.
AuditRunState* g_state = nullptr;
// kAuditReportFollowSetting leaves the choice to the hook; another value decides by itself, zero
// for no report and nonzero for one. Callers change it through the reference that
// AuditReportSetting returns.
int g_reportSetting = kAuditReportFollowSetting;
AuditReportSettingHook g_reportSettingHook = nullptr;
// Above zero while a recovered drawing is audited: the viewports are then neither prepared before
// the run nor regenerated after it.
int g_recoveryWord = 0;
int g_breakCounter = 0;
std::string g_drawingPath;
// The two heading lines of the section in progress, shown before the section's first problem line.
const char* g_heading[2] = {nullptr, nullptr};
// Starts at 1 so that a problem line printed before the first AuditSectionHeader brings no empty
// heading with it.
int g_headingShown = 1;

const char* Text(int group, int item, const char* fallback) {
    return MsgTextOr(group, item, fallback);
}

// The result is cut at 1023 characters, the buffer less its terminator; longer lines lose their
// end, including a final line feed.
std::string Format(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

int Fixing(const AuditRunState* state) {
    return (state->flags & kAuditFlagFix) != 0;
}

// The report file's page break.
constexpr const char* kReportPageBreak = "\f";
// The names given to a bad name and to the earlier of two entries of one name: a pattern and a number.
constexpr const char* kBadNamePattern = "AUDIT_NAME_%d";
// The base is cut at 200 characters before the number is added. For example, base WALL with number
// 3 gives WALL_3.
constexpr const char* kDuplicateNamePattern = "%.200s_%d";
// The text the self-reference repair writes: its height and width factor.
constexpr double kSelfReferenceTextHeight = 1.0;
constexpr double kSelfReferenceTextWidth = 1.0;

// Called from AuditErrorLine alone: messages that go straight to AuditReportLine, such as those of
// the blocks step, do not bring the heading out. The flag is set first, so the heading appears
// once per AuditSectionHeader call.
void ShowHeading(AuditRunState* state) {
    if (g_headingShown) return;
    g_headingShown = 1;
    for (const char* line : g_heading) {
        if (!line) continue;
        AuditReportLine(state, Format("%s\n", line).c_str(), 0);
    }
}

// Without the header's legacy copy the answer is 0, and the viewport work that depends on it is
// left out.
int LayoutIsModel() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy && copy->values[kHeaderPosLayoutMode] != 0;
}

// The names this run gave, per table: a name given is never given again, whatever the table's look-up
// finds before the renamed entry is stored.
std::set<std::string> g_namesGiven[kLegacyTableCount + 1];

// A new name from the pattern that no entry of the table bears.
void NameUnused(int table, const char* pattern, const char* base, char* out, std::size_t size) {
    LegacyTableHandle* handle = LegacyTableHandleOf(table);
    // Numbers are tried upwards from 1 and the first free name is left in out. The name is noted
    // in g_namesGiven at once, before the caller stores anything.
    for (int n = 1; n < 100000; ++n) {
        if (base)
            std::snprintf(out, size, pattern, base, n);
        else
            std::snprintf(out, size, pattern, n);
        // An audit without fix prints the proposed name but stores nothing, so the table would go
        // on calling it free. This set is what keeps two bad entries from being offered the same
        // name within one run.
        if (g_namesGiven[table].count(out)) continue;
        LegacyTableEntry probe{};
        // A free name needs both a failed look-up and a probe without the 0x80 flag; a probe that
        // comes back with the flag rules the name out too.
        if (TableLookupByNameInTables(handle, out, &probe) < 0 && !(probe.flags & 0x80)) {
            g_namesGiven[table].insert(out);
            return;
        }
    }
}

// Whether a later live entry of the table bears the name.
int LaterDuplicate(int table, int index, int count, const char* name) {
    LegacyTableHandle* handle = LegacyTableHandleOf(table);
    // Looking only forward makes the last bearer of a name the one that keeps it. If entries 2, 5
    // and 7 share a name, 2 and 5 each find a later one and are renamed, while 7 finds none.
    // Letter case is ignored in the comparison.
    for (int j = index + 1; j < count; ++j) {
        LegacyTableEntry other{};
        if (LegacyTableFetch(handle, j, &other) != 0) continue;
        if (other.flags & 0x80) continue;
        if (strcasecmp(other.name, name) == 0) return 1;
    }
    return 0;
}

}  // namespace

AuditRunState* AuditCurrentState() {
    return g_state;
}

int& AuditReportSetting() {
    return g_reportSetting;
}

// The previous hook is returned so that a caller can put it back afterwards.
AuditReportSettingHook AuditReportSettingHookSet(AuditReportSettingHook hook) {
    const AuditReportSettingHook previous = g_reportSettingHook;
    g_reportSettingHook = hook;
    return previous;
}

// With the setting on follow and no hook installed, no report is wanted.
int AuditReportWanted() {
    if (g_reportSetting != kAuditReportFollowSetting) return g_reportSetting != 0 ? 1 : 0;
    return g_reportSettingHook && g_reportSettingHook() != 0 ? 1 : 0;
}

void AuditDrawingPathSet(const char* path) {
    g_drawingPath = path ? path : "";
}

std::string AuditReportPath(const char* drawingPath) {
    std::string path = drawingPath ? drawingPath : "";
    // A dot counts as the start of an extension only after the last slash. "plans/house.dwg"
    // becomes "plans/house" plus the report extension, while in "v1.2/house" the dot belongs to
    // the directory and nothing is cut.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path + kAuditReportExtension;
}

int& AuditRecoveryWord() {
    return g_recoveryWord;
}

// ---- Report
// -------------------------------------------------------------------------------------------------

void AuditReportLine(AuditRunState* state, const char* text, int echo) {
    if (!text) return;
    int feeds = 0;
    for (const char* c = text; *c; ++c)
        if (*c == '\n') ++feeds;
    state->reportLines += feeds + 1;
    // The count already includes the new text here, so the page break goes in front of the text
    // that would overrun the page, and the new page starts with that text's own count. Without a
    // report file no breaks are made.
    if (state->report && state->reportLines > kAuditReportPageLines) {
        StreamWrite(kReportPageBreak, 1, std::strlen(kReportPageBreak), state->report);
        ++state->reportPages;
        state->reportLines = feeds + 1;
    }
    // Quiet holds back both the message output and the report file. An echoed line still reaches
    // the console below, whatever the flag says.
    if (!(state->flags & kAuditFlagQuiet)) {
        // An echoed line is printed once, through ConsolePrint.
        if (!echo) MessagePrint(text);
        if (state->report) StreamWrite(text, 1, std::strlen(text), state->report);
    }
    // The text goes through "%s" because it may hold names from the drawing, and a percent sign in
    // one would otherwise be read as a format.
    if (echo) ConsolePrint("%s", text);
}

void AuditErrorLine(AuditRunState* state, const char* label, const char* value, const char* expected,
                    const char* fixText) {
    // The heading has to come out before the row, since its second line names the columns that the
    // row fills.
    ShowHeading(state);
    constexpr std::size_t kLabelColumn = 10;
    std::string shortLabel = label ? label : "";
    // A label over ten characters gets a line of its own and "  ..." takes its place in the row,
    // which keeps the columns aligned. "Record name" (11) is moved out this way; "Name" stays in
    // the row.
    if (shortLabel.size() > kLabelColumn) {
        AuditReportLine(state, Format("%s\n", shortLabel.c_str()).c_str(), 0);
        shortLabel = "  ...";
    }
    // The word follows the run's mode, not an outcome: the table checks print their line before
    // they change the entry. When the store is refused later, AuditTable says so in a separate
    // line and takes the count back.
    const char* repair = fixText ? fixText : (Fixing(state) ? "fixed" : "not fixed");
    AuditReportLine(state,
                    Format("%-13s %-14s %-14s %s\n", shortLabel.c_str(), value ? value : "",
                           expected ? expected : "", repair)
                        .c_str(),
                    0);
}

// The format may take one int, the count. Progress goes to the message output only; it enters
// neither the report file nor its page count.
void AuditProgress(AuditRunState* state, const char* format, int count) {
    if (state->flags & kAuditFlagQuiet) return;
    MessagePrint(Format(format, count).c_str());
}

// Nothing is printed here: the heading is armed and ShowHeading brings it out with the first
// problem row, so a section without such rows leaves no heading. An unknown kind returns early and
// leaves the earlier heading in force.
void AuditSectionHeader(int kind) {
    int item = 0;
    switch (kind) {
        case 0:
            item = 6;
            break;
        case 1:
            item = 7;
            break;
        case 2:
            item = 8;
            break;
        case 3:
        case 5:
            item = 9;
            break;
        case 4:
            item = 10;
            break;
        default:
            return;
    }
    static const char* const kFallback[] = {"Auditing header values", "Auditing tables", "Auditing entities",
                                            "Auditing blocks", "Auditing viewports"};
    // The items 6 to 10 run parallel to the fallback array, so item 9 picks index 3, "Auditing
    // blocks". Only the pointers are kept, so the texts must stay valid for as long as the section
    // may still show its heading.
    g_heading[0] = Text(kAuditGroupReport, item, kFallback[item - 6]);
    g_heading[1] = Text(kAuditGroupReport, 11, "Name          Value          Expected       Repair");
    g_headingShown = 0;
}

int AuditBreakPoll() {
    // Only one poll in ten asks for a break: calls 1 to 9 return 0 and the tenth looks. The
    // counter is shared by the audit's loops and carries over from one section to the next, so a
    // short table does not start it afresh.
    if (++g_breakCounter % 10 != 0) return 0;
    return CheckUserBreak() ? 1 : 0;
}

const char* AuditTableKindName(int kind) {
    if (kind < 1 || kind > kLegacyTableCount)
        FatalReport(Text(kAuditGroupKinds, 15, "Table kind %d has no name.\n"), kind);
    static const char* const kNames[] = {"block",
                                         "layer",
                                         "text style",
                                         "text font",
                                         "linetype",
                                         "view",
                                         "coordinate system",
                                         "viewport",
                                         "application",
                                         "dimension style",
                                         "viewport entity"};
    // Kinds count from 1, so kind 5 reads message item 8 with the fallback kNames[4], "linetype".
    // The array order has to follow the kind numbers, and a new kind needs a name here as well as
    // a message item.
    return Text(kAuditGroupKinds, 3 + kind, kNames[kind - 1]);
}

// ---- Tables
// -------------------------------------------------------------------------------------------------

namespace {

// The six fixed checks of the continuous linetype: its name exactly, no dependence, the default
// alignment, no dashes, no pattern length, and the default description. While the current code page is
// the one whose drawings carry the description in its own wording, a description that differs from the
// built-in text is held against the message file's text instead (the held text, message (41, 16)).
int AuditKindFiveChecks(AuditRunState* state, LegacyTableEntry* entry) {
    int failed = 0;
    // One failed check is counted, printed and, in fix mode, repaired, in that order. The value
    // reaches the lambda as a string of its own, made before the fix runs, so the line shows the
    // old value even though the fix overwrites the entry.
    const auto check = [&](bool bad, const char* label, const std::string& value, const char* expected,
                           const std::function<void()>& fix) {
        if (!bad) return;
        ++state->errorsFound;
        AuditErrorLine(state, label, value.c_str(), expected, nullptr);
        if (Fixing(state)) {
            fix();
            ++state->errorsFixed;
        }
        failed = 1;
    };
    // AuditTable picks the entry by a comparison that ignores letter case, so this exact one fails
    // just for a name in other capitals, and the fix restores the standard spelling.
    check(std::strcmp(entry->name, kLinetypeContinuousName) != 0, "Name", entry->name, kLinetypeContinuousName,
          [&] { std::snprintf(entry->name, sizeof entry->name, "%s", kLinetypeContinuousName); });
    check((entry->flags & 0x10) != 0, "Dependent", "yes", "no",
          [&] { entry->flags = static_cast<std::uint8_t>(entry->flags & ~0x10); });
    check(entry->alignment != kLinetypeAlignmentDefault, "Alignment", Format("%d", entry->alignment), "A",
          [&] { entry->alignment = kLinetypeAlignmentDefault; });
    check(entry->dashCount != 0, "Dashes", Format("%d dashes", entry->dashCount), "no dashes",
          [&] { entry->dashCount = 0; });
    // A record never given a length holds the model's unset real: no length either.
    check(entry->patternLength != 0.0 && entry->patternLength != kModelUnsetReal, "Length", Format("%g", entry->patternLength), "0",
          [&] { entry->patternLength = 0.0; });
    const char* expected = kAuditContinuousDescription;
    // Under this code page two wordings pass, the built-in one and the message file's. A
    // description that is neither is replaced by the message file's text, because expected serves
    // both the comparison and the fix.
    if (FilerCurrentCodePage() == kAuditHeldTextCodePage && std::strcmp(entry->description, expected) != 0)
        expected = Text(kAuditGroupKinds, kAuditHeldTextItem, kAuditContinuousDescription);
    check(std::strcmp(entry->description, expected) != 0, "Description", entry->description, expected,
          [&] { std::snprintf(entry->description, sizeof entry->description, "%s", expected); });
    return failed;
}

// The five fixed checks of a viewport-number record (kind 11), whose name carries its fields
// ("<n>F<flags>N<next>C<current>"): the name has that form with the record's own number; only the active
// and erased flag bits are set; the chain link is 0 or another record of the table; an erased record is
// neither active nor linked; the current-viewport setting is 0 outside record 1 and a record of the table in
// it. A name of another form is rewritten from the table's active bit, unlinked.
int AuditKindElevenChecks(AuditRunState* state, LegacyTableEntry* entry, int index, int count) {
    // failed tells the caller that a check did not pass; changed is set by a repair and makes the
    // name be written anew at the end, since the name is where the fields are kept.
    int failed = 0, changed = 0;
    const auto check = [&](bool bad, const char* label, const std::string& value, const std::string& expected,
                           const std::function<void()>& fix) {
        if (!bad) return;
        ++state->errorsFound;
        AuditErrorLine(state, label, value.c_str(), expected.c_str(), nullptr);
        if (Fixing(state)) {
            fix();
            ++state->errorsFixed;
            changed = 1;
        }
        failed = 1;
    };
    int number = 0, flags = 0, next = 0, current = 0;
    // The number in the name must equal the record's place in the table. "3F1N4C0" has the right
    // form for record 3, giving flags 1, link 4 and current 0; the same name in record 5 fails
    // because its number is 3.
    const bool form = ViewportRecordNameParse(entry->name, &number, &flags, &next, &current) && number == index;
    // The fix does not touch the name yet. It fills the four values with defaults so that the
    // later checks have something sound to work on, and the name is composed from them at the end.
    check(!form, "Record name", entry->name, Format("%dF<flags>N<next>C<current>", index), [&] {
        number = index;
        flags = entry->flags & kVpRecordActive;
        next = current = 0;
    });
    // Without a repair the values parsed from a malformed name mean nothing, so the remaining
    // checks would only add false problems to the one already reported.
    if (!form && !Fixing(state)) return failed;
    constexpr int kKnown = kVpRecordActive | kVpRecordErased;
    check((flags & ~kKnown) != 0, "Record flags", Format("%d", flags), Format("bits %d", kKnown),
          [&] { flags &= kKnown; });
    // With 6 records, record 3 may link to 1, 2, 4 or 5, or hold 0 for no link; 3 itself and 6 are
    // refused. Refusing its own number keeps a record from forming a chain of one that does not
    // end.
    const bool linkInside = next == 0 || (next >= 1 && next < count && next != index);
    check(!linkInside, "Record link", Format("%d", next), Format("0 or a record below %d but %d", count, index),
          [&] { next = 0; });
    // Runs after the flag and link repairs, so in fix mode a link just reset to 0 is not reported
    // a second time here. The active bit is looked up in the name's flags and in the entry's own,
    // since either could contradict the erased state.
    const bool erasedLive =
        (flags & kVpRecordErased) && ((flags & kVpRecordActive) || (entry->flags & kVpRecordActive) || next != 0);
    check(erasedLive, "Erased record", "active or linked", "neither", [&] {
        flags = kVpRecordErased;
        entry->flags = static_cast<std::uint8_t>(entry->flags & ~kVpRecordActive);
        entry->viewportEntityValue = 0;
        next = 0;
    });
    const bool currentInside = current == 0 || (index == 1 && current >= 1 && current < count);
    check(!currentInside, "Current viewport", Format("%d", current),
          index == 1 ? Format("0 or a record below %d", count) : std::string("0"), [&] { current = 0; });
    // The name is composed once, after all the checks, so that it carries the final four values
    // whichever of them were repaired.
    if (changed)
        std::snprintf(entry->name, sizeof entry->name, kViewportRecordNameFormat, number, flags, next, current);
    return failed;
}

}  // namespace

// Audits one table, or with single set just the entry at first. For a whole table 1 means that the
// audit must end, by a break or the stop flag; for a single entry the answer is about the repair.
// An entry is fetched as a copy, so no repair reaches the drawing until LegacyTableStore.
int AuditTable(AuditRunState* state, int table, int first, int single) {
    if (table < 1 || table > kLegacyTableCount)
        FatalReport(Text(kAuditGroupKinds, 1, "Table kind %d cannot be read for the audit.\n"), table);
    LegacyTableHandle* handle = LegacyTableHandleOf(table);
    // A drawing without this table has nothing to audit, and that is no problem in itself.
    if (!handle || handle->tableId == kNullObjectId) return 0;
    const int count = LegacyTableCount(handle);
    std::snprintf(state->section, sizeof state->section, "%s", AuditTableKindName(table));
    state->sectionKind = table;
    AuditSectionHeader(1);
    int renamed = 0, repaired = 0;
    for (int i = single ? first : 0; i < (single ? first + 1 : count); ++i) {
        if (AuditBreakPoll()) {
            state->flags |= kAuditFlagBreak;
            return 1;
        }
        // Kept so that a refused store can take back the repairs counted for this entry alone.
        // With 4 fixed before and 2 repairs in the entry, the count goes from 6 back to 4.
        const int fixedBefore = state->errorsFixed;
        LegacyTableEntry entry{};
        if (LegacyTableFetch(handle, i, &entry) != 0) continue;
        if (entry.flags & 0x80) continue;
        int changed = 0, failed = 0;
        // Some entries are outside the name rules. A viewport entity's name is made of its fields,
        // several viewport records may share kViewportActiveName, and entries with the dependent
        // flag 0x10 are left out as well. The rest must have a valid name that no later entry
        // repeats.
        const bool named = table != kLegacyTableBlock && table != kLegacyTableTextStyle &&
                           table != kLegacyTableViewport && table != kLegacyTableViewportEntity &&
                           std::strcmp(entry.name, kViewportActiveName) != 0 && !(entry.flags & 0x10);
        if (named && !NameIsValid(entry.name, 0)) {
            ++state->errorsFound;
            char fresh[kLegacyNameMax + 1];
            NameUnused(table, kBadNamePattern, nullptr, fresh, sizeof fresh);
            if (!single)
                AuditReportLine(
                    state,
                    Format(Text(kAuditGroupNames, 3, "The name %s is not valid; it becomes %s.\n"),
                           entry.name, fresh)
                        .c_str(),
                    0);
            if (Fixing(state)) {
                std::snprintf(entry.name, sizeof entry.name, "%s", fresh);
                ++state->errorsFixed;
                changed = 1;
                ++renamed;
            }
        }
        // Comes after the validity check, so in fix mode an entry just renamed is compared under
        // its new name. A single-entry audit leaves duplicates out, because it is about that entry
        // and not its neighbours.
        if (named && !single && LaterDuplicate(table, i, count, entry.name)) {
            ++state->errorsFound;
            AuditReportLine(state,
                            Format(Text(kAuditGroupNames, 1, "Duplicate name %s in the %s table.\n"),
                                   entry.name, AuditTableKindName(table))
                                .c_str(),
                            0);
            if (Fixing(state)) {
                char fresh[kLegacyNameMax + 1];
                NameUnused(table, kDuplicateNamePattern, entry.name, fresh, sizeof fresh);
                std::snprintf(entry.name, sizeof entry.name, "%s", fresh);
                AuditReportLine(
                    state,
                    Format(Text(kAuditGroupNames, 2, "The earlier one is renamed to %s.\n"), fresh).c_str(),
                    0);
                ++state->errorsFixed;
                changed = 1;
                ++renamed;
            }
        }
        // The kind's value checks.
        if (table == kLegacyTableLinetype) {
            if (strcasecmp(entry.name, kLinetypeContinuousName) == 0)
                failed |= AuditKindFiveChecks(state, &entry);
        } else if (table == kLegacyTableViewportEntity) {
            failed |= AuditKindElevenChecks(state, &entry, i, count);
        } else if (table == kLegacyTableAppId) {
            // Entry 0 (the program's own application) only: its name must be valid.
            if (i == 0 && entry.name[0] == '\0') {
                ++state->errorsFound;
                AuditErrorLine(state, "Application", "", "a name", nullptr);
                failed = 1;
            }
        } else {
            std::size_t n = 0;
            const AuditCheck* checks = AuditTableChecks(table, &n);
            for (std::size_t k = 0; k < n; ++k) {
                if (AuditBreakPoll()) {
                    state->flags |= kAuditFlagBreak;
                    return 1;
                }
                failed |= AuditEntryCheckRun(checks[k], &entry, state, single);
            }
            // A problem in the active viewport's values may concern what is on the screen, so the
            // run is marked for regeneration; AuditRun acts on the mark at its end, and only in
            // fix mode.
            if (failed && table == kLegacyTableViewport && LayoutIsModel() &&
                std::strcmp(entry.name, kViewportActiveName) == 0)
                state->flags |= kAuditFlagRegen;
        }
        // The value checks work on the fetched copy, so a failed check in fix mode has to lead to
        // a store just as a rename does.
        if (failed && Fixing(state)) changed = 1;
        if (changed && Fixing(state)) {
            entry.flags = static_cast<std::uint8_t>(entry.flags & ~0x80);
            if (LegacyTableStore(handle, i, &entry) != 0) {
                // The repaired entry names what the drawing lacks (a table the recovery could not read):
                // the entry stays as it was and its problems count as not fixed.
                state->errorsFixed = fixedBefore;
                AuditReportLine(state,
                                Format(Text(kAuditGroupNames, 4, "Entry %s cannot be repaired; it is left as it is.\n"),
                                       entry.name)
                                    .c_str(),
                                0);
            } else if (!failed) {
                ++repaired;
            }
        }
    }
    // A rename that is stored with no failed value check raises both counters, and 1 against 1
    // answers 1. A rename whose store was refused leaves 0 against 1 and answers 0. An entry that
    // needed nothing has 0 against 0, which is 1 again.
    if (single) return repaired == renamed ? 1 : 0;
    return (state->flags & kAuditFlagStop) ? 1 : 0;
}

int AuditTables(AuditRunState* state) {
    // The ten tables in their fixed order: the block table's names are the blocks step's.
    static constexpr int kOrder[] = {kLegacyTableLayer,   kLegacyTableTextStyle, kLegacyTableLinetype,
                                     kLegacyTableView,    kLegacyTableUcs,       kLegacyTableViewport,
                                     kLegacyTableAppId,   kLegacyTableDimStyle,  kLegacyTableViewportEntity,
                                     kLegacyTableTextFont};
    for (int table : kOrder) {
        // For a whole table, 1 is a break or a stop, so the remaining tables are skipped and
        // AuditRun reports the audit as stopped.
        if (AuditTable(state, table, 0, 0)) return 1;
    }
    return 0;
}

// Audits one entry outside the driver: it has a state of its own, no report file and the quiet
// flag, so callers learn the outcome from the return value. The names already given are not
// cleared here, since that belongs to the start of AuditRun.
int AuditTableEntry(int /*ignored*/, int index, int table, int fix) {
    AuditRunState state;
    state.flags = (fix ? kAuditFlagFix : 0) | kAuditFlagAlways | kAuditFlagQuiet;
    AuditRunState* previous = g_state;
    g_state = &state;
    const int result = AuditTable(&state, table, index, 1);
    g_state = previous;
    return result;
}

// ---- Blocks
// -------------------------------------------------------------------------------------------------

ObjectId AuditBlockIdAt(int index) {
    LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableBlock);
    if (!handle || handle->tableId == kNullObjectId) return kNullObjectId;
    ApiSymbolTable* table = LegacyTableOpen(handle, kOpenForRead);
    if (!table) return kNullObjectId;
    ObjectId id = kNullObjectId;
    if (SymbolTableImpl* impl = SymbolTableImplOf(table)) {
        // The id is put back to null when the record look-up fails, so callers need to test for
        // kNullObjectId alone. Once opened, the table is closed on the way out whether or not a
        // record was found.
        if (impl->SymbolTableRecordIdAt(index, &id) != 0) id = kNullObjectId;
    }
    IgnoreResult(ObjectClose(table));
    return id;
}

namespace {

// id is the inserting entity, which the repair loads; referenced is the table index of the block
// it inserts, which the nesting walk follows.
struct BlockReference {
    ObjectId id;
    int referenced;
};

// The block references directly inside a block (its entity list read with the global reader) → 1 when
// the block's list could be read.
int BlockReferencesOf(int block, std::vector<BlockReference>* out) {
    out->clear();
    const ObjectId id = AuditBlockIdAt(block);
    if (id == kNullObjectId) return 0;
    // This reader and the current entity record are shared by the whole program. That is why the
    // references are collected into a list before the walk goes deeper: a nested call repositions
    // the reader, and reading could not be resumed where it left off.
    IdResolveAndForward(&GlobalEntityReader(), id, 1);
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeBlockEnd) break;
        if (r.TypeCode == kTypeCodeBlockRef) out->push_back({CurrentEntityId(), r.BlockIndex});
    }
    IgnoreResult(CurrentObjectRelease());
    return 1;
}

// Walks depth first. path holds the blocks from the start down to here and the block chain the
// references between them. If 4 inserts 7, 7 inserts 9 and 9 inserts 4, path is 4, 7, 9 and the
// chain 4-7, 7-9, 9-4; the last reference leads to a block on the path, so the answer is 1. Path
// and chain are then left as they stand.
int NestingDescend(int block, AuditRunState* state, std::vector<int>* path) {
    std::vector<BlockReference> references;
    if (!BlockReferencesOf(block, &references)) {
        AuditReportLine(state,
                        Format(Text(kAuditGroupNesting, 19,
                                    "Block %d could not be read while its nesting was checked.\n"),
                               block)
                            .c_str(),
                        0);
        // A block that cannot be read is reported but treated as inserting nothing, so the walk
        // goes on with its neighbours and no problem is counted.
        return 0;
    }
    for (const BlockReference& ref : references) {
        // The reference is pushed before the path is tested, so that the one closing the loop is
        // the last record of the chain. BlockSelfReferenceFix relies on that position.
        if (!BlockChainPush(
                {ref.id, static_cast<std::int16_t>(block), static_cast<std::int16_t>(ref.referenced)}))
            return 0;
        for (int onPath : *path)
            if (onPath == ref.referenced) return 1;
        path->push_back(ref.referenced);
        if (NestingDescend(ref.referenced, state, path)) return 1;
        // Path and chain shrink together once a branch is done; otherwise two separate insertions
        // of the same block would look like a loop.
        path->pop_back();
        BlockChainPop(nullptr);
    }
    return 0;
}

// Gives "?" for an entry that cannot be fetched, so the messages about a chain can still be
// printed.
std::string BlockName(int index) {
    LegacyTableEntry entry{};
    if (LegacyTableFetch(LegacyTableHandleOf(kLegacyTableBlock), index, &entry) != 0) return "?";
    return entry.name;
}

}  // namespace

// Starting the path with the block itself makes a direct self-insertion show up at the first
// level. A loop deeper down that does not pass through this block is found too, since the whole
// path is compared.
int BlockNestingWalk(int block, AuditRunState* state, BlockEntityRoutine /*routine*/) {
    BlockChainClear();
    std::vector<int> path{block};
    return NestingDescend(block, state, &path);
}

// Prints the chain that the last walk left, outermost reference first, so the final line names the
// reference that closes the loop. It has to run before the next walk, which clears the chain.
void BlockChainPrint(AuditRunState* state) {
    AuditReportLine(state, Text(kAuditGroupNesting, 20, "A block contains itself:\n"), 0);
    for (int i = 0; i < BlockChainCount(); ++i) {
        BlockChainRecord record{};
        if (!BlockChainRead(i, &record))
            FatalReport("%s", Text(kAuditGroupNesting, 21, "The block chain could not be read back.\n"));
        AuditReportLine(
            state,
            Format(Text(kAuditGroupNesting, 22, "   %s inserts %s\n"),
                   BlockName(record.referencingBlock).c_str(), BlockName(record.referencedBlock).c_str())
                .c_str(),
            0);
    }
}

// Repairs the last reference of the chain by turning the entity itself into a text in the same
// place. Later entities of the block keep their positions, the loop is broken, and the drawing
// shows where the reference was. Returns 1 when the change was committed.
int BlockSelfReferenceFix(AuditRunState* state) {
    BlockChainRecord record{};
    if (!BlockChainRead(BlockChainCount() - 1, &record))
        FatalReport("%s", Text(kAuditGroupNesting, 23, "The block chain could not be positioned.\n"));
    const std::string referenced = BlockName(record.referencedBlock);
    AuditReportLine(
        state,
        Format(Text(kAuditGroupNesting, 24, "The reference to %s inside %s is replaced by a text.\n"),
               referenced.c_str(), BlockName(record.referencingBlock).c_str())
            .c_str(),
        0);
    if (EntityLoadById(record.reference) != 0) return 0;
    LegacyEntityRecord& r = EntityRecord();
    // The insertion point is copied before the fields are rewritten, then given to the text's own
    // points, so the note stands where the block was inserted.
    const Point3 at = r.P1;
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    r.TypeCode = kTypeCodeText;
    r.TextPoint = at;
    r.AlignPoint = at;
    r.P1 = at;
    r.Rotation = copy ? copy->reals[78] : 0.0;
    r.TextHeight = kSelfReferenceTextHeight;
    r.WidthFactor = kSelfReferenceTextWidth;
    r.ObliqueAngle = 0.0;
    r.TextGenFlags = 0;
    r.TextStyleIndex = 0;
    r.HorizontalAlign = 0;
    r.VerticalAlign = 0;
    r.EntitiesFollow = 0;
    StrDupInto(
        Format(Text(kAuditGroupNesting, 25, "Reference to block %s removed"), referenced.c_str()).c_str(),
        &r.TextString);
    const int status = CurrentObjectCommit();
    IgnoreResult(CurrentObjectRelease());
    return status == 0 ? 1 : 0;
}

// A walk ends at the first loop it meets, so after a repair the block is walked again. A block
// that inserts itself twice takes two repairing rounds and a third that finds nothing, and the
// result is 2. Without fix, one round is enough, as the next would find the same loop.
int AuditBlockNesting(int block, AuditRunState* state) {
    int found = 0;
    // Each repair removes one reference, so the walk ends; the bound only guards a repair that failed.
    for (int round = 0; round < 1000 && BlockNestingWalk(block, state, nullptr); ++round) {
        ++state->errorsFound;
        ++state->stepProblems;
        ++found;
        BlockChainPrint(state);
        if (!Fixing(state)) break;
        if (!BlockSelfReferenceFix(state)) break;
        ++state->errorsFixed;
    }
    return found;
}

// The caller owns the returned string and frees it with MemFree. Null means that the record could
// not be read or is no external reference; an empty string means an external reference without a
// drawing name.
char* BlockExternalName(int index) {
    const ObjectId id = AuditBlockIdAt(index);
    if (id == kNullObjectId) return nullptr;
    ApiTableRecord* record = nullptr;
    if (ObjectOpenAsTableRecord(&record, id, kOpenForRead, 0) != kStatusOk) return nullptr;
    char* name = nullptr;
    TableRecordImpl* impl = TableRecordImplOf(record);
    if (impl && impl->Kind() == kRecordKindBlock) {
        auto* block = static_cast<BlockRecordImpl*>(impl);
        if (block->flags[2] || block->flags[3]) name = StrDupInto(block->text ? block->text : "", nullptr);
    }
    IgnoreResult(ObjectClose(record));
    return name;
}

namespace {

// Legacy block flags the external-reference checks read.
constexpr std::uint8_t kBlockFlagExternal = 0x04;
constexpr std::uint8_t kBlockFlagOverlay = 0x08;
constexpr std::uint8_t kBlockFlagErased = 0x80;

// Either bit is enough, attached or overlaid. An erased reference does not count, so blocks that
// depend on one are treated as having lost their source.
int IsExternalReference(const LegacyTableEntry& entry) {
    return (entry.flags & (kBlockFlagExternal | kBlockFlagOverlay)) != 0 && !(entry.flags & kBlockFlagErased);
}

// The index of the live external reference named name (the prefix of a dependent name), -1 when none.
int ExternalReferenceNamed(const std::string& name) {
    LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableBlock);
    const int count = LegacyTableCount(handle);
    for (int j = 0; j < count; ++j) {
        LegacyTableEntry other{};
        if (LegacyTableFetch(handle, j, &other) != 0 || !IsExternalReference(other)) continue;
        if (strcasecmp(other.name, name.c_str()) == 0) return j;
    }
    return -1;
}

// The three checks in the order they run: the message item, its default text and whether a fix exists.
enum ExternalCheck { kExternalTarget, kExternalPrefix, kExternalDrawing };
struct ExternalCheckRow {
    int item;
    const char* text;
};
// The rows are indexed by ExternalCheck, so their order must follow the enum and not the message
// numbers, which run 13, 15, 14.
constexpr ExternalCheckRow kExternalChecks[] = {
    {13, "Block %s depends on entry %d, which is not an external reference.\n"},
    {15, "Block %s: its name does not begin with %s, the external reference it depends on.\n"},
    {14, "External reference %s names no drawing.\n"},
};
constexpr int kExternalRepointItem = 16;
constexpr const char* kExternalRepointText = "It now depends on %s.\n";

}  // namespace

// For an external reference only its own drawing name is checked. For another block the entry it
// depends on is checked first, then the drawing name of that entry. Repairs change the passed
// entry alone; the return value 1 tells AuditBlocks to store it.
int AuditExternalReferenceCheck(AuditRunState* state, int index, LegacyTableEntry* entry) {
    const auto problem = [state](const std::string& line) {
        ++state->errorsFound;
        ++state->stepProblems;
        AuditReportLine(state, line.c_str(), 0);
    };
    const auto text = [](ExternalCheck which) {
        return Text(kAuditGroupBlocks, kExternalChecks[which].item, kExternalChecks[which].text);
    };
    int changed = 0;
    int target = index;  // the external reference whose drawing is checked
    if (!IsExternalReference(*entry)) {
        // The part before the bar names the source: "PLAN|DOOR" should depend on the external
        // reference PLAN. Without a bar the prefix is empty, named stays -1 and there is nothing
        // to repoint to.
        const char* bar = std::strchr(entry->name, '|');
        const std::string prefix =
            bar ? std::string(entry->name, static_cast<std::size_t>(bar - entry->name)) : std::string();
        const int named = prefix.empty() ? -1 : ExternalReferenceNamed(prefix);
        LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableBlock);
        LegacyTableEntry depended{};
        // The stored index is usable when it is not negative, is not the entry's own, can be
        // fetched and leads to an external reference that is not erased.
        const bool live = entry->dependencyIndex >= 0 && entry->dependencyIndex != index &&
                          LegacyTableFetch(handle, entry->dependencyIndex, &depended) == 0 &&
                          IsExternalReference(depended);
        const auto repoint = [&] {
            entry->dependencyIndex = static_cast<std::int16_t>(named);
            AuditReportLine(
                state,
                Format(Text(kAuditGroupBlocks, kExternalRepointItem, kExternalRepointText), prefix.c_str())
                    .c_str(),
                0);
            ++state->errorsFixed;
            changed = 1;
        };
        if (!live) {
            problem(Format(text(kExternalTarget), entry->name, entry->dependencyIndex));
            // Without a repair there is no usable target, so the drawing check below would have
            // nothing to look at.
            if (!Fixing(state)) return 0;
            if (named >= 0) {
                repoint();
            } else {
                // Nothing it could come from: its contents cannot be audited, as with an unresolved entry.
                AuditReportLine(state, Text(kAuditGroupBlocks, 9, "It is marked erased.\n"), 0);
                entry->flags = static_cast<std::uint8_t>(entry->flags | kBlockFlagErased);
                ++state->errorsFixed;
                return 1;
            }
        } else if (strcasecmp(depended.name, prefix.c_str()) != 0) {
            problem(Format(text(kExternalPrefix), entry->name, depended.name));
            // The index leads to a reference, but one of another name. It is changed only if a
            // reference with the prefix's name exists; otherwise the problem stays counted as
            // unfixed and the old dependence is kept.
            if (Fixing(state) && named >= 0) repoint();
        }
        // Read after a possible repoint, so the drawing check looks at the reference that the
        // block depends on now.
        target = entry->dependencyIndex;
        if (target < 0) return changed;
    }
    char* drawing = BlockExternalName(target);
    const bool named = drawing && drawing[0] != '\0';
    MemFree(drawing);
    if (!named) {
        LegacyTableEntry reference{};
        if (LegacyTableFetch(LegacyTableHandleOf(kLegacyTableBlock), target, &reference) != 0)
            std::snprintf(reference.name, sizeof reference.name, "%d", target);
        // No repair goes with this problem, as the missing drawing name cannot be derived from the
        // entry; errorsFixed stays as it is and the run ends with problems remaining.
        problem(Format(text(kExternalDrawing), reference.name));
    }
    return changed;
}

int AuditBlocks(AuditRunState* state) {
    if (state->errorsFound > 0)
        AuditReportLine(state, Text(kAuditGroupReport, 12, "-------------------------------\n"), 1);
    // The nesting walks keep their chain in this file, so it has to be open before the first of
    // them and is closed again on the break exit as well as at the end.
    if (!BlockChainFileOpen()) {
        AuditReportLine(state, Text(kAuditGroupStart, 2, "Not enough memory to audit the drawing.\n"), 1);
        state->flags |= kAuditFlagStop;
        return 1;
    }
    AuditSectionHeader(3);
    // Counts the problems of this step alone, unlike errorsFound. It chooses the closing message
    // and silences the progress lines once something has turned up.
    state->stepProblems = 0;
    LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableBlock);
    const int count = handle && handle->tableId != kNullObjectId ? LegacyTableCount(handle) : 0;
    int blocks = 0;
    for (int i = 0; i < count; ++i) {
        if (AuditBreakPoll()) {
            BlockChainFileClose();
            return 1;
        }
        LegacyTableEntry entry{};
        if (LegacyTableFetch(handle, i, &entry) != 0) continue;
        if (entry.flags & 0x80) continue;
        ++blocks;
        // The flag alone is not enough: the name must also have the prefix form with a bar. An
        // external reference itself, whose name has no bar, therefore goes through the ordinary
        // nesting check.
        const bool dependent = (entry.flags & 0x10) && std::strchr(entry.name, '|') != nullptr;
        int changed = 0;
        if (!dependent) AuditBlockNesting(i, state);
        // 0x20 marks a resolved entry, whose contents are present. A dependent block is walked
        // only then, while the others were walked just above, so no block is walked twice in this
        // loop.
        if (entry.flags & 0x20) {
            if (dependent) AuditBlockNesting(i, state);
            // A resolved external reference must hold its own position as its index: block 12 with
            // a stored 5 is set to 12. A negative index is accepted as not set.
            if ((entry.flags & 0x04) && entry.dependencyIndex != i && entry.dependencyIndex >= 0) {
                ++state->errorsFound;
                ++state->stepProblems;
                AuditReportLine(state,
                                (Format(Text(kAuditGroupBlocks, 4, "Block %s: stored index %d"), entry.name,
                                        entry.dependencyIndex) +
                                 " " + Format(Text(kAuditGroupBlocks, 5, "should be %d.\n"), i))
                                    .c_str(),
                                0);
                if (Fixing(state)) {
                    entry.dependencyIndex = static_cast<std::int16_t>(i);
                    ++state->errorsFixed;
                    changed = 1;
                }
            }
            if (entry.flags & 0x10) changed |= AuditExternalReferenceCheck(state, i, &entry);
        } else if (dependent) {
            // A dependent block that was not resolved has no contents here to audit. The repair
            // marks it erased, and later fetches in the audit then pass over it.
            ++state->errorsFound;
            ++state->stepProblems;
            AuditReportLine(
                state,
                (Format(Text(kAuditGroupBlocks, 6, "Block %s depends on another drawing"), entry.name) + " " +
                 Text(kAuditGroupBlocks, 7, "but is not resolved.\n") +
                 Text(kAuditGroupBlocks, 8, "Its contents cannot be audited.\n"))
                    .c_str(),
                0);
            if (Fixing(state)) {
                AuditReportLine(state, Text(kAuditGroupBlocks, 9, "It is marked erased.\n"), 0);
                entry.flags = static_cast<std::uint8_t>(entry.flags | 0x80);
                ++state->errorsFixed;
                changed = 1;
            }
        }
        // One store for each entry after its checks, so the index repair and the dependence repair
        // reach the table together.
        if (changed && Fixing(state)) IgnoreResult(LegacyTableStore(handle, i, &entry));
        if (blocks % 10 == 0 && state->stepProblems == 0)
            AuditProgress(state, Text(kAuditGroupBlocks, 10, "Auditing blocks: %d\n"), blocks);
    }
    BlockChainFileClose();
    if (state->stepProblems == 0)
        AuditProgress(state, Text(kAuditGroupBlocks, 11, "%d blocks audited, no problems found.\n"), blocks);
    else
        AuditProgress(state, Text(kAuditGroupBlocks, 12, "%d blocks audited.\n"), blocks);
    return (state->flags & kAuditFlagStop) ? 1 : 0;
}

// ---- The driver
// ---------------------------------------------------------------------------------------------

namespace {

// The report machinery's lines for the object audits of the entity layer.
void ServiceReportLine(AuditState* state, const char* name, const char* value, const char* validation,
                       const char* defaultText) {
    // The object audits work on the base state, so comparing the pointer shows whether the line
    // belongs to the current run; lines for another state are dropped. The default text goes into
    // the repair column, and without one the column says fixed or not fixed.
    if (g_state && state == g_state) AuditErrorLine(g_state, name, value, validation, defaultText);
}
void ServiceProgress(int /*counter*/, const char* text, int value) {
    // The text itself serves as the format that takes the value; a line feed is added first.
    if (g_state && text) AuditProgress(g_state, Format("%s\n", text).c_str(), value);
}

// Step 2: the viewports prepared (not while recovering). An audit without fix changes nothing, so the
// working viewport records are stored again only in fix mode.
void ViewportsPrepare(int fix) {
    // AuditRun calls this before its state exists, so nothing done here is counted as a problem or
    // a repair. Recovery leaves the viewports alone.
    if (g_recoveryWord > 0 || !fix) return;
    if (!LayoutIsModel()) return;
    LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableViewport);
    if (!handle || handle->tableId == kNullObjectId) return;
    const int count = LegacyTableCount(handle);
    int marked = 0;
    for (int i = 0; i < count; ++i) {
        LegacyTableEntry entry{};
        if (LegacyTableFetch(handle, i, &entry) != 0 || (entry.flags & 0x80)) continue;
        if (std::strcmp(entry.name, kViewportActiveName) != 0) continue;
        // The stored records of the active name are erased first, and ViewportsApplyAll below runs
        // only if there were some, so a table without them is not touched.
        TableEraseRecord(handle, i);
        ++marked;
    }
    if (marked) IgnoreResult(ViewportsApplyAll(kViewportActiveName));
}

// 0 for no problems, 1 for all repaired, 2 for some remaining. 5 found and 5 fixed gives 1; 5
// found and 3 fixed gives 2.
int Result(const AuditRunState& state) {
    if (state.errorsFound == 0) return 0;
    return state.errorsFixed >= state.errorsFound ? 1 : 2;
}

}  // namespace

// Runs the header values, tables, blocks, entities and the objects' own audits in this order, with
// a stop in one step skipping those after it. The totals and the clean-up still run after a stop.
// A break pending at the start returns 0 before anything is changed, and a failed allocation or
// report file returns 2.
int AuditRun(int fix) {
    if (CheckUserBreak()) return 0;
    ViewportsPrepare(fix);
    // The names are reserved for one run only; without clearing, proposals from an earlier audit
    // without fix would stay blocked although no entry bears them.
    for (auto& given : g_namesGiven) given.clear();
    AuditRunState state;
    state.flags = (fix ? kAuditFlagFix : 0) | kAuditFlagAlways;
    state.work = static_cast<char*>(MemAllocZeroed(kAuditWorkSize));
    state.lineA = static_cast<char*>(MemAllocZeroed(kAuditLineSize));
    state.lineB = static_cast<char*>(MemAllocZeroed(kAuditLineSize));
    // Used on the exits that follow the allocation. Setting the pointers to null afterwards leaves
    // no stale buffers in the state.
    auto release = [&state]() {
        MemFree(state.work);
        MemFree(state.lineA);
        MemFree(state.lineB);
        state.work = state.lineA = state.lineB = nullptr;
    };
    if (!state.work || !state.lineA || !state.lineB) {
        ConsolePrint("%s", Text(kAuditGroupStart, 2, "Not enough memory to audit the drawing.\n"));
        release();
        return 2;
    }
    // The current state and the services are both saved here and put back on each later exit, the
    // failed report file included. If g_state were left set, it would point at a state that is
    // gone once this function returns.
    AuditRunState* previous = g_state;
    g_state = &state;
    AuditCommandServices services;
    services.reportLine = &ServiceReportLine;
    services.progressPrint = &ServiceProgress;
    const AuditCommandServices previousServices = AuditCommandServicesSet(services);
    g_breakCounter = 0;
    if (!g_drawingPath.empty() && AuditReportWanted()) {
        const std::string path = AuditReportPath(g_drawingPath.c_str());
        state.report = StreamOpen(path.c_str(), "w");
        if (!state.report) {
            ConsolePrint(Text(kAuditGroupStart, 1, "The audit report file %s cannot be opened.\n"),
                         path.c_str());
            AuditCommandServicesSet(previousServices);
            g_state = previous;
            release();
            return 2;
        }
    }
    // Header values.
    AuditSectionHeader(0);
    std::size_t headerCount = 0;
    const AuditCheck* header = AuditHeaderChecks(&headerCount);
    int headerFailed = 0;
    int stopped = 0;
    for (std::size_t i = 0; i < headerCount; ++i) {
        if (AuditBreakPoll()) {
            stopped = 1;
            break;
        }
        headerFailed |= AuditCheckRun(header[i], &state, 0);
    }
    if (headerFailed)
        AuditReportLine(&state, Text(kAuditGroupHeader, 1, "Header values have problems.\n"), 0);
    if (!stopped) stopped = AuditTables(&state);
    if (!stopped) stopped = AuditBlocks(&state);
    if (!stopped) {
        // Begin and End enclose the entity step, and End runs even when the entities were stopped
        // part way.
        AuditViewportsBegin(&state, 0);
        stopped = AuditEntities(&state);
        AuditViewportsEnd(&state, 0);
    }
    // The objects' own audit (the database's object pass, then their extended data), counted into this
    // run.
    if (!stopped && CurrentDatabaseWrapper()) {
        if (ApiAuditInfo* holder = new ApiAuditInfo()) {
            // The holder gets this run's own state, so problems found by the objects add to the
            // same totals, and ServiceReportLine recognises the pointer and prints their lines.
            IgnoreResult(ApiAuditInfoAttach(holder, static_cast<AuditState*>(&state)));
            IgnoreResult(ApiDatabaseAudit(CurrentDatabaseWrapper(), holder));
            IgnoreResult(DatabaseAuditExtData(CurrentDatabaseWrapper(), holder));
            delete holder;
        }
    }
    if (stopped) AuditReportLine(&state, Text(kAuditGroupReport, 13, "The audit was stopped.\n"), 0);
    AuditReportLine(&state,
                    Format(Text(kAuditGroupReport, 2, "Total problems found: %d, fixed: %d\n"),
                           state.errorsFound, state.errorsFixed)
                        .c_str(),
                    0);
    if (state.furtherFirst > 0 && state.furtherSecond > 0)
        AuditReportLine(
            &state,
            Format(Text(kAuditGroupReport, 3, "Further: %d, %d\n"), state.furtherFirst, state.furtherSecond)
                .c_str(),
            0);
    // Closed after the last total so that the file is complete. The pointer is cleared because
    // AuditReportLine writes to the file whenever it is set.
    if (state.report) StreamClose(state.report);
    state.report = nullptr;
    // Needs three things: a fix run, a failed check on the active viewport, and no recovery in
    // progress. An audit without fix has changed nothing that would need drawing again.
    if (fix && (state.flags & kAuditFlagRegen) && g_recoveryWord <= 0) ViewportsRegenAll();
    ConsolePagingOff();
    AuditCommandServicesSet(previousServices);
    BitSetFree(&state.viewportsSeen);
    g_state = previous;
    release();
    // A run that was cut short without finding a problem answers 1 and not 0, since 0 would claim
    // that the whole drawing had been looked at.
    if (stopped && state.errorsFound == 0) return 1;
    return Result(state);
}

// Runs a fixing audit with the recovery word set, which keeps the viewports untouched, and
// restores the earlier word afterwards so that nested use keeps its value. The result picks the
// closing message and is handed on to the caller.
int AuditRecoveryReport() {
    const int saved = g_recoveryWord;
    g_recoveryWord = 1;
    const int result = AuditRun(1);
    g_recoveryWord = saved;
    if (result == 0)
        ConsolePrint("%s", Text(kAuditGroupRecovery, 5, "Audit after recovery: no problems found.\n"));
    else if (result == 1)
        ConsolePrint("%s", Text(kAuditGroupRecovery, 6, "Audit after recovery: every problem was fixed.\n"));
    else
        ConsolePrint("%s", Text(kAuditGroupRecovery, 7, "Audit after recovery: problems remain.\n"));
    ConsolePagingOff();
    return result;
}

int AuditCommand() {
    const int fix = AskYesNo(Text(kAuditGroupReport, 14, "Fix any problems found"), 0);
    // A cancelled question means no audit at all, not an audit without fix.
    if (InputWasCancelled()) return 0;
    IgnoreResult(AuditRun(fix));
    return 0;
}

// Puts the callbacks in place for object audits that run outside AuditRun. With no run in progress
// g_state is null and they print nothing. AuditRun installs the same callbacks for itself and puts
// these back afterwards.
void AuditInstall() {
    AuditCommandServices services;
    services.reportLine = &ServiceReportLine;
    services.progressPrint = &ServiceProgress;
    AuditCommandServicesSet(services);
    // The database's object pass runs each object's own audit.
    ObjectAuditHookSet(&ObjectOwnAudit);
}

// Returns the module to its state between runs. The report setting, its hook and the drawing path
// are kept, so a caller that wants those changed has to set them itself.
void AuditReset() {
    BlockChainFileClose();
    g_recoveryWord = 0;
    g_breakCounter = 0;
    g_state = nullptr;
}

}  // namespace drafter
