// The drawing audit, the bit set and the block chain, the linetype file and commands, and the object groups:
// record checks by tables of damaged values, the tables' name checks with the report file, and the commands
// through the real command loop on drawings our writer saved, reopened afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/current_database.h"
#include "app/drawing_operations.h"
#include "app/engine_startup.h"
#include "commands/session/audit.h"
#include "commands/session/audit_checks.h"
#include "commands/session/audit_entities.h"
#include "commands/session/bit_set.h"
#include "commands/common/entity_prep.h"
#include "commands/session/groups_command.h"
#include "commands/session/linetype_commands.h"
#include "commands/view/viewport_settings.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/filing/stream_filer.h"
#include "database/entity/entity_impl.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/file_layout.h"
#include "editing/entity_append.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/selection_set.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/stream.h"
#include "database/api/api_curve.h"
#include "entities/geometry_helpers.h"
#include "input/object_select.h"
#include "tests/app/headless_session.h"
#include "tests/editing/record_clean.h"

namespace drafter {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

class AuditTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        // The program's support folder (beside the message file) holds the shipped linetype file.
        supportDir_ = std::filesystem::path(MsgTableDefaultPath()).parent_path().string();
        supportLists_[0] = supportDir_.c_str();
        supportLists_[1] = nullptr;
        SupportDirectoriesUse(supportLists_);
    }
    void TearDown() override {
        SupportDirectoriesUse(nullptr);
        AuditReportSetting() = kAuditReportFollowSetting;
        AuditDrawingPathSet(nullptr);
        AuditReset();
        GroupCommandReset();
        HeadlessSession::TearDown();
    }
    // A new drawing current for the test's body (dropped by Drop).
    static void Begin() { ASSERT_EQ(1, SessionDatabaseNew()); }
    static void Drop() { CurrentDrawingDrop(); }

    // Appends a layer entry named name at the end of the layer table → its index.
    static int AddLayer(const char* name, int colour = 7) {
        LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
        LegacyTableEntry entry{};
        std::snprintf(entry.name, sizeof entry.name, "%s", name);
        entry.colorIndex = static_cast<std::int16_t>(colour);
        entry.linetypeIndex = 0;
        const int index = LegacyTableCount(layers);
        EXPECT_EQ(0, LegacyTableStore(layers, index, &entry));
        return index;
    }
    static std::vector<std::string> LayerNames() {
        std::vector<std::string> names;
        LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
        for (int i = 0; i < LegacyTableCount(layers); ++i) {
            LegacyTableEntry entry{};
            if (LegacyTableFetch(layers, i, &entry) == 0 && !(entry.flags & 0x80))
                names.push_back(entry.name);
        }
        return names;
    }
    static std::string FileText(const std::string& path) { return Bytes(path); }

private:
    std::string supportDir_;
    const char* supportLists_[2] = {};
};

// ---- Bit set and block chain ------------------------------------------------------------------------------

TEST_F(AuditTest, BitSetTestsBeyondItsSizeAsClearAndGrowsWhenSet) {
    BitSet set;
    ASSERT_EQ(1, BitSetInit(&set, 10, "viewports"));
    EXPECT_EQ(kBitSetInitialBytes, set.size) << "a small set starts at 64 bytes";
    EXPECT_EQ(0, set.word0);
    EXPECT_EQ(-1, set.word1);
    const struct {
        int bit;
        int setIt;
    } cases[] = {{0, 1}, {7, 1}, {8, 1}, {511, 1}, {512, 1}, {100000, 1}, {3, 0}, {513, 0}, {200000, 0}};
    for (const auto& c : cases) {
        if (c.setIt) {
            EXPECT_EQ(1, BitSetSet(&set, c.bit)) << c.bit;
        }
    }
    for (const auto& c : cases) EXPECT_EQ(c.setIt, BitSetTest(&set, c.bit) ? 1 : 0) << c.bit;
    EXPECT_GE(set.size, 100000u / 8 + 1) << "setting a bit beyond the buffer grew it";
    EXPECT_EQ(0, BitSetTest(&set, -1));
    EXPECT_EQ(0, BitSetSet(&set, -1));
    BitSetFree(&set);
    EXPECT_EQ(0, BitSetTest(&set, 0)) << "a freed set has no bits";

    BitSet big;
    ASSERT_EQ(1, BitSetInit(&big, 8 * 1000, "big"));
    EXPECT_GT(big.size, kBitSetInitialBytes) << "a first size beyond 64 bytes is taken whole";
    BitSetFree(&big);
    BitSet unnamed;
    EXPECT_EQ(0, BitSetInit(&unnamed, 8, nullptr)) << "a null name is refused through the error routine";
}

TEST_F(AuditTest, BlockChainKeepsTwelveByteRecordsPushedAndPopped) {
    ASSERT_NE(nullptr, BlockChainFileOpen());
    const BlockChainRecord records[] = {{7, 1, 2}, {0x12345678, -3, 32767}, {9, 4, 1}};
    for (const auto& r : records) ASSERT_EQ(1, BlockChainPush(r));
    EXPECT_EQ(3, BlockChainCount());
    for (int i = 0; i < 3; ++i) {
        BlockChainRecord back{};
        ASSERT_EQ(1, BlockChainRead(i, &back));
        EXPECT_EQ(records[i].reference, back.reference);
        EXPECT_EQ(records[i].referencingBlock, back.referencingBlock);
        EXPECT_EQ(records[i].referencedBlock, back.referencedBlock);
    }
    BlockChainRecord last{};
    ASSERT_EQ(1, BlockChainPop(&last));
    EXPECT_EQ(9u, last.reference);
    EXPECT_EQ(2, BlockChainCount());
    ASSERT_EQ(1, BlockChainPush({11, 5, 6}));
    BlockChainRecord again{};
    ASSERT_EQ(1, BlockChainRead(2, &again));
    EXPECT_EQ(11u, again.reference) << "a push after a pop writes over the popped record";
    EXPECT_EQ(0, BlockChainRead(3, &again));
    BlockChainFileClose();
    EXPECT_EQ(0, BlockChainPush({1, 1, 1})) << "no chain file, no record";
}

// ---- Linetype file ----------------------------------------------------------------------------------------

TEST_F(AuditTest, LinetypeFileParsesOurFormatAndRefusesADamagedFileWhole) {
    const char* good =
        "# comment\r\n[dash]\r\ndescription = Dash __  __\r\npattern = 0.5, -0.25\r\n\r\n; other comment\n"
        "[DOTS]\npattern=0,-0.1\n";
    std::vector<LinetypeDefinition> defs;
    std::string error;
    ASSERT_EQ(1, LinetypeFileParse(good, std::strlen(good), &defs, &error)) << error;
    ASSERT_EQ(2u, defs.size());
    EXPECT_EQ("DASH", defs[0].name) << "names are upper-cased";
    EXPECT_EQ("Dash __  __", defs[0].description);
    EXPECT_EQ((std::vector<double>{0.5, -0.25}), defs[0].pattern);
    EXPECT_EQ((std::vector<double>{0.0, -0.1}), defs[1].pattern);

    const struct {
        const char* text;
        const char* what;
    } bad[] = {
        {"[A\npattern = 1\n", "line 1: a name without its closing bracket"},
        {"[A]\ndescription = x\n[B]\npattern = 1\n", "line 3: a linetype without a pattern"},
        {"[A]\npattern = 1, x\n", "line 2: a length that is no number"},
        {"[A]\npattern = 1, nan\n", "line 2: a length that is no number"},
        {"[A]\npattern = 1,1,1,1,1,1,1,1,1,1,1,1,1\n", "line 2: more than 12 lengths"},
        {"[A]\npattern = 1\n[a]\npattern = 2\n", "line 3: a name defined twice"},
        {"pattern = 1\n", "line 1: a setting outside a linetype"},
        {"[A]\ncolour = 1\npattern = 1\n", "line 2: an unknown setting"},
        {"[A]\npattern = 1\npattern = 2\n", "line 3: a second pattern"},
        {"[A]\njust words\n", "line 2: a line that is no setting"},
        {"[A B]\npattern = 1\n", "line 1: a name the table rules refuse"},
        {"[A]\npattern =\n", "line 2: an empty pattern"},
    };
    for (const auto& c : bad) {
        error.clear();
        EXPECT_EQ(0, LinetypeFileParse(c.text, std::strlen(c.text), &defs, &error)) << c.text;
        EXPECT_EQ(c.what, error) << c.text;
    }
    const char withNul[] = "[A]\npattern = 1\0\n";
    EXPECT_EQ(0, LinetypeFileParse(withNul, sizeof withNul - 1, &defs, &error));
}

TEST_F(AuditTest, TheShippedLinetypeFileLoadsEveryLinetypeOnce) {
    Begin();
    std::vector<LinetypeDefinition> defs;
    std::string error, path;
    ASSERT_EQ(1, LinetypeFileRead(nullptr, &defs, &error, &path)) << error;
    EXPECT_GE(defs.size(), 10u);
    LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
    const int before = LegacyTableCount(linetypes);
    const int first = LinetypeLoad("dash_dot", nullptr);
    ASSERT_GE(first, 0);
    EXPECT_EQ(before + 1, LegacyTableCount(linetypes));
    EXPECT_EQ(first, LinetypeLoad("DASH_DOT", nullptr)) << "a loaded linetype is not loaded twice";
    EXPECT_EQ(before + 1, LegacyTableCount(linetypes));
    LegacyTableEntry entry{};
    ASSERT_EQ(0, LegacyTableFetch(linetypes, first, &entry));
    EXPECT_STREQ("DASH_DOT", entry.name);
    EXPECT_EQ(4, entry.dashCount);
    EXPECT_DOUBLE_EQ(1.0, entry.patternLength);
    EXPECT_EQ(-1, LinetypeLoad("NO_SUCH_LINETYPE", nullptr));
    EXPECT_EQ(-1, LinetypeLoad("DASH", "missing.dfl"));
    EXPECT_EQ(before + 1, LegacyTableCount(linetypes));
    Drop();
}

// ---- Entity checks by record ------------------------------------------------------------------------------

