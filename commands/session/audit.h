// The drawing audit: header values, symbol tables, block definitions, entities and paper-space viewports
// are checked; in fix mode the bad values are repaired. Each problem is one report line (console, and the
// report file beside the drawing when the audit-report setting is on) and counts one; each repair counts
// one. AuditRun answers 0 (clean), 1 (every problem fixed) or 2 (problems remain, or the audit could not
// start).
//
//     AuditDrawingPathSet("/plans/site.dfd");   // the report file goes to /plans/site.dfr
//     int result = AuditRun(1);                  // fix mode
//
// After a recovering open the session sets the recovery word, runs AuditRun(1) and reports its result
// (AuditRecoveryReport). While the recovery word is above 0 the viewport preparation is skipped and a
// repaired entity is committed only to its current-entity object.
//
// The check tables (header values, table fields, entity fields) are constant tables of audit_checks.h:
// {field, check kind, argument, label, fix kind}; the entity step is audit_entities.h.
//
// Messages: groups 32 to 41 and 43 (data/messages/0032_audit.txt); the recovery report (161, 5..7).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/session/bit_set.h"
#include "entities/ext_data_audit.h"
#include "foundation/object_id.h"

namespace drafter {

struct LegacyTableEntry;
struct PagedFile;

// ---- Messages -------------------------------------------------------------------------------------------

constexpr int kAuditGroupNesting = 32;
constexpr int kAuditGroupAttributes = 33;
constexpr int kAuditGroupStart = 34;
constexpr int kAuditGroupBlocks = 35;
constexpr int kAuditGroupEntities = 36;
constexpr int kAuditGroupChecks = 37;
constexpr int kAuditGroupHeader = 38;
constexpr int kAuditGroupReport = 39;
constexpr int kAuditGroupNames = 40;
constexpr int kAuditGroupKinds = 41;
constexpr int kAuditGroupViewports = 43;
constexpr int kAuditGroupRecovery = 161;

// The continuous linetype's fixed description, and the code page under which a differing description is
// checked against the message file's wording of it (message (41, 16), the held text).
inline constexpr const char* kAuditContinuousDescription = "Solid line";
constexpr int kAuditHeldTextCodePage = 13665;
constexpr int kAuditHeldTextItem = 16;

// ---- The state of one run -------------------------------------------------------------------------------

// Flag bits of AuditState::flags (bit 0 fix and bit 5 are the landed record's).
constexpr std::uint32_t kAuditFlagBreak = 0x0002;   // a user break stopped a table check
constexpr std::uint32_t kAuditFlagQuiet = 0x0004;   // no console lines
constexpr std::uint32_t kAuditFlagRegen = 0x0008;   // the views are regenerated after the repairs
constexpr std::uint32_t kAuditFlagStop = 0x0010;    // the audit must stop
constexpr std::uint32_t kAuditFlagAlways = 0x0020;  // always set (the object audits' pass 1)

// A report longer than this many lines starts a new page in the report file.
constexpr int kAuditReportPageLines = 60;
// Sizes of the section name and the working buffers.
constexpr int kAuditSectionNameMax = 248;
constexpr int kAuditWorkSize = 256;
constexpr int kAuditLineSize = 133;

// The run's record: the landed AuditState first (errors found, errors fixed, flags), then the audit's own.
struct AuditRunState : AuditState {
    std::int32_t furtherFirst = 0;  // reported when both are positive
    std::int32_t furtherSecond = 0;
    char section[kAuditSectionNameMax + 1] = {};
    int sectionKind = 0;   // -1 the entity section
    char* work = nullptr;  // the three working buffers (pool memory)
    char* lineA = nullptr;
    char* lineB = nullptr;
    // Viewports.
    BitSet viewportsSeen;
    int overallSeen = 0;
    std::int16_t viewportCounters[7] = {};
    // Report.
    int reportLines = 0;
    int reportPages = 0;
    PagedFile* report = nullptr;
    // The error list: {entity, space}, each entity once.
    std::vector<std::pair<ObjectId, int>> errorList;
    // The entity step's view of the tables, taken once at its start (-1: not taken; read per entity).
    int layerCount = -1;
    std::vector<std::uint8_t> linetypeDefined;
    int linetypesTaken = 0;
    // Counters of the step in progress.
    int stepProblems = 0;
    int entityCount = 0;
};

// The state of the run in progress (null between runs).
AuditRunState* AuditCurrentState();

// ---- Settings and session words -------------------------------------------------------------------------

// The audit-report setting: whether the report file is written beside the drawing. The user's setting comes
// through the hook the program installs at start-up (the settings file's key [Audit] ReportFile); the
// value here forces it: -1 (the default) follows the hook, 0 off, 1 on. Without a hook the report is off.
constexpr int kAuditReportFollowSetting = -1;
int& AuditReportSetting();
// The hook that reads the user's setting → non-zero when the report file is wanted. Answers the previous.
using AuditReportSettingHook = int (*)();
AuditReportSettingHook AuditReportSettingHookSet(AuditReportSettingHook hook);
// Whether this run writes the report file: the forced value, else the hook's answer.
int AuditReportWanted();
// The drawing's path the report file is named after (copied; null or empty: no report file).
void AuditDrawingPathSet(const char* path);
// The report file's path for the drawing path: its directory and base name with the report extension.
std::string AuditReportPath(const char* drawingPath);
// The recovery word: above 0 while the drawing opened by recovery is being audited.
int& AuditRecoveryWord();

// ---- The audit ------------------------------------------------------------------------------------------

// Audits the whole drawing (see the head of this file) → 0, 1 or 2.
int AuditRun(int fix);
// Audits one entry of one table (after the viewport preparation of AuditRun) → 1 when the count of
// repaired entries equals the count of entries that got a new name, else 0.
int AuditTableEntry(int ignored, int index, int table, int fix);
// The session's report after a recovering open: runs AuditRun(1) with the recovery word set and prints
// (161, 5), (161, 6) or (161, 7) → the audit's result.
int AuditRecoveryReport();
// The AUDIT command: asks whether to fix (default no) → 0.
int AuditCommand();

// ---- Report ---------------------------------------------------------------------------------------------

// One report line: counts its line feeds plus one (a new page in the report file past 60 lines); shown on
// the console unless quiet, written to the report file when one is open; with echo also through
// ConsolePrint.
void AuditReportLine(AuditRunState* state, const char* text, int echo);
// A problem line in four columns: label (longer than 10 characters: on a line of its own first), value,
// expected value and repair text (null: the default repair text).
void AuditErrorLine(AuditRunState* state, const char* label, const char* value, const char* expected,
                    const char* fixText);
// A progress line with the count.
void AuditProgress(AuditRunState* state, const char* format, int count);
// Starts a report section of the kind (0 header, 1 tables, 2 entities, 3 and 5 blocks, 4 viewports).
void AuditSectionHeader(int kind);
// Every 10th call tests for a user break → 1 on a break.
int AuditBreakPoll();
// The name of table kind 1..11 (another kind is a fatal error, message (41, 15)).
const char* AuditTableKindName(int kind);

// ---- Steps ----------------------------------------------------------------------------------------------

// The ten symbol tables in their fixed order → 1 when one asked to stop.
int AuditTables(AuditRunState* state);
// One table: all entries from first (single: only first) → 1 when the audit must stop.
int AuditTable(AuditRunState* state, int table, int first, int single);
// The block definitions → 1 when stopped.
int AuditBlocks(AuditRunState* state);
// The nesting walk of a block: while it finds a block containing itself the chain is printed and, in
// fix mode, the offending reference becomes a text → the number of self-insertions found.
int AuditBlockNesting(int block, AuditRunState* state);
// Walks the entities of a block depth-first (see the Part) → 1 when a recursion was found, else 0.
using BlockEntityRoutine = int (*)(AuditRunState* state, int block);
int BlockNestingWalk(int block, AuditRunState* state, BlockEntityRoutine routine);
void BlockChainPrint(AuditRunState* state);
// Turns the chain's last reference into a text naming the referenced block → 1 when done.
int BlockSelfReferenceFix(AuditRunState* state);
// The block record id at a legacy block index (null when there is none).
ObjectId AuditBlockIdAt(int index);
// The name of the external drawing of the block at a legacy index: a new text (StrDupInto, the caller frees
// it with MemFree) when the block is an external reference or overlay, else null.
char* BlockExternalName(int index);
// The external-reference checks of a dependent, resolved block entry (flags 0x10 and 0x20), ours:
//   (35, 13) the entry it depends on is no live external reference: in fix mode it is pointed at the
//            external reference its name's prefix (before the separator) names when the table holds one,
//            (35, 16), else erased as an unresolved dependent entry is, (35, 9);
//   (35, 15) its prefix is not the name of the external reference it depends on: pointed at the one its
//            prefix names when the table holds one, (35, 16), else left;
//   (35, 14) the external reference names no drawing: reported, never fixed (no drawing can be guessed).
// An entry that is itself an external reference (nested) gets only the last check, on itself. The entry is
// changed in place in fix mode → 1 when it was changed.
int AuditExternalReferenceCheck(AuditRunState* state, int index, LegacyTableEntry* entry);

// Installs the audit's report services for the objects' own audits (AuditCommandServicesSet).
void AuditInstall();
// Resets the module (between drawings and tests): the chain file closed, the words cleared.
void AuditReset();

}  // namespace drafter