// Each row damages one field of a fresh entity record: the audit without fix reports it (result 1) and
// changes nothing; with fix it repairs the field (result 2) and a second look finds nothing.
TEST_F(AuditTest, EntityChecksReportAndRepairEachDamagedField) {
    Begin();
    using Damage = void (*)(LegacyEntityRecord&);
    using Check = bool (*)(const LegacyEntityRecord&);
    const struct Row {
        const char* name;
        EntityTypeCode type;
        Damage damage;
        Check repaired;
        int problems;
    } rows[] = {
        {"colour 300", kTypeCodeLine, [](LegacyEntityRecord& r) { r.Color = 300; },
         [](const LegacyEntityRecord& r) { return r.Color == 256; }, 1},
        {"colour -1", kTypeCodeLine, [](LegacyEntityRecord& r) { r.Color = -1; },
         [](const LegacyEntityRecord& r) { return r.Color == 256; }, 1},
        {"linetype 500", kTypeCodeLine, [](LegacyEntityRecord& r) { r.LinetypeIndex = 500; },
         [](const LegacyEntityRecord& r) { return r.LinetypeIndex == kLinetypeIndexByLayer; }, 1},
        {"linetype -3", kTypeCodeCircle, [](LegacyEntityRecord& r) { r.LinetypeIndex = -3; },
         [](const LegacyEntityRecord& r) { return r.LinetypeIndex == kLinetypeIndexByLayer; }, 1},
        {"a line with the follows flag", kTypeCodeLine, [](LegacyEntityRecord& r) { r.EntitiesFollow = 1; },
         [](const LegacyEntityRecord& r) { return r.EntitiesFollow == 0; }, 1},
        {"a polyline without it", kTypeCodePolyline, [](LegacyEntityRecord& r) { r.EntitiesFollow = 0; },
         [](const LegacyEntityRecord& r) { return r.EntitiesFollow == 1; }, 1},
        {"the pair's second above its first", kTypeCodeLine,
         [](LegacyEntityRecord& r) { r.AuxFirst = 2, r.AuxLast = 5; },
         [](const LegacyEntityRecord& r) { return r.AuxLast == 2; }, 1},
        {"NaN elevation", kTypeCodeCircle, [](LegacyEntityRecord& r) { r.Elevation = std::nan(""); },
         [](const LegacyEntityRecord& r) { return r.Elevation == kAuditDefaultElevation; }, 1},
        {"infinite thickness", kTypeCodeCircle, [](LegacyEntityRecord& r) { r.Thickness = INFINITY; },
         [](const LegacyEntityRecord& r) { return r.Thickness == kAuditDefaultThickness; }, 1},
        {"space flag 3", kTypeCodeLine, [](LegacyEntityRecord& r) { r.PaperSpace = 3; },
         [](const LegacyEntityRecord& r) { return r.PaperSpace == 0; }, 1},
        {"extrusion of length 2", kTypeCodeCircle,
         [](LegacyEntityRecord& r) { r.Normal[0] = 0, r.Normal[1] = 0, r.Normal[2] = 2; },
         [](const LegacyEntityRecord& r) { return r.Normal[2] == 1.0; }, 1},
        {"extrusion of length 0", kTypeCodeLine,
         [](LegacyEntityRecord& r) { r.Normal[0] = 0, r.Normal[1] = 0, r.Normal[2] = 0; },
         [](const LegacyEntityRecord& r) { return r.Normal[2] == kDefaultNormal.z && r.Normal[0] == 0.0; },
         1},
        {"extrusion not finite", kTypeCodeArc, [](LegacyEntityRecord& r) { r.Normal[1] = std::nan(""); },
         [](const LegacyEntityRecord& r) { return r.Normal[1] == 0.0 && r.Normal[2] == 1.0; }, 1},
        {"angle 7", kTypeCodeArc, [](LegacyEntityRecord& r) { r.StartAngle = 7.0; },
         [](const LegacyEntityRecord& r) { return std::fabs(r.StartAngle - (7.0 - kTwoPi)) < 1e-12; }, 1},
        {"angle -1", kTypeCodeText, [](LegacyEntityRecord& r) { r.Rotation = -1.0; },
         [](const LegacyEntityRecord& r) { return std::fabs(r.Rotation - (kTwoPi - 1.0)) < 1e-12; }, 1},
        {"a NaN point", kTypeCodeLine, [](LegacyEntityRecord& r) { r.P2.y = std::nan(""); },
         [](const LegacyEntityRecord& r) { return r.P2.x == 0 && r.P2.y == 0; }, 1},
        {"a NaN radius", kTypeCodeCircle, [](LegacyEntityRecord& r) { r.Radius = std::nan(""); },
         [](const LegacyEntityRecord& r) { return r.Radius == 0.0; }, 1},
        {"layer 900", kTypeCodeLine, [](LegacyEntityRecord& r) { r.LayerIndex = 900; },
         [](const LegacyEntityRecord& r) { return r.LayerIndex == 0; }, 1},
        {"colour and elevation together", kTypeCodeCircle,
         [](LegacyEntityRecord& r) { r.Color = 999, r.Elevation = NAN; },
         [](const LegacyEntityRecord& r) { return r.Color == 256 && r.Elevation == 0.0; }, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int fix = 0; fix <= 1; ++fix) {
            EntityNewOfType(row.type);
            EntityRecord().Center = Point3(1, 2, 0);
            EntityRecord().Radius = 3;
            EntityRecord().P2 = Point3(4, 5, 0);
            // A polyline's vertices follow it once appended; the new record does not say so yet.
            if (row.type == kTypeCodePolyline) EntityRecord().EntitiesFollow = 1;
            AuditRunState clean;
            ASSERT_EQ(kAuditEntityClean, AuditEntity(&clean, kAuditModeRecord, nullptr)) << "a fresh record";
            row.damage(EntityRecord());
            const LegacyEntityRecord before = EntityRecord();
            AuditRunState state;
            state.flags = fix ? kAuditFlagFix : 0;
            {
                ConsoleCapture capture;
                EXPECT_EQ(fix ? kAuditEntityRepaired : kAuditEntityProblem,
                          AuditEntity(&state, kAuditModeRecord, nullptr));
            }
            EXPECT_EQ(row.problems, state.errorsFound);
            EXPECT_EQ(fix ? row.problems : 0, state.errorsFixed);
            if (fix) {
                EXPECT_TRUE(row.repaired(EntityRecord()));
                AuditRunState again;
                EXPECT_EQ(kAuditEntityClean, AuditEntity(&again, kAuditModeRecord, nullptr));
            } else {
                EXPECT_EQ(0, std::memcmp(&before, &EntityRecord(), sizeof before)) << "nothing changed";
            }
            IgnoreResult(CurrentObjectRelease());
        }
    }
    Drop();
}

// Viewport numbers: a negative one becomes 0; a number above 1 met twice is reported once; a second overall
// viewport is reported and, checked on its own record, left as it is.
TEST_F(AuditTest, ViewportNumbersAreCheckedAcrossTheWalk) {
    Begin();
    AuditRunState state;
    state.flags = kAuditFlagFix;
    AuditViewportsBegin(&state, 0);
    const struct {
        int number;
        int found;
        int fixed;
        int after;
    } steps[] = {{3, 0, 0, 3}, {4, 0, 0, 4}, {3, 1, 0, 3}, {-2, 2, 1, 0},
                 {1, 2, 1, 1}, {1, 3, 1, 1}, {9, 3, 1, 9}};
    ConsoleCapture capture;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.number);
        EntityRecord().TypeCode = kTypeCodeViewport;
        EntityRecord().ViewportIndex = static_cast<std::int16_t>(s.number);
        AuditViewportEntity(&state, kAuditModeRecord);
        EXPECT_EQ(s.found, state.errorsFound);
        EXPECT_EQ(s.fixed, state.errorsFixed);
        EXPECT_EQ(s.after, EntityRecord().ViewportIndex);
    }
    AuditViewportsEnd(&state, 0);
    Drop();
}

// The record of a paper-space viewport's number: a missing one is made in the paper layout (with entries 0
// and 1 first), an erased one revived, both only when fixing; entry 0's erased filler is no problem; the
// model layout leaves a missing record alone. The end step revives entry 0 when fixing.
TEST_F(AuditTest, ViewportRecordsAreMadeOrRevivedInThePaperLayout) {
    struct Rec {
        int number;
        std::uint8_t flags;
    };
    const struct {
        const char* what;
        int paper;
        std::vector<Rec> records;  // stored in order before the audit
        int number;                // the entity's viewport number
        int fix;
        int found, fixed;
        int exists;                // the number's record is there afterwards
        std::uint8_t flagsAfter;   // and its flags
    } cases[] = {
        {"missing, fixed", 1, {}, 3, 1, 1, 1, 1, 0},
        {"missing, not fixed", 1, {}, 3, 0, 1, 0, 0, 0},
        {"missing overall, fixed", 1, {}, 1, 1, 1, 1, 1, kVpRecordActive},
        {"missing zero, fixed", 1, {}, 0, 1, 1, 1, 1, 0},
        {"missing in the model layout", 0, {}, 3, 1, 0, 0, 0, 0},
        {"far past the table, not fixed", 1, {}, 5000, 0, 1, 0, 0, 0},
        {"erased, revived", 1, {{0, kVpRecordErased}, {1, kVpRecordActive}, {2, kVpRecordErased}}, 2, 1, 1, 1, 1, 0},
        {"erased and active, revived inactive", 1,
         {{0, kVpRecordErased}, {1, kVpRecordActive}, {2, kVpRecordErased | kVpRecordActive}}, 2, 1, 1, 1, 1, 0},
        {"erased, not fixed", 1, {{0, kVpRecordErased}, {1, kVpRecordActive}, {2, kVpRecordErased}}, 2, 0, 1, 0,
         1, kVpRecordErased},
        {"erased overall, revived active", 1, {{0, kVpRecordErased}, {1, kVpRecordErased}}, 1, 1, 1, 1, 1,
         kVpRecordActive},
        {"zero's filler, fixing", 1, {{0, kVpRecordErased}, {1, kVpRecordActive}}, 0, 1, 0, 0, 1, 0},
        {"zero's filler, not fixing", 1, {{0, kVpRecordErased}, {1, kVpRecordActive}}, 0, 0, 0, 0, 1,
         kVpRecordErased},
        {"sound", 1, {{0, kVpRecordErased}, {1, kVpRecordActive}, {2, kVpRecordActive}}, 2, 1, 0, 0, 1,
         kVpRecordActive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Begin();
        LayoutModeWordSet(c.paper ? 0 : 1);
        const int countBefore = ViewportRecordCount();
        ASSERT_EQ(0, countBefore) << "a new drawing has no viewport records";
        for (const Rec& r : c.records) ViewportRecordStore(r.number, ViewportRecord{r.flags, kNullObjectId, 0});
        const int stored = ViewportRecordCount();
        AuditRunState state;
        state.flags = c.fix ? kAuditFlagFix : 0;
        ConsoleCapture capture;
        AuditViewportsBegin(&state, 0);
        EntityRecord().TypeCode = kTypeCodeViewport;
        EntityRecord().ViewportIndex = static_cast<std::int16_t>(c.number);
        AuditViewportEntity(&state, kAuditModeRecord);
        EXPECT_EQ(c.found, state.errorsFound) << capture.Text();
        EXPECT_EQ(c.fixed, state.errorsFixed) << capture.Text();
        ViewportRecord after{};
        EXPECT_EQ(c.exists ? 0 : -1, ViewportRecordFetchPlain(c.number, &after));
        if (c.exists) {
            EXPECT_EQ(c.flagsAfter, after.flags);
        }
        if (c.fixed) {
            // Entries 0 and 1 are there, 1 active; nothing is ever erased to make room.
            EXPECT_GE(ViewportRecordCount(), std::max(2, c.number + 1));
            ViewportRecord overall{};
            ASSERT_EQ(0, ViewportRecordFetchPlain(1, &overall));
            EXPECT_TRUE(overall.flags & kVpRecordActive);
        } else if (c.found) {
            EXPECT_EQ(stored, ViewportRecordCount()) << "an audit without fix changes no record";
        }
        AuditViewportsEnd(&state, 0);
        ViewportRecord zero{};
        if (ViewportRecordFetchPlain(0, &zero) == 0) {
            EXPECT_EQ(c.fix ? 0 : (c.records.empty() ? 0 : kVpRecordErased), zero.flags & kVpRecordErased);
        }
        LayoutModeWordSet(1);
        Drop();
    }
    // A number far past the records is not a reason to make thousands of them: fixing sets it to 0 (whose
    // record is then made) and no record is made for the number.
    Begin();
    LayoutModeWordSet(0);
    AuditRunState state;
    state.flags = kAuditFlagFix;
    ConsoleCapture capture;
    AuditViewportsBegin(&state, 0);
    EntityRecord().TypeCode = kTypeCodeViewport;
    EntityRecord().ViewportIndex = 5000;
    EXPECT_EQ(kAuditEntityRepaired, AuditViewportEntity(&state, kAuditModeRecord));
    EXPECT_EQ(0, EntityRecord().ViewportIndex);
    EXPECT_EQ(2, state.errorsFound) << capture.Text();
    EXPECT_EQ(2, state.errorsFixed) << capture.Text();
    EXPECT_EQ(2, ViewportRecordCount());
    AuditViewportsEnd(&state, 0);
    LayoutModeWordSet(1);
    Drop();
}

// The five checks of a viewport-number record, one damaged name per row: the audit without fix answers 2
// and names the check, with fix 1 and the record's name rewritten, then a second audit finds nothing.
TEST_F(AuditTest, ViewportRecordNamesAreCheckedByTheirFiveRules) {
    const struct {
        const char* what;
        int index;
        const char* name;
        std::uint8_t active;
        const char* label;  // null: a sound record
        const char* fixedName;
        std::uint8_t activeAfter;
    } cases[] = {
        {"not the form", 2, "viewport", 1, "Record name", "2F1N0C0", 1},
        {"trailing text", 2, "2F1N0C0x", 1, "Record name", "2F1N0C0", 1},
        {"another number", 2, "3F1N0C0", 0, "Record name", "2F0N0C0", 0},
        {"unknown flag bits", 2, "2F5N0C0", 1, "Record flags", "2F1N0C0", 1},
        {"linked to itself", 2, "2F1N2C0", 1, "Record link", "2F1N0C0", 1},
        {"linked past the table", 2, "2F1N9C0", 1, "Record link", "2F1N0C0", 1},
        {"linked below zero", 2, "2F1N-1C0", 1, "Record link", "2F1N0C0", 1},
        {"erased yet linked", 2, "2F128N1C0", 0, "Erased record", "2F128N0C0", 0},
        {"erased yet active", 2, "2F129N0C0", 1, "Erased record", "2F128N0C0", 0},
        {"current outside record 1", 2, "2F1N0C1", 1, "Current viewport", "2F1N0C0", 1},
        {"current past the table", 1, "1F1N2C9", 1, "Current viewport", "1F1N2C0", 1},
        {"sound head with a setting", 1, "1F1N2C2", 1, nullptr, "1F1N2C2", 1},
        {"sound end of chain", 2, "2F1N1C0", 1, nullptr, "2F1N1C0", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Begin();
        ViewportRecordStore(0, ViewportRecord{kVpRecordErased, kNullObjectId, 0});
        ViewportRecordStore(1, ViewportRecord{kVpRecordActive, kNullObjectId, 2});
        ViewportRecordStore(2, ViewportRecord{kVpRecordActive, kNullObjectId, 0});
        ASSERT_EQ(3, ViewportRecordCount());
        LegacyTableHandle* records = LegacyTableHandleOf(kLegacyTableViewportEntity);
        LegacyTableEntry entry{};
        ASSERT_EQ(0, LegacyTableFetch(records, c.index, &entry));
        std::snprintf(entry.name, sizeof entry.name, "%s", c.name);
        entry.flags = c.active;
        entry.viewportEntityValue = c.active;
        ASSERT_EQ(0, LegacyTableStore(records, c.index, &entry));
        {
            ConsoleCapture capture;
            EXPECT_EQ(c.label ? 2 : 0, AuditRun(0)) << capture.Text();
            if (c.label) {
                EXPECT_TRUE(Has(capture.Text(), c.label)) << capture.Text();
            }
        }
        LegacyTableEntry unchanged{};
        ASSERT_EQ(0, LegacyTableFetch(records, c.index, &unchanged));
        EXPECT_STREQ(c.name, unchanged.name) << "an audit without fix changes nothing";
        {
            ConsoleCapture capture;
            EXPECT_EQ(c.label ? 1 : 0, AuditRun(1)) << capture.Text();
            if (c.label) {
                EXPECT_TRUE(Has(capture.Text(), "Total problems found: 1, fixed: 1")) << capture.Text();
            }
        }
        LegacyTableEntry fixed{};
        ASSERT_EQ(0, LegacyTableFetch(records, c.index, &fixed));
        EXPECT_STREQ(c.fixedName, fixed.name);
        EXPECT_EQ(c.activeAfter, fixed.flags & kVpRecordActive);
        ConsoleCapture capture;
        EXPECT_EQ(0, AuditRun(0)) << capture.Text();
        EXPECT_EQ(3, ViewportRecordCount()) << "no record is added or taken away";
        Drop();
    }
}

// An invalid type code: reported (for an erased entity with its own message) and removed through the
// callback in fix mode.
TEST_F(AuditTest, AnInvalidTypeCodeIsRemovedWhenFixing) {
    Begin();
    static int removed;
    removed = 0;
    AuditEntityCallbacks callbacks;
    callbacks.remove = [] { ++removed; };
    ConsoleCapture capture;
    for (const int code : {0, 10, 27, -10}) {
        SCOPED_TRACE(code);
        EntityRecord().TypeCode = static_cast<EntityTypeCode>(code);
        AuditRunState look;
        EXPECT_EQ(kAuditEntityProblem, AuditEntity(&look, kAuditModeRecord, &callbacks));
        AuditRunState fix;
        fix.flags = kAuditFlagFix;
        EXPECT_EQ(kAuditEntityRepaired, AuditEntity(&fix, kAuditModeRecord, &callbacks));
        EXPECT_EQ(1, fix.errorsFixed);
    }
    EXPECT_EQ(4, removed);
    EXPECT_TRUE(Has(capture.Text(), "An erased entity has the type 10")) << capture.Text();
    Drop();
}

// An entity that does not take its repaired values (an index the drawing does not know stays in the
// record): the repairs are reported but not counted as made, and the entity keeps what it had.
TEST_F(AuditTest, ARepairTheEntityDoesNotTakeIsNotCountedAsMade) {
    Begin();
    EntityNewOfType(kTypeCodeText);
    EntityRecord().TextPoint = Point3(1, 1, 0);
    EntityRecord().TextHeight = 1;
    StrDupInto("label", &EntityRecord().TextString);
    ASSERT_EQ(0, EntityAppendAndDraw());
    const ObjectId text = EntityLast(1);
    ASSERT_EQ(0, EntityLoadById(text));
    const std::int16_t linetype = EntityRecord().LinetypeIndex;
    const std::int16_t style = EntityRecord().TextStyleIndex;
    EntityRecord().LinetypeIndex = 500;
    EntityRecord().TextStyleIndex = 77;  // no such text style
    AuditRunState state;
    state.flags = kAuditFlagFix;
    {
        ConsoleCapture capture;
        EXPECT_EQ(kAuditEntityProblem, AuditEntity(&state, kAuditModeInPlace, nullptr));
        EXPECT_TRUE(Has(capture.Text(), "Linetype 500 is not defined.")) << capture.Text();
        EXPECT_TRUE(Has(capture.Text(), "The repaired entity could not be stored")) << capture.Text();
    }
    EXPECT_EQ(1, state.errorsFound);
    EXPECT_EQ(0, state.errorsFixed);
    IgnoreResult(CurrentObjectRelease());
    ASSERT_EQ(0, EntityLoadById(text));
    EXPECT_EQ(linetype, EntityRecord().LinetypeIndex) << "the stored entity is as it was";
    EXPECT_EQ(style, EntityRecord().TextStyleIndex);
    IgnoreResult(CurrentObjectRelease());
    Drop();
}

// A record naming the by-layer linetype of a drawing that has no linetype table (a damaged one) is not
// taken: its indexes are not all known and the commit is refused, where it ended the program before.
TEST_F(AuditTest, AnEntityNamingALinetypeTheDrawingLacksIsRefusedNotFatal) {
    Begin();
    EntityNewOfType(kTypeCodeLine);
    EntityRecord().P2 = Point3(4, 0, 0);
    ASSERT_EQ(0, EntityAppendAndDraw());
    const ObjectId line = EntityLast(1);
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    const ObjectId linetypes = db->TableId(kRecordKindLinetype);
    ASSERT_EQ(0, EntityLoadById(line));
    EntityRecord().LinetypeIndex = kLinetypeIndexByLayer;
    db->SetTableId(kRecordKindLinetype, kNullObjectId);
    LegacyIdCachesReset();
    EXPECT_EQ(0, EntityRecordIndexesKnown());
    {
        ConsoleCapture capture;
        EXPECT_NE(0, CurrentObjectCommit());
    }
    db->SetTableId(kRecordKindLinetype, linetypes);
    LegacyIdCachesReset();
    EXPECT_EQ(1, EntityRecordIndexesKnown());
    IgnoreResult(CurrentObjectRelease());
    Drop();
}

// A text whose style reference does not resolve (its record erased, as a damaged drawing may leave it)
// reads with the standard style's index instead of ending the program.
TEST_F(AuditTest, AnEntityWhoseStyleDoesNotResolveReadsWithTheStandardStyle) {
    Begin();
    LegacyTableHandle* styles = LegacyTableHandleOf(kLegacyTableTextStyle);
    LegacyTableEntry notes{};
    ASSERT_EQ(0, LegacyTableFetch(styles, 0, &notes));
    std::snprintf(notes.name, sizeof notes.name, "%s", "NOTES");
    const int index = LegacyTableCount(styles);
    ASSERT_EQ(0, LegacyTableStore(styles, index, &notes));
    EntityNewOfType(kTypeCodeText);
    EntityRecord().TextPoint = Point3(1, 1, 0);
    EntityRecord().TextHeight = 1;
    EntityRecord().TextStyleIndex = static_cast<std::int16_t>(index);
    StrDupInto("label", &EntityRecord().TextString);
    ASSERT_EQ(0, EntityAppendAndDraw());
    const ObjectId text = EntityLast(1);
    IgnoreResult(CurrentObjectRelease());
    ObjectId style = kNullObjectId;
    ASSERT_EQ(kStatusOk, ObjectIdFromIndexSlow(&style, index, kLegacyKindTextStyle, CurrentDatabaseWrapper()));
    ApiObject* record = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&record, style, kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, DbObjectErase(record, 1));
    ASSERT_EQ(kStatusOk, ObjectClose(record));
    LegacyIdCachesReset();
    ASSERT_EQ(0, EntityLoadById(text));
    EXPECT_EQ(0, EntityRecord().TextStyleIndex) << "the standard style";
    IgnoreResult(CurrentObjectRelease());
    Drop();
}

// ---- Header values and tables -----------------------------------------------------------------------------

TEST_F(AuditTest, HeaderValuesOutOfRangeAreReportedAndRepaired) {
    Begin();
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    ASSERT_NE(nullptr, copy);
    copy->reals[kHeaderPosLinetypeScale] = -1.0;
    copy->reals[kHeaderPosTextHeight] = NAN;
    copy->values[kHeaderPosLayoutMode] = 7;
    {
        ConsoleCapture capture;
        EXPECT_EQ(2, AuditRun(0));
        EXPECT_TRUE(Has(capture.Text(), "Linetype scale")) << capture.Text();
        EXPECT_TRUE(Has(capture.Text(), MsgTextOr(kAuditGroupHeader, 1, "?"))) << capture.Text();
    }
    EXPECT_EQ(-1.0, copy->reals[kHeaderPosLinetypeScale]) << "without fix nothing changes";
    {
        ConsoleCapture capture;
        EXPECT_EQ(1, AuditRun(1)) << capture.Text();
    }
    EXPECT_EQ(1.0, copy->reals[kHeaderPosLinetypeScale]);
    EXPECT_EQ(0.2, copy->reals[kHeaderPosTextHeight]);
    EXPECT_EQ(1, copy->values[kHeaderPosLayoutMode]);
    ConsoleCapture capture;
    EXPECT_EQ(0, AuditRun(0)) << capture.Text();
    Drop();
}

// Two layers of one name: the earlier is renamed when fixing; the report file beside the drawing gets a
// page break after 60 lines.
TEST_F(AuditTest, DuplicateLayerNamesRenameTheEarlierAndTheReportFilePages) {
    Begin();
    for (int i = 0; i < 40; ++i) {
        const std::string name = "WALL" + std::to_string(i);
        AddLayer(name.c_str());
        AddLayer(name.c_str());
    }
    AuditReportSetting() = 1;
    AuditDrawingPathSet(Path("plan.dfd").c_str());
    {
        ConsoleCapture capture;
        EXPECT_EQ(2, AuditRun(0));
        EXPECT_EQ(40, Count(capture.Text(), "Duplicate name WALL")) << capture.Text();
    }
    EXPECT_EQ(81u, LayerNames().size()) << "without fix the names stay";
    {
        ConsoleCapture capture;
        EXPECT_EQ(1, AuditRun(1));
    }
    const std::string report = FileText(Path("plan.dfr"));
    EXPECT_TRUE(Has(report, "Duplicate name WALL39")) << report;
    EXPECT_TRUE(Has(report, "renamed to WALL0_1")) << report;
    EXPECT_TRUE(Has(report, "\f")) << "a report of more than 60 lines has a page break";
    const std::vector<std::string> names = LayerNames();
    EXPECT_EQ(1, std::count(names.begin(), names.end(), "WALL0"));
    EXPECT_EQ(1, std::count(names.begin(), names.end(), "WALL0_1"));
    LegacyTableEntry second{};
    ASSERT_EQ(0, LegacyTableFetch(LegacyTableHandleOf(kLegacyTableLayer), 2, &second));
    EXPECT_STREQ("WALL0", second.name) << "the later of the pair keeps its name";
    ConsoleCapture capture;
    EXPECT_EQ(0, AuditRun(0)) << capture.Text();
    Drop();
}

// The continuous linetype gets its six fixed checks: a damaged one is reported field by field and, when
// fixing, gets the default values back (the dashes, the length, the alignment, the description).
TEST_F(AuditTest, TheContinuousLinetypeIsCheckedAgainstItsFixedValues) {
    Begin();
    LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
    LegacyTableEntry entry{};
    const int at = TableLookupByNameInTables(linetypes, "CONTINUOUS", &entry);
    ASSERT_GE(at, 0);
    entry.dashCount = 2;
    entry.dashLength[0] = 1.0;
    entry.dashLength[1] = -0.5;
    entry.patternLength = 1.5;
    entry.alignment = 0;
    std::snprintf(entry.description, sizeof entry.description, "%s", "Dashes");
    ASSERT_EQ(0, LegacyTableStore(linetypes, at, &entry));
    {
        ConsoleCapture capture;
        EXPECT_EQ(2, AuditRun(0)) << capture.Text();
        for (const char* label : {"Dashes", "Length", "Alignment", "Description"})
            EXPECT_TRUE(Has(capture.Text(), label)) << label << ": " << capture.Text();
    }
    {
        ConsoleCapture capture;
        EXPECT_EQ(1, AuditRun(1)) << capture.Text();
        EXPECT_TRUE(Has(capture.Text(), "Total problems found: 4, fixed: 4")) << capture.Text();
    }
    LegacyTableEntry fixed{};
    ASSERT_EQ(0, LegacyTableFetch(linetypes, at, &fixed));
    EXPECT_EQ(0, fixed.dashCount);
    EXPECT_EQ(0.0, fixed.patternLength);
    EXPECT_EQ(kLinetypeAlignmentDefault, fixed.alignment);
    EXPECT_STREQ("Solid line", fixed.description);
    ConsoleCapture capture;
    EXPECT_EQ(0, AuditRun(0)) << capture.Text();
    Drop();
}

// Adds a block holding a line and, when it inserts itself, a reference to itself → the block's id.
ObjectId AddBlock(const char* name, bool insertsItself) {
    ApiDatabase* database = CurrentDatabaseWrapper();
    ApiSymbolTable* table = nullptr;
    EXPECT_EQ(kStatusOk, ObjectOpenAsTable(&table, DatabaseImplOf(database)->TableId(kRecordKindBlock),
                                           kOpenForWrite, 0));
    auto* record = new ApiBlockRecord();
    EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->SetName(name));
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0));
    IgnoreResult(ObjectClose(record));
    IgnoreResult(ObjectClose(table));
    const auto index = static_cast<std::int16_t>(IndexFromObjectId(id, kLegacyKindBlock));
    PendingBlockRecordSet(ObjectIdToNode(id));
    const auto fresh = [](EntityTypeCode type) -> LegacyEntityRecord& {
        IgnoreResult(CurrentObjectRelease());
        LegacyEntityRecord& r = EntityRecord();
        RecordClean(r);
        r.TypeCode = type;
        r.Normal[2] = 1;
        return r;
    };
    fresh(kTypeCodeBlockBegin);
    EXPECT_EQ(0, EntityAppendToBlock());
    LegacyEntityRecord& line = fresh(kTypeCodeLine);
    line.P2 = Point3(5, 0, 0);
    EXPECT_EQ(0, EntityAppendToBlock());
    if (insertsItself) {
        LegacyEntityRecord& self = fresh(kTypeCodeBlockRef);
        self.BlockIndex = index;
        self.P1 = Point3(7, 8, 0);
        self.Scale[0] = self.Scale[1] = self.Scale[2] = 1.0;
        EXPECT_EQ(0, EntityAppendToBlock());
    }
    fresh(kTypeCodeBlockEnd);
    EXPECT_EQ(0, EntityAppendToBlock());
    IgnoreResult(CurrentObjectRelease());
    PendingBlockRecordSet(nullptr);
    return id;
}

// The checks of entity types: a circle's radius, a text's height and width factor, and the attributes after
// a block reference checked as attribute definitions (their count reported). Without fix each bad size is
// reported; with fix it becomes 1 and is stored, and a second audit finds nothing.
TEST_F(AuditTest, EntitySizesAndAttributesAreCheckedByTheirTypesChecks) {
    Begin();
    const ObjectId block = AddBlock("TAGGED", false);
    const auto fresh = [](EntityTypeCode type) -> LegacyEntityRecord& {
        IgnoreResult(CurrentObjectRelease());
        LegacyEntityRecord& r = EntityRecord();
        RecordClean(r);
        r.TypeCode = type;
        r.Normal[2] = 1;
        return r;
    };
    LegacyEntityRecord& circle = fresh(kTypeCodeCircle);
    circle.Center = Point3(1, 1, 0);
    circle.Radius = 0;  // bad
    ASSERT_EQ(0, EntityAppendToSpace());
    const ObjectId circleId = EntityLast(1);
    LegacyEntityRecord& text = fresh(kTypeCodeText);
    text.TextPoint = Point3(0, 5, 0);
    text.TextHeight = 1;
    text.WidthFactor = 0;  // bad
    StrDupInto("label", &text.TextString);
    ASSERT_EQ(0, EntityAppendToSpace());
    LegacyEntityRecord& reference = fresh(kTypeCodeBlockRef);
    reference.BlockIndex = static_cast<std::int16_t>(IndexFromObjectId(block, kLegacyKindBlock));
    reference.P1 = Point3(10, 10, 0);
    reference.Scale[0] = reference.Scale[1] = reference.Scale[2] = 1.0;
    reference.EntitiesFollow = 1;
    ASSERT_EQ(0, EntityAppendToSpace());
    for (const double height : {1.0, -2.0}) {  // the second is bad
        LegacyEntityRecord& attribute = fresh(kTypeCodeAttribute);
        attribute.TextPoint = Point3(10, 10, 0);
        attribute.TextHeight = height;
        attribute.WidthFactor = 1;
        StrDupInto("TAG", &attribute.TagString);
        StrDupInto("value", &attribute.TextString);
        ASSERT_EQ(0, EntityAppendToSpace());
    }
    fresh(kTypeCodeSeqEnd);
    ASSERT_EQ(0, EntityAppendToSpace());
    IgnoreResult(CurrentObjectRelease());

    {
        ConsoleCapture capture;
        EXPECT_EQ(2, AuditRun(0));
        const std::string said = capture.Text();
        EXPECT_TRUE(Has(said, "2 attributes checked.")) << said;
        EXPECT_TRUE(Has(said, "Radius")) << said;
        EXPECT_TRUE(Has(said, "Width factor")) << said;
        EXPECT_TRUE(Has(said, "Height")) << said;
        EXPECT_TRUE(Has(said, "Total problems found: 3, fixed: 0")) << said;
    }
    {
        ConsoleCapture capture;
        EXPECT_EQ(1, AuditRun(1));
        EXPECT_TRUE(Has(capture.Text(), "Total problems found: 3, fixed: 3")) << capture.Text();
    }
    ASSERT_EQ(0, EntityLoadById(circleId));
    EXPECT_EQ(1.0, EntityRecord().Radius) << "the repair is stored";
    IgnoreResult(CurrentObjectRelease());
    {
        ConsoleCapture capture;
        EXPECT_EQ(0, AuditRun(0)) << capture.Text();
        EXPECT_TRUE(Has(capture.Text(), "2 attributes checked.")) << capture.Text();
    }
    Drop();
}

// The audit's object pass runs each object's own audit: a ray without a direction is found (and left)
// without fix, given one with fix, and a second audit finds nothing.
TEST_F(AuditTest, TheObjectPassRunsTheObjectsOwnAudit) {
    Begin();
    auto* ray = new ApiRay();
    ASSERT_NE(nullptr, ObjectImpl(ray));
    ApiRaySetBasePoint(ray, Point3(1, 2, 0));
    ApiRaySetDirection(ray, Vector3(0, 0, 0));
    ObjectId id = kNullObjectId;
    ASSERT_EQ(kStatusOk, EntityAddToSpaceOrFree(ray, &id));
    const auto direction = [id] {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
        Vector3 v;
        if (object) {
            ApiRayGetDirection(static_cast<ApiRay*>(object), &v);
            IgnoreResult(ObjectClose(object));
        }
        return v;
    };
    {
        ConsoleCapture capture;
        EXPECT_EQ(2, AuditRun(0));
        EXPECT_TRUE(Has(capture.Text(), "Total problems found: 1, fixed: 0")) << capture.Text();
    }
    EXPECT_EQ(0.0, direction().z) << "left as it was";
    {
        ConsoleCapture capture;
        EXPECT_EQ(1, AuditRun(1));
        EXPECT_TRUE(Has(capture.Text(), "Total problems found: 1, fixed: 1")) << capture.Text();
    }
    EXPECT_EQ(1.0, direction().z);
    ConsoleCapture capture;
    EXPECT_EQ(0, AuditRun(0)) << capture.Text();
    Drop();
}

// A block that inserts itself: the audit without fix prints the chain and changes nothing; with fix the
// inner reference becomes a text naming the block; a second audit finds nothing.
TEST_F(AuditTest, ASelfInsertingBlockIsReportedWithItsChainAndItsReferenceBecomesAText) {
    Begin();
    const ObjectId id = AddBlock("LOOP", true);
    {
        ConsoleCapture capture;
        EXPECT_EQ(2, AuditRun(0));
        EXPECT_TRUE(Has(capture.Text(), "A block contains itself:")) << capture.Text();
        EXPECT_TRUE(Has(capture.Text(), "LOOP inserts LOOP")) << capture.Text();
    }
    {
        ConsoleCapture capture;
        EXPECT_EQ(1, AuditRun(1)) << capture.Text();
        EXPECT_TRUE(Has(capture.Text(), "The reference to LOOP inside LOOP is replaced by a text."))
            << capture.Text();
    }
    // The block now holds the line and a text naming the block.
    IdResolveAndForward(&GlobalEntityReader(), id, 1);
    std::vector<int> types;
    std::string text;
    while (EntityReadNext() == 0 && EntityRecord().TypeCode != kTypeCodeBlockEnd) {
        types.push_back(EntityRecord().TypeCode);
        if (EntityRecord().TypeCode == kTypeCodeText && EntityRecord().TextString)
            text = EntityRecord().TextString;
    }
    IgnoreResult(CurrentObjectRelease());
    EXPECT_EQ((std::vector<int>{kTypeCodeLine, kTypeCodeText}), types);
    EXPECT_EQ("Reference to block LOOP removed", text);
    ConsoleCapture capture;
    EXPECT_EQ(0, AuditRun(0)) << capture.Text();
    Drop();
}

// Appends a paper-space viewport numbered number, centred at (x, 5).
void AddPaperViewport(int number, double x) {
    EntityNewOfType(kTypeCodeViewport);
    LegacyEntityRecord& r = EntityRecord();
    r.PaperSpace = 1;
    r.Center = Point3(x, 5, 0);
    r.SpanWidth = 4;
    r.SpanHeight = 2;
    r.ViewportIndex = static_cast<std::int16_t>(number);
    EXPECT_EQ(0, EntityAppendAndDraw());
}

// A block record of the table, added unchecked (dependent names carry the separator) → its id. external:
// an external reference naming drawing; dependsOn: a dependent, resolved record depending on that block.
ObjectId AddBlockRecord(const char* name, bool external, const char* drawing, ObjectId dependsOn) {
    ApiSymbolTable* table = nullptr;
    EXPECT_EQ(kStatusOk,
              ObjectOpenAsTable(&table, DatabaseImplOf(CurrentDatabaseWrapper())->TableId(kRecordKindBlock),
                                kOpenForWrite, 0));
    auto* record = new ApiBlockRecord();
    auto* impl = static_cast<BlockRecordImpl*>(TableRecordImplOf(record));
    EXPECT_EQ(kStatusOk, impl->StoreName(name));
    if (external) {
        impl->flags[2] = 1;
        impl->value = 1;
        StrDupInto(drawing, &impl->text);
    }
    if (dependsOn != kNullObjectId) {
        impl->dependent = 1;
        impl->value = 1;
        impl->dependencyBlockId = dependsOn;
    }
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->TableAddRecord(&id, record, 0, 0));
    IgnoreResult(ObjectClose(record));
    IgnoreResult(ObjectClose(table));
    return id;
}

// The external-reference checks of a dependent, resolved block, by rows: the block SITE|DOOR depends on an
// external reference (or not), whose drawing is named (or not). Without fix each problem is reported and
// the result is 2; with fix the row's repair is made (pointed at the external reference its prefix names,
// or erased) and a second audit finds nothing, or the problem stays (no drawing can be guessed).
TEST_F(AuditTest, DependentBlocksAreCheckedAgainstTheExternalReferenceTheyComeFrom) {
    enum Target { kSite, kOther, kPlain };
    const struct Row {
        const char* name;
        const char* dependent;  // the dependent block's name
        Target target;          // the block it depends on
        const char* siteDrawing;
        const char* line;   // the report line ("" none)
        int fixed;          // AuditRun(1): 0 clean, 1 repaired, 2 left
        const char* after;  // what the dependent depends on after the fix ("" erased)
    } rows[] = {
        {"sound", "SITE|DOOR", kSite, "site.dfd", "", 0, "SITE"},
        {"depends on a plain block, its prefix names one", "SITE|DOOR", kPlain, "site.dfd",
         "Block SITE|DOOR depends on entry", 1, "SITE"},
        {"depends on a plain block, its prefix names none", "GONE|DOOR", kPlain, "site.dfd",
         "Block GONE|DOOR depends on entry", 1, ""},
        {"depends on another reference", "SITE|DOOR", kOther, "site.dfd",
         "Block SITE|DOOR: its name does not begin with OTHER", 1, "SITE"},
        {"another reference, its prefix names none", "GONE|DOOR", kOther, "site.dfd",
         "Block GONE|DOOR: its name does not begin with OTHER", 2, "OTHER"},
        {"the reference names no drawing", "SITE|DOOR", kSite, "",
         "External reference SITE names no drawing.", 2, "SITE"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Begin();
        const ObjectId site = AddBlockRecord("SITE", true, row.siteDrawing, kNullObjectId);
        const ObjectId other = AddBlockRecord("OTHER", true, "other.dfd", kNullObjectId);
        const ObjectId plain = AddBlock("PLAIN", false);
        const ObjectId target = row.target == kSite ? site : row.target == kOther ? other : plain;
        const ObjectId dependent = AddBlockRecord(row.dependent, false, nullptr, target);
        const int index = IndexFromObjectId(dependent, kLegacyKindBlock);
        for (const int fix : {0, 1}) {
            ConsoleCapture capture;
            const int result = AuditRun(fix);
            EXPECT_EQ(fix == 0 ? (row.fixed == 0 ? 0 : 2) : row.fixed, result) << capture.Text();
            if (*row.line) {
                EXPECT_EQ(1, Count(capture.Text(), row.line)) << capture.Text();
            } else {
                EXPECT_FALSE(Has(capture.Text(), "external reference")) << capture.Text();
            }
        }
        LegacyTableHandle* blocks = LegacyTableHandleOf(kLegacyTableBlock);
        LegacyTableEntry entry{};
        ASSERT_EQ(0, LegacyTableFetch(blocks, index, &entry));
        if (*row.after) {
            EXPECT_FALSE(entry.flags & 0x80);
            LegacyTableEntry depended{};
            ASSERT_EQ(0, LegacyTableFetch(blocks, entry.dependencyIndex, &depended));
            EXPECT_STREQ(row.after, depended.name);
        } else {
            EXPECT_TRUE(entry.flags & 0x80) << "erased";
        }
        if (row.fixed < 2) {
            ConsoleCapture capture;
            EXPECT_EQ(0, AuditRun(0)) << capture.Text();
        }
        char* drawing = BlockExternalName(IndexFromObjectId(site, kLegacyKindBlock));
        EXPECT_STREQ(row.siteDrawing, drawing ? drawing : "(none)");
        MemFree(drawing);
        EXPECT_EQ(nullptr, BlockExternalName(IndexFromObjectId(plain, kLegacyKindBlock)));
        Drop();
    }
}

// A layer whose linetype is no live linetype is pointed at one the drawing holds: the continuous one, else
// the first live one. With none held the problem is reported and the reference left as it was: a repair
// never points at nothing.
TEST_F(AuditTest, ALayersBadLinetypeIsPointedOnlyAtALinetypeTheDrawingHolds) {
    const struct Row {
        const char* name;
        std::vector<const char*> erased;  // linetypes erased before the audit
        int fixed;                        // AuditRun(1)
        const char* after;                // the layer's linetype afterwards ("" left as it was)
    } rows[] = {
        {"the continuous linetype held", {}, 0, "CONTINUOUS"},
        {"the continuous one erased, another held", {"CONTINUOUS"}, 1, "DASH"},
        {"no linetype held", {"CONTINUOUS", "DASH"}, 2, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Begin();
        LegacyTableHandle* linetypes = LegacyTableHandleOf(kLegacyTableLinetype);
        LegacyTableEntry dash{};
        std::snprintf(dash.name, sizeof dash.name, "%s", "DASH");
        const int dashIndex = LegacyTableCount(linetypes);
        ASSERT_EQ(0, LegacyTableStore(linetypes, dashIndex, &dash));
        const int layer = AddLayer("WALLS");
        for (const char* name : row.erased) {
            LegacyTableEntry entry{};
            const int at = TableLookupByNameInTables(linetypes, name, &entry);
            ASSERT_GE(at, 0) << name;
            ObjectId id = kNullObjectId;
            ASSERT_EQ(kStatusOk,
                      ObjectIdFromIndexSlow(&id, at, kLegacyKindLinetype, CurrentDatabaseWrapper()));
            ApiObject* record = nullptr;
            ASSERT_EQ(kStatusOk, ObjectOpen(&record, id, kOpenForWrite, 0));
            ASSERT_EQ(kStatusOk, DbObjectErase(record, 1));
            ASSERT_EQ(kStatusOk, ObjectClose(record));
        }
        LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
        LegacyTableEntry before{};
        ASSERT_EQ(0, LegacyTableFetch(layers, layer, &before));
        {
            ConsoleCapture capture;
            EXPECT_EQ(row.fixed == 0 ? 0 : 2, AuditRun(0)) << capture.Text();
        }
        {
            ConsoleCapture capture;
            EXPECT_EQ(row.fixed, AuditRun(1)) << capture.Text();
            EXPECT_EQ(row.fixed != 0, Has(capture.Text(), "Layer linetype")) << capture.Text();
        }
        LegacyTableEntry after{};
        ASSERT_EQ(0, LegacyTableFetch(layers, layer, &after));
        if (*row.after) {
            LegacyTableEntry linetype{};
            ASSERT_EQ(0, LegacyTableFetch(linetypes, after.linetypeIndex, &linetype));
            EXPECT_STREQ(row.after, linetype.name);
            EXPECT_FALSE(linetype.flags & 0x80);
            ConsoleCapture capture;
            EXPECT_EQ(0, AuditRun(0)) << capture.Text();
        } else {
            EXPECT_EQ(before.linetypeIndex, after.linetypeIndex) << "left as it was";
            EXPECT_EQ(-1, AuditLinetypeHeld());
        }
        Drop();
    }
}

// The linetype listing names the drawing of the external reference a resolved dependent linetype comes
// from; an unresolved one says so.
TEST_F(AuditTest, ADependentLinetypeListsTheDrawingOfItsExternalReference) {
    Begin();
    const ObjectId site = AddBlockRecord("SITE", true, "plans/site.dfd", kNullObjectId);
    const struct {
        const char* name;
        int state;  // 1 resolved, 2 unresolved
    } linetypes[] = {{"SITE|DASH", 1}, {"GONE|DOT", 2}};
    for (const auto& l : linetypes) {
        ApiSymbolTable* table = nullptr;
        ASSERT_EQ(
            kStatusOk,
            ObjectOpenAsTable(&table, DatabaseImplOf(CurrentDatabaseWrapper())->TableId(kRecordKindLinetype),
                              kOpenForWrite, 0));
        auto* record = new ApiLinetypeRecord();
        TableRecordImpl* impl = TableRecordImplOf(record);
        EXPECT_EQ(kStatusOk, impl->StoreName(l.name));
        impl->dependent = 1;
        impl->value = l.state;
        if (l.state == 1) impl->dependencyBlockId = site;
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->TableAddRecord(&id, record, 0, 0));
        IgnoreResult(ObjectClose(record));
        IgnoreResult(ObjectClose(table));
    }
    Keys("*|*\n");
    ConsoleCapture capture;
    LinetypeList(0, 1);
    const std::string text = capture.Text();
    const auto line = [&text](const char* name) {
        const std::size_t at = text.find(name);
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    EXPECT_TRUE(Has(line("SITE|DASH"), "plans/site.dfd")) << text;
    EXPECT_TRUE(Has(line("GONE|DOT"), "(not resolved)")) << text;
    Drop();
}

TEST_F(AuditTest, ReportPathIsTheDrawingsWithTheReportExtension) {
    EXPECT_EQ("/plans/site.dfr", AuditReportPath("/plans/site.dfd"));
    EXPECT_EQ("/pl.ans/site.dfr", AuditReportPath("/pl.ans/site"));
    EXPECT_EQ("site.dfr", AuditReportPath("site.dfd"));
}

// A report file that cannot be opened ends the audit with 2 and its message, before anything is checked.
TEST_F(AuditTest, AReportFileThatCannotBeOpenedAnswersTwo) {
    Begin();
    HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    ASSERT_NE(nullptr, copy);
    copy->reals[kHeaderPosLinetypeScale] = -1.0;
    AuditReportSetting() = 1;
    AuditDrawingPathSet(Path("no/such/folder/plan.dfd").c_str());
    {
        ConsoleCapture capture;
        EXPECT_EQ(2, AuditRun(1));
        EXPECT_TRUE(Has(capture.Text(), "The audit report file")) << capture.Text();
    }
    EXPECT_EQ(-1.0, copy->reals[kHeaderPosLinetypeScale]) << "nothing was repaired";
    Drop();
}

// A session of its own, for a child process: the settings file it is given is read as the program's
// start-up reads it (once per process), then AUDIT runs through the command loop on a drawing.
class AuditSettingsSession : public AuditTest {
public:
    void TestBody() override {}
    // → "status <exit status> report <written|none|wrong>".
    std::string AuditWithSettings(const char* settings) {
        SetUp();
        std::ofstream(Path("settings.ini"), std::ios::trunc) << settings;
        std::snprintf(ProgramStartupState().configDirectory, sizeof ProgramStartupState().configDirectory,
                      "%s", Path("").c_str());
        SettingsFileOpen(nullptr);
        const std::string plan = MakeDrawing("plan");
        const int status = Run(plan, Script("AUDIT\nN\nQUIT\n"));
        const std::string report = Path(std::string("plan") + kAuditReportExtension);
        const std::string text = Bytes(report);
        const char* said = !Exists(report)                                  ? "none"
                           : Has(text, "Total problems found: 0, fixed: 0") ? "written"
                                                                            : "wrong";
        TearDown();
        return "status " + std::to_string(status) + " report " + said;
    }
};

// The user's setting: a session whose settings file holds [Audit] ReportFile=1 writes the report beside the
// drawing when AUDIT runs; 0, or no key, writes none. Each case runs in a child process.
TEST(AuditSettingsDeathTest, TheSettingsFileKeyWritesTheReportBesideTheDrawing) {
    const struct Case {
        const char* settings;
        const char* said;
    } cases[] = {
        {"[Audit]\nReportFile=1\n", "status 0 report written"},
        {"[Audit]\nReportFile=0\n", "status 0 report none"},
        {"[Startup]\nPagingPeriod=0\n", "status 0 report none"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                AuditSettingsSession session;
                std::fprintf(stderr, "%s\n", session.AuditWithSettings(c.settings).c_str());
                std::exit(0);
            },
            testing::ExitedWithCode(0), c.said)
            << c.settings;
    }
}

// ---- Through the command loop
// -------------------------------------------------------------------------------

// A drawing with a circle at a NaN elevation and a text turned 7 radians: AUDIT without fix reports two
// problems and changes nothing; with fix repairs both; again without fix finds none. GROUP, LINETYPE and
// LTSCALE follow; END saves and the reopened drawing has the group, the linetype and the scale.
TEST_F(AuditTest, ScriptAuditsMakesAGroupLoadsALinetypeSetsTheScaleAndSaves) {
    const std::string plan = MakeDrawing("plan", [] {
        EntityNewOfType(kTypeCodeCircle);
        EntityRecord().Center = Point3(5, 5, 0);
        EntityRecord().Radius = 2;
        EXPECT_EQ(0, EntityAppendAndDraw());
        EntityNewOfType(kTypeCodeText);
        EntityRecord().TextPoint = Point3(1, 1, 0);
        EntityRecord().TextHeight = 1;
        EntityRecord().Rotation = 7.0;
        StrDupInto("label", &EntityRecord().TextString);
        EXPECT_EQ(0, EntityAppendAndDraw());
    });
    const int status = Run(plan, Script("AUDIT\nN\nAUDIT\nY\nAUDIT\nN\n"
                                        "GROUP\nCreate\nDOORS\nfront doors\nL\n\n"
                                        "LINETYPE\nLoad\nDASH,AXIS\n\nLTSCALE\n2.5\nEND\n"));
    EXPECT_EQ(0, status) << Output();
    EXPECT_TRUE(Has(Output(), "Total problems found: 1, fixed: 0")) << Output();
    EXPECT_TRUE(Has(Output(), "Total problems found: 1, fixed: 1")) << Output();
    EXPECT_TRUE(Has(Output(), "Total problems found: 0, fixed: 0")) << Output();
    EXPECT_TRUE(Has(Output(), "Group DOORS has been made with 1 members.")) << Output();
    EXPECT_TRUE(Has(Output(), "Linetype AXIS loaded.")) << Output();

    SessionLoopReset();
    SessionModesGet().interactive = 0;
    EXPECT_EQ(0, Run(plan, Script("AUDIT\nN\nGROUP\nList\nLINETYPE\nList\n\n\nLTSCALE\n\nQUIT\n", "look")));
    EXPECT_TRUE(Has(Output(), "Total problems found: 0, fixed: 0")) << Output();
    EXPECT_TRUE(Has(Output(), "Group DOORS: 1 members, selectable - front doors")) << Output();
    EXPECT_TRUE(Has(Output(), "AXIS             Axis")) << Output();
    EXPECT_TRUE(Has(Output(), "DASH             Dash")) << Output();
    EXPECT_TRUE(Has(Output(), "New linetype scale <2.5>")) << Output();
}

// Viewport-number records damaged in a saved drawing: the audit through the command loop reports them, fixes
// them, and the drawing saved by END reopens clean.
TEST_F(AuditTest, DamagedViewportRecordsAreFixedThroughTheCommandLoopAndStayFixed) {
    const std::string plan = MakeDrawing("records", [] {
        ViewportRecordStore(0, ViewportRecord{kVpRecordErased, kNullObjectId, 0});
        ViewportRecordStore(1, ViewportRecord{kVpRecordActive, kNullObjectId, 0});
        ViewportRecordStore(2, ViewportRecord{kVpRecordActive, kNullObjectId, 0});
        LegacyTableHandle* records = LegacyTableHandleOf(kLegacyTableViewportEntity);
        LegacyTableEntry entry{};
        ASSERT_EQ(0, LegacyTableFetch(records, 2, &entry));
        std::snprintf(entry.name, sizeof entry.name, "%s", "2F5N7C3");  // unknown bits, a link and a setting
        ASSERT_EQ(0, LegacyTableStore(records, 2, &entry));
    });
    EXPECT_EQ(0, Run(plan, Script("AUDIT\nN\nAUDIT\nY\nEND\n"))) << Output();
    EXPECT_TRUE(Has(Output(), "Total problems found: 3, fixed: 0")) << Output();
    EXPECT_TRUE(Has(Output(), "Total problems found: 3, fixed: 3")) << Output();
    for (const char* label : {"Record flags", "Record link", "Current viewport"})
        EXPECT_TRUE(Has(Output(), label)) << label << ": " << Output();
    SessionLoopReset();
    EXPECT_EQ(0, Run(plan, Script("AUDIT\nN\nQUIT\n", "look"))) << Output();
    EXPECT_TRUE(Has(Output(), "Total problems found: 0, fixed: 0")) << Output();
    EXPECT_FALSE(Has(Output(), "Record flags")) << Output();
}

// A damaged drawing answered yes at a terminal is opened by recovery and audited in fix mode before the
// commands typed after it.
TEST_F(AuditTest, ARecoveredDrawingIsAuditedBeforeItsCommands) {
    const std::string damaged = Path("damaged.dfd");
    { std::ofstream(damaged) << "not a drawing at all, only some text of the right length and more of it"; }
    SessionModesGet().interactive = 1;
    EXPECT_EQ(0, Run(damaged, "", "Y\nAUDIT\nN\nEND\n")) << Output();
    EXPECT_TRUE(Has(Output(), "Audit after recovery")) << Output();
    EXPECT_TRUE(Has(Output(), "Total problems found: 0, fixed: 0")) << Output();
}

// A damage table of drawings our writer saved with one bad but readable value, opened by the recovering
// open and audited as the session does: the row's report line, result 1; a second audit without fix
// answers 0.
TEST_F(AuditTest, DamagedDrawingsOpenedByRecoveryAreAuditedAndRepaired) {
    const struct Row {
        const char* name;
        void (*setUp)();
        const char* line;
        // The fix's result and summary, and how many entities the repair removes.
        int result = 1;
        const char* summary = "Total problems found: 1, fixed: 1";
        std::size_t removed = 0;
    } rows[] = {
        {"NaN elevation",
         [] {
             EntityNewOfType(kTypeCodeCircle);
             EntityRecord().Center = Point3(5, 5, 0);
             EntityRecord().Radius = 2;
             EntityRecord().Elevation = std::nan("");
             EXPECT_EQ(0, EntityAppendAndDraw());
         },
         "The elevation is not a number."},
        {"a text turned 7 radians",
         [] {
             EntityNewOfType(kTypeCodeText);
             EntityRecord().TextPoint = Point3(1, 1, 0);
             EntityRecord().TextHeight = 1;
             EntityRecord().Rotation = 7.0;
             StrDupInto("label", &EntityRecord().TextString);
             EXPECT_EQ(0, EntityAppendAndDraw());
         },
         "The angle 7 is outside 0 to 2 pi."},
        {"colour 300",
         [] {
             EntityNewOfType(kTypeCodeLine);
             EntityRecord().P2 = Point3(4, 0, 0);
             EXPECT_EQ(0, EntityAppendAndDraw());
             // The colour setters refuse 300; the stored field holds it (a damaged but readable value).
             ApiObject* line = nullptr;
             ASSERT_EQ(kStatusOk, ObjectOpen(&line, EntityLast(1), kOpenForWrite, 0));
             EntityImpl* impl = EntityImplOf(ObjectImpl(line));
             impl->SetEntityFlags((impl->EntityFlags() & ~kEntityColorMask) | 300u);
             EXPECT_EQ(kStatusOk, ObjectClose(line));
         },
         "Colour 300 is out of range."},
        {"an extrusion direction of length 2",
         [] {
             EntityNewOfType(kTypeCodeCircle);
             EntityRecord().Center = Point3(5, 5, 0);
             EntityRecord().Radius = 2;
             EntityRecord().Normal[2] = 2.0;
             EXPECT_EQ(0, EntityAppendAndDraw());
         },
         "The extrusion direction has the length 2."},
        {"an extrusion direction of length 0",
         [] {
             EntityNewOfType(kTypeCodeCircle);
             EntityRecord().Center = Point3(5, 5, 0);
             EntityRecord().Radius = 2;
             EntityRecord().Normal[2] = 0.0;
             EXPECT_EQ(0, EntityAppendAndDraw());
         },
         "The extrusion direction has the length 0."},
        {"a block that inserts itself", [] { AddBlock("LOOP", true); }, "A block contains itself:"},
        {"two layers of one name",
         [] {
             AddLayer("WALLS");
             AddLayer("WALLS");
         },
         "Duplicate name WALLS in the layer table."},
        {"a viewport record linked to itself",
         [] {
             ViewportRecordStore(0, ViewportRecord{kVpRecordErased, kNullObjectId, 0});
             ViewportRecordStore(1, ViewportRecord{kVpRecordActive, kNullObjectId, 2});
             ViewportRecordStore(2, ViewportRecord{kVpRecordActive, kNullObjectId, 2});
         },
         "Record link"},
        {"a paper viewport whose record is erased",
         [] {
             ViewportRecordStore(0, ViewportRecord{kVpRecordErased, kNullObjectId, 0});
             ViewportRecordStore(1, ViewportRecord{kVpRecordActive, kNullObjectId, 0});
             ViewportRecordStore(2, ViewportRecord{kVpRecordErased, kNullObjectId, 0});
             EntityNewOfType(kTypeCodeViewport);
             LegacyEntityRecord& r = EntityRecord();
             r.PaperSpace = 1;
             r.Center = Point3(10, 5, 0);
             r.SpanWidth = 4;
             r.SpanHeight = 2;
             r.ViewportIndex = 2;
             EXPECT_EQ(0, EntityAppendAndDraw());
         },
         "Viewport table entry 2 is erased."},
        // A number used twice is reported and left: no number can be chosen for either.
        {"two viewports numbered 3",
         [] {
             ViewportRecordStore(0, ViewportRecord{kVpRecordErased, kNullObjectId, 0});
             ViewportRecordStore(1, ViewportRecord{kVpRecordActive, kNullObjectId, 0});
             ViewportRecordStore(2, ViewportRecord{kVpRecordActive, kNullObjectId, 0});
             ViewportRecordStore(3, ViewportRecord{kVpRecordActive, kNullObjectId, 0});
             for (int i = 0; i < 2; ++i) AddPaperViewport(3, 10.0 + 5 * i);
         },
         "Viewport number 3 is used twice.", 2, "Total problems found: 1, fixed: 0"},
        // In the model layout the second overall viewport is not shown: it is erased.
        {"a second overall viewport",
         [] {
             ViewportRecordStore(0, ViewportRecord{kVpRecordErased, kNullObjectId, 0});
             ViewportRecordStore(1, ViewportRecord{kVpRecordActive, kNullObjectId, 0});
             for (int i = 0; i < 2; ++i) AddPaperViewport(1, 10.0 + 5 * i);
         },
         "A second overall viewport exists.", 1, "Total problems found: 1, fixed: 1", 1},
    };
    int n = 0;
    for (const Row& row : rows)
        for (const bool destroyHeader : {false, true}) {
        SCOPED_TRACE(std::string(row.name) + (destroyHeader ? ", the header section destroyed" : ""));
        const std::string plan = MakeDrawing("damaged" + std::to_string(++n), row.setUp);
        if (destroyHeader) {
            // Every byte of the header-variable section overwritten: the recovering open takes the
            // defaults for the header and still finds the objects.
            FileHeader header;
            PagedFile* in = StreamOpen(plan.c_str(), "rb");
            ASSERT_NE(nullptr, in);
            DrawingFileFiler filer;
            DrawingFileFilerAttach(&filer, in);
            ASSERT_EQ(kStatusOk, DrawingFileHeaderRead(&header, &filer));
            StreamClose(in);
            std::fstream file(plan, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(header.fixed[kFileSectionHeaderVars].offset);
            const std::string junk(header.fixed[kFileSectionHeaderVars].size, '\xFF');
            file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
            ASSERT_TRUE(file.good());
        }
        PagedFile* stream = StreamOpen(plan.c_str(), "rb");
        ASSERT_NE(nullptr, stream);
        ApiDatabase* database = nullptr;
        ASSERT_EQ(1, DrawingStreamLoad(&database, stream, 1, 0, nullptr));
        DatabaseMakeCurrent(database);
        LegacyIdCachesReset();
        EntityReaderReset();
        EntityAppendReset();
        // What the repair must leave alone: every entity's type, first point, centre and text point, every
        // table's count.
        const auto snapshot = [] {
            std::vector<std::string> seen;
            EntityReaderRewind();
            while (EntityReadNext() == 0) {
                const LegacyEntityRecord& r = EntityRecord();
                seen.push_back(std::to_string(r.TypeCode) + " " + std::to_string(r.P1.x) + "," +
                               std::to_string(r.P1.y) + " centre " + std::to_string(r.Center.x) + "," +
                               std::to_string(r.Center.y) + " text " + std::to_string(r.TextPoint.x) + "," +
                               std::to_string(r.TextPoint.y));
            }
            IgnoreResult(CurrentObjectRelease());
            for (int kind = 1; kind <= kLegacyTableCount; ++kind) {
                const LegacyTableHandle* handle = LegacyTableHandleOf(kind);
                seen.push_back("table " + std::to_string(kind) + ": " +
                               std::to_string(handle && handle->tableId != kNullObjectId ? LegacyTableCount(handle)
                                                                                         : -1));
            }
            return seen;
        };
        const std::vector<std::string> original = snapshot();
        for (int look = 0; look < 2; ++look) {
            ConsoleCapture capture;
            EXPECT_EQ(2, AuditRun(0)) << "without fix, and nothing changed: " << capture.Text();
            EXPECT_TRUE(Has(capture.Text(), row.line)) << capture.Text();
        }
        {
            ConsoleCapture capture;
            EXPECT_EQ(row.result, AuditRecoveryReport()) << capture.Text();
            EXPECT_TRUE(Has(capture.Text(), row.line)) << capture.Text();
            EXPECT_TRUE(Has(capture.Text(), row.summary)) << capture.Text();
            EXPECT_TRUE(Has(capture.Text(), row.result == 1 ? "Audit after recovery: every problem was fixed."
                                                            : "Audit after recovery: problems remain."))
                << capture.Text();
        }
        if (row.removed == 0) {
            EXPECT_EQ(original, snapshot()) << "the repair changed nothing else";
        } else {
            const std::vector<std::string> after = snapshot();
            EXPECT_EQ(original.size() - row.removed, after.size());
            for (const std::string& seen : after)
                EXPECT_NE(original.end(), std::find(original.begin(), original.end(), seen)) << seen;
        }
        ConsoleCapture capture;
        EXPECT_EQ(row.result == 1 ? 0 : 2, AuditRun(0)) << capture.Text();
        CurrentDrawingDrop();
    }
}

// End to end: a drawing our writer saved, its header section destroyed and a circle at a NaN elevation in
// it, is named on the command line; the script confirms the recovering open, which audits and repairs it,
// then audits again, makes a group, loads a linetype, sets the scale and saves. Reopened normally, the
// drawing is sound and keeps all of it.
TEST_F(AuditTest, AScriptRecoversADamagedDrawingAuditsMakesAGroupLoadsALinetypeAndSaves) {
    const std::string plan = MakeDrawing("site", [] {
        EntityNewOfType(kTypeCodeCircle);
        EntityRecord().Center = Point3(5, 5, 0);
        EntityRecord().Radius = 2;
        EntityRecord().Elevation = std::nan("");
        EXPECT_EQ(0, EntityAppendAndDraw());
    });
    {
        FileHeader header;
        PagedFile* in = StreamOpen(plan.c_str(), "rb");
        ASSERT_NE(nullptr, in);
        DrawingFileFiler filer;
        DrawingFileFilerAttach(&filer, in);
        ASSERT_EQ(kStatusOk, DrawingFileHeaderRead(&header, &filer));
        StreamClose(in);
        std::fstream file(plan, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(header.fixed[kFileSectionHeaderVars].offset);
        const std::string junk(header.fixed[kFileSectionHeaderVars].size, '\xFF');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        ASSERT_TRUE(file.good());
    }
    // Off a terminal a damaged drawing ends the run before its script: the recovery is confirmed at one.
    SessionModesGet().interactive = 1;
    EXPECT_EQ(0, Run(plan, "",
                     "Y\nAUDIT\nN\nGROUP\nCreate\nRINGS\nthe circle\nL\n\nLINETYPE\nLoad\nDASH\n\nLTSCALE\n2.5\nEND\n"))
        << Output();
    EXPECT_TRUE(Has(Output(), "The elevation is not a number.")) << Output();
    EXPECT_TRUE(Has(Output(), "Audit after recovery: every problem was fixed.")) << Output();
    EXPECT_TRUE(Has(Output(), "Total problems found: 0, fixed: 0"))
        << "the audit after the repair: " << Output();
    EXPECT_TRUE(Has(Output(), "Group RINGS has been made with 1 members.")) << Output();
    EXPECT_TRUE(Has(Output(), "Linetype DASH loaded.")) << Output();

    SessionLoopReset();
    EXPECT_EQ(0, Run(plan, Script("AUDIT\nN\nGROUP\nList\nLINETYPE\nList\n\n\nLTSCALE\n\nQUIT\n", "look")))
        << Output();
    EXPECT_FALSE(Has(Output(), "damaged")) << "opened normally: " << Output();
    EXPECT_TRUE(Has(Output(), "Total problems found: 0, fixed: 0")) << Output();
    EXPECT_TRUE(Has(Output(), "Group RINGS: 1 members, selectable - the circle")) << Output();
    EXPECT_TRUE(Has(Output(), "DASH             Dash")) << Output();
    EXPECT_TRUE(Has(Output(), "New linetype scale <2.5>")) << Output();
}

// A drawing holding what the commands make (block definitions with their begin and end markers, a
// polyline with its vertices and sequence end, a reference with attributes, a hatch) reopens with every
// object readable, audits clean and saves again, twice.
TEST_F(AuditTest, EveryObjectTheCommandsMakeReadsBackAndTheDrawingSavesAgain) {
    const std::string plan = MakeDrawing("made", [] {
        const ObjectId block = AddBlock("PART", false);
        EntityNewOfType(kTypeCodeBlockRef);
        EntityRecord().BlockIndex = static_cast<std::int16_t>(IndexFromObjectId(block, kLegacyKindBlock));
        EntityRecord().P1 = Point3(20, 0, 0);
        EntityRecord().Scale[0] = EntityRecord().Scale[1] = EntityRecord().Scale[2] = 1.0;
        EXPECT_EQ(0, EntityAppendAndDraw());
        EntityNewOfType(kTypeCodeCircle);
        EntityRecord().Center = Point3(5, 5, 0);
        EntityRecord().Radius = 2;
        EXPECT_EQ(0, EntityAppendAndDraw());
    });
    EXPECT_EQ(0, Run(plan, Script("POLYLINE\n0,0\n10,0\n10,8\n0,8\nC\n"
                                  "HATCH\nU\n0\n1\nN\nS\nL\n\n\nAUDIT\nN\nEND\n")))
        << Output();
    for (int again = 0; again < 2; ++again) {
        SessionLoopReset();
        EXPECT_EQ(0, Run(plan, Script("AUDIT\nN\nEND\n", "again" + std::to_string(again)))) << Output();
        EXPECT_FALSE(Has(Output(), "could not be read")) << Output();
        EXPECT_FALSE(Has(Output(), "could not be saved")) << Output();
        EXPECT_TRUE(Has(Output(), "Total problems found: 0, fixed: 0")) << Output();
        EXPECT_TRUE(Has(Output(), "2 blocks audited")) << "the reference's block and the hatch's: " << Output();
    }
}

// LTSCALE: a new value is recorded for undo and regenerates; the same value again records nothing and does
// not regenerate. The listing puts a blank line before the 1st, 6th and 11th linetype and says when none
// matches.
TEST_F(AuditTest, LinetypeScaleUndoAndTheListingsPages) {
    const std::string plan = MakeDrawing("plan");
    EXPECT_EQ(0, Run(plan, Script("LTSCALE\n3\nLTSCALE\n3\nUNDO\n2\nLTSCALE\n\nQUIT\n"))) << Output();
    EXPECT_EQ(1, Count(Output(), "Regenerating drawing."))
        << "the unchanged value does not regenerate: " << Output();
    EXPECT_EQ(1, Count(Output(), "New linetype scale <3>: 3")) << Output();
    EXPECT_TRUE(Has(Output(), "New linetype scale <1>: \n")) << "undo took the new value back: " << Output();

    SessionLoopReset();
    EXPECT_EQ(0, Run(plan, Script("LINETYPE\nLoad\n*\nList\n\nList\nNONE*\n\nQUIT\n", "list"))) << Output();
    const std::size_t from = Output().find("Linetypes loaded in the drawing");
    ASSERT_NE(std::string::npos, from) << Output();
    const std::string listing = Output().substr(from, Output().find("Linetype option", from) - from);
    EXPECT_EQ(3, Count(listing, "\n\n")) << "12 linetypes: blanks before the 1st, 6th and 11th: " << listing;
    EXPECT_TRUE(Has(Output(), "No linetype matches.")) << Output();
}

// Object selection's steps take a pick's group members through the group command's collection, and its
// named-group option is the selection by group name: both installed at start-up.
TEST_F(AuditTest, ObjectSelectionReachesTheGroupCommandThroughItsHooks) {
    const GroupMembersCollectFn collect = GroupMembersCollectHookSet(nullptr);
    GroupMembersCollectHookSet(collect);
    EXPECT_EQ(&GroupMembersCollect, collect);
    const GroupSelectionOptionFn option = GroupSelectionOptionSet(nullptr);
    GroupSelectionOptionSet(option);
    EXPECT_EQ(&GroupSelectionOption, option);
}

// ---- Groups
// -------------------------------------------------------------------------------------------------

// Members selected by group name only when eligible; an unselectable group is named and skipped; renames
// refused with their errors.
TEST_F(AuditTest, GroupSelectionTakesOnlyEligibleMembers) {
    Begin();
    std::vector<ObjectId> ids;
    const int off = AddLayer("OFF", -3);
    for (int i = 0; i < 3; ++i) {
        EntityNewOfType(kTypeCodeCircle);
        EntityRecord().Center = Point3(i, 0, 0);
        EntityRecord().Radius = 1;
        if (i == 2) EntityRecord().LayerIndex = static_cast<std::int16_t>(off);
        ASSERT_EQ(0, EntityAppendAndDraw());
        ids.push_back(CurrentEntityId() ? CurrentEntityId() : EntityLast(1));
    }
    ids[2] = EntityLast(1);
    ASSERT_EQ(0, GroupCreate("DOORS", "front", 1, ids));
    ASSERT_EQ(0, GroupCreate("HIDDEN", "", 0, {ids[0]}));
    EXPECT_NE(0, GroupCreate("DOORS", "again", 1, {}));
    EXPECT_EQ(1, GroupMemberEligible(ids[0]));
    EXPECT_EQ(0, GroupMemberEligible(ids[2])) << "a member on a layer that is off";

    SelectionSet* set = SelSetNew();
    EXPECT_EQ(1, GroupMembersCollect(ids[1], set, 0, 0)) << "one group holds it";
    int count = 0;
    std::int32_t cursor = -1;
    SelectionMember member;
    while (SelSetNext(set, &cursor, &member) == 0) ++count;
    EXPECT_EQ(2, count) << "the member on the off layer is left out";
    EXPECT_EQ(0, GroupMembersCollect(kNullObjectId, set, 0, 0));
    SelSetDelete(set);

    Keys("HID*,NONE\n");
    {
        ConsoleCapture capture;
        SelectionSet* byName = GroupSelectByName();
        ASSERT_NE(nullptr, byName);
        EXPECT_EQ(1, SelSetIsEmpty(byName));
        EXPECT_TRUE(Has(capture.Text(), "Group HIDDEN is not selectable.")) << capture.Text();
        SelSetDelete(byName);
    }
    Keys("NOTHING\nDOO*\n");
    {
        ConsoleCapture capture;
        SelectionSet* byName = GroupSelectByName();
        ASSERT_NE(nullptr, byName);
        EXPECT_TRUE(Has(capture.Text(), "No group matches.")) << "asked again after no match";
        EXPECT_EQ(0, SelSetIsEmpty(byName));
        SelSetDelete(byName);
    }
    const struct {
        const char* keys;
        int result;
    } renames[] = {{"RENAME\nDOORS\n*X\n", kGroupRenameAnonymous},
                   {"RENAME\nDOORS\n\n", kGroupRenameNoName},
                   {"RENAME\nDOORS\nGATES\n", 1}};
    for (const auto& r : renames) {
        SCOPED_TRACE(r.keys);
        Keys(r.keys);
        ConsoleCapture capture;
        EXPECT_EQ(r.result, GroupCommandLine()) << capture.Text();
    }
    const std::vector<GroupInfo> groups = GroupList();
    ASSERT_EQ(2u, groups.size());
    EXPECT_TRUE(groups[0].name == "GATES" || groups[1].name == "GATES");
    Drop();
}

}  // namespace
}  // namespace drafter
