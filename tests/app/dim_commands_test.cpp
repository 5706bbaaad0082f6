// The dimensioning mode, the dimension variable setter and the dimension style commands through the real
// command loop on real drawings: the mode's loop (prefixes, neutral names, variables, transparent commands,
// unknown words, the empty line, cancel, the names check), the setter over every value type, styles saved,
// redefined, restored, listed, applied and overridden, and a whole session saved and reopened.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_numbers.h"
#include "app/display_binding.h"
#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_mode.h"
#include "commands/dimensions/dim_style_commands.h"
#include "commands/dimensions/dim_var_commands.h"
#include "commands/dimensions/dim_var_names.h"
#include "commands/dimensions/dim_vars.h"
#include "commands/common/entity_prep.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "entities/dimension.h"
#include "entities/leader.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "drawingfile/new_drawing.h"
#include "tests/app/headless_session.h"
#include "tests/support/dimension_record.h"

namespace drafter {
namespace dim_commands_test {

// The program's services are started by the executable's environment (dim_vars_test.cpp).

// Variable indexes (the order of the names of (119, 1)).
constexpr int kSuffix = 0;
constexpr int kArrowBlock = 2;
constexpr int kScale = 5;
constexpr int kArrowSize = 6;
constexpr int kTolerances = 22;
constexpr int kLimits = 23;
constexpr int kExtHide1 = 26;
constexpr int kTextAbove = 28;
constexpr int kZeros = 29;
constexpr int kLineColour = 36;
constexpr int kDigits = 40;
constexpr int kTextStyle = 44;

const std::string kListHeader = "Dimension variables:";

double& VarAtArrow() {
    return *static_cast<double*>(DimVarAddress(kArrowSize));
}

// Variable i of a block as the listings show it.
std::string Value(const DimVarsState& state, int i) {
    char out[kDimOverrideValueSize + 8] = {};
    dim_vars_detail::FormatValue(out, sizeof out, &state.vars, i);
    return out;
}

// The index of a dimension style of the current drawing, -1 when there is none.
int StyleIndex(const char* name) {
    LegacyTableEntry entry{};
    return TableLookupByNameInTables(LegacyTableHandleOf(kLegacyTableDimStyle), name, &entry);
}
// Variable i of a style's record, formatted.
std::string StyleValue(const char* name, int i) {
    DimVarsState state{};
    const int index = StyleIndex(name);
    if (index < 0 ||
        LegacyTableFetch(LegacyTableHandleOf(kLegacyTableDimStyle), index, &state.vars) != kStatusOk)
        return "(no style)";
    return Value(state, i);
}

// A dimension of the current drawing in model space with the style, and the current variables' overrides
// against it, made through the programming interface → its id.
ObjectId AddDimension(int style) {
    ApiDatabase* database = CurrentDatabaseWrapper();
    DatabaseImpl* db = DatabaseImplOf(database);
    const DimensionServices& services = DimensionServicesGet();
    ApiObject* model = nullptr;
    EXPECT_EQ(kStatusOk,
              ObjectOpen(&model, db->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForWrite, 0));
    auto* dim = new ApiDimAligned();
    EXPECT_EQ(kStatusOk, ApiEntitySetDatabaseDefaults(dim, database));
    auto* impl = static_cast<EntityDimensionImpl*>(ObjectImpl(dim));
    EXPECT_EQ(kStatusOk, impl->DimSetStyleId(services.styleIdOfIndex(style)));
    void* list = nullptr;
    EXPECT_EQ(kStatusOk, services.overridesWrite(style, &list));
    if (list) {
        EXPECT_EQ(kStatusOk, services.overridesStore(list, dim));
        services.overridesFree(list);
    }
    ObjectId made = kNullObjectId;
    EXPECT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &made, dim));
    EXPECT_EQ(kStatusOk, ObjectClose(dim));
    EXPECT_EQ(kStatusOk, ObjectClose(model));
    return made;
}

// A leader of the current drawing in model space → its id.
ObjectId AddLeader() {
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    ApiObject* model = nullptr;
    EXPECT_EQ(kStatusOk,
              ObjectOpen(&model, db->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForWrite, 0));
    auto* leader = new ApiLeader();
    EXPECT_EQ(kStatusOk, ApiEntitySetDatabaseDefaults(leader, CurrentDatabaseWrapper()));
    for (const Point3& p : {Point3(0, 0, 0), Point3(3, 0, 0), Point3(5, 5, 0)})
        static_cast<EntityLeaderImpl*>(ObjectImpl(leader))->LeaderAppendVertex(p);
    ObjectId made = kNullObjectId;
    EXPECT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &made, leader));
    EXPECT_EQ(kStatusOk, ObjectClose(leader));
    EXPECT_EQ(kStatusOk, ObjectClose(model));
    return made;
}

// The arrow size of every leader of the current drawing.
std::vector<double> LeaderArrows() {
    std::vector<double> sizes;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        ApiObject* object = EntityRecord().CurrentObject;
        EntityLeaderImpl* leader = object ? KindCast<EntityLeaderImpl>(ObjectImpl(object)) : nullptr;
        if (leader) sizes.push_back(leader->ArrowSize());
    }
    return sizes;
}

// Per dimension of the current drawing: its style index and its overrides as "index=value" words.
struct DimSeen {
    int style;
    std::string overrides;
    bool hasExtData;
};
std::vector<DimSeen> Dimensions() {
    std::vector<DimSeen> seen;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode != kTypeCodeDimension) continue;
        DimSeen d{r.DimStyleIndex, "", false};
        DimOverrideNode* nodes = DimOverridesParse(&r.ExtData);
        for (DimOverrideNode* n = nodes; n; n = n->next) {
            const LegacyTableEntry saved = CurrentDimVars();
            DimOverridesApply(n);
            DimVarsState state{};
            state.vars = CurrentDimVars();
            CurrentDimVars() = saved;
            d.overrides += std::string(d.overrides.empty() ? "" : " ") + std::to_string(n->index) + "=" +
                           Value(state, n->index);
        }
        DimOverridesFree(nodes);
        d.hasExtData = r.CurrentObject && DbObjectGetExtData(ObjectImpl(r.CurrentObject)) != nullptr;
        seen.push_back(d);
    }
    return seen;
}

class DimCommandsTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        CommandLookupOptionsGet().exactNames = 0;
        DimStyleConfirmSetting() = 0;
        DimModeReset();
    }
    void TearDown() override {
        CommandLookupOptionsGet().exactNames = 0;
        DimStyleConfirmSetting() = 0;
        DimSubCommandHandlerSet(kDimSubHorizontal, nullptr);
        HeadlessSession::TearDown();
    }

    // A drawing whose default style is current, with more set up by more.
    std::string Plan(const std::function<void()>& more = {}) {
        standard_ = kDefaultDimStyleName;
        return MakeDrawing("plan", [&] {
            // The session's set-up check gives the drawing its default style, as every session does.
            DimStyleTableCheck();
            if (more) more();
        });
    }

    // Runs the script on the drawing; each STATUS at the Command prompt takes a snapshot of the current
    // variables and style, and calls look (may be empty) inside the session.
    void RunWith(const std::string& drawing, const std::string& script, const std::string& keys = "",
                 const std::function<void()>& look = {}) {
        seen_.clear();
        Probe(kCmdStatus, [this, look](const char*) {
            seen_.push_back(DimVarsCurrentState());
            if (look) look();
            return kCommandDone;
        });
        Run(drawing, Script(script), keys);
    }
    const DimVarsState& Last() {
        static DimVarsState none{};
        EXPECT_FALSE(seen_.empty()) << Output();
        return seen_.empty() ? none : seen_.back();
    }

    std::string standard_;
    std::vector<DimVarsState> seen_;
};

// ---- The drawing's default style ----

// A new drawing has its default dimension style, current, without any made by hand; a dimension made after
// DIMMODE changes a variable keeps the change as its override; saved and reopened, both are still there.
TEST_F(DimCommandsTest, ADimensionMadeAfterAChangeKeepsItsOverrideAcrossSaveAndReopen) {
    const std::string plan = MakeDrawing("plan");
    std::vector<std::vector<DimSeen>> seen;
    std::vector<int> styles, current;
    Probe(kCmdStatus, [&](const char*) {
        seen.push_back(Dimensions());
        styles.push_back(LegacyTableCount(LegacyTableHandleOf(kLegacyTableDimStyle)));
        current.push_back(CurrentDimStyle());
        return kCommandDone;
    });
    ASSERT_EQ(0, Run(plan, Script("STATUS\nDIMMODE\nARROWSIZE\n0.4\nHOR\n0,0\n10,0\n5,5\n\nEXIT\nSTATUS\nEND\n")))
        << Output();
    SessionLoopReset();
    ASSERT_EQ(0, Run(plan, Script("STATUS\nQUIT\n", "again"))) << Output();
    ASSERT_EQ(3u, seen.size()) << Output();
    EXPECT_EQ(std::vector<int>({1, 1, 1}), styles) << "one default style, from the start and after reopening";
    EXPECT_EQ(std::vector<int>({0, 0, 0}), current);
    EXPECT_TRUE(seen[0].empty());
    for (std::size_t i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE(i == 1 ? "made" : "reopened");
        ASSERT_EQ(1u, seen[i].size()) << Output();
        EXPECT_EQ(0, seen[i][0].style);
        EXPECT_EQ(std::to_string(kArrowSize) + "=0.4000", seen[i][0].overrides);
    }
}

// ---- The mode's loop ----

struct LoopCase {
    const char* what;
    const char* script;  // after DIMMODE
    const char* keys;
    std::vector<std::string> has;
    std::vector<std::string> lacks;
    int listings;  // times the variables were listed
    bool beeps;
};

TEST_F(DimCommandsTest, TheLoopRunsSubCommandsVariablesAndRefusesWhatNamesNothing) {
    const std::string plan = Plan();
    const std::string unknown = Message(kDimModeMessages, kDimModeUnknownItem, "BOGUS");
    const LoopCase cases[] = {
        {"a unique prefix", "STA\nEXIT\n", "", {}, {}, 1, false},
        {"a language-neutral name", "_STATUS\n_EXIT\n", "", {}, {}, 1, false},
        {"an empty line repeats the previous sub-command", "STA\n\nEXIT\n", "", {}, {}, 2, false},
        {"a variable's name sets it",
         "ARROWSIZE\n0.4\nE\n",
         "",
         {"Current value <0.1800>"},
         {unknown},
         0,
         false},
        {"an unknown word is reported, beeps and stops the script",
         "BOGUS\nSTA\n",
         "EXIT\n",
         {unknown},
         {},
         0,
         true},
        {"a sub-command whose command is switched off",
         "HORIZONTAL\nEXIT\n",
         "",
         {Message(kDimModeMessages, kDimModeUnknownItem, "HORIZONTAL")},
         {},
         0,
         false},
        {"an ambiguous prefix names no sub-command",
         "ST\nEXIT\n",
         "",
         {Message(kDimModeMessages, 5, "ST")},
         {},
         0,
         true},
        {"cancel leaves the mode at once", "STA\n", "\x03STA\n", {}, {}, 1, false},
    };
    // HORIZONTAL stands for DIMLINEAR, switched off here.
    const CommandHandler linear = CommandHandlerSet(kCmdDimlinear, nullptr);
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.what);
        SessionLoopReset();
        DimModeReset();
        const int beeps = Beeps();
        RunWith(plan, std::string("DIMMODE\n") + c.script, c.keys);
        for (const std::string& h : c.has) EXPECT_TRUE(Has(Output(), h)) << Output();
        for (const std::string& l : c.lacks) EXPECT_FALSE(Has(Output(), l)) << Output();
        EXPECT_EQ(c.listings, Count(Output(), kListHeader)) << Output();
        EXPECT_EQ(c.beeps, Beeps() > beeps) << Output();
        EXPECT_EQ(1, DimModeFlag());
    }
    IgnoreResult(CommandHandlerSet(kCmdDimlinear, linear));
}

// After cancel the mode is left: the next word is a command again (STATUS runs the probe, not the listing).
TEST_F(DimCommandsTest, CancelReturnsToTheCommandPrompt) {
    RunWith(Plan(), "DIMMODE\n", "\x03STATUS\n");
    EXPECT_EQ(1u, seen_.size()) << Output();
    EXPECT_EQ(0, Count(Output(), kListHeader)) << Output();
}

// A script must give sub-commands their "_" names while the names check is on.
TEST_F(DimCommandsTest, TheNamesCheckRefusesALocalNameFromAScript) {
    const std::string plan = Plan();
    CommandLookupOptionsGet().exactNames = 1;
    RunWith(plan, "_DIMMODE\nSTATUS\n_STATUS\n_EXIT\n");
    EXPECT_TRUE(Has(Output(), Message(kDimModeMessages, kDimModeScriptNameItem))) << Output();
    EXPECT_TRUE(Has(Output(), Message(kDimModeMessages, kDimModeScriptNameWordItem, "STATUS"))) << Output();
    EXPECT_EQ(1, Count(Output(), kListHeader)) << Output();
}

// A word that is no sub-command and no variable runs as a transparent command; the next pass reads without
// the prompt, and an empty line runs it again.
TEST_F(DimCommandsTest, AnyOtherWordRunsAsATransparentCommand) {
    const std::string plan = Plan();
    int flagInside = -1;
    Probe(kCmdSetting, [&](const char*) {
        flagInside = DimModeFlag();
        return kCommandDone;
    });
    Run(plan, Script("DIMMODE\nSETTING\n\nEXIT\nQUIT\n"));
    EXPECT_EQ(2, ProbeCalls(kCmdSetting)) << Output();
    EXPECT_EQ(0, flagInside);
    EXPECT_EQ(1, Count(Output(), Message(kDimModeMessages, kDimModePromptItem))) << Output();
}

// A sub-command runs on the command stack under its neutral name with the mode flag 0; the single form runs
// one line, and an empty first line leaves it without a complaint.
TEST_F(DimCommandsTest, ASubCommandRunsOnTheStackAndTheSingleFormRunsOneLine) {
    const std::string plan = Plan();
    static std::string stack;
    static int flag = -1;
    stack.clear();
    DimSubCommandHandlerSet(kDimSubHorizontal, [] {
        char text[128];
        CommandStackText(text, sizeof text);
        stack = text;
        flag = DimModeFlag();
        return 0;
    });
    Probe(kCmdDimlinear, [](const char*) { return kCommandDone; });  // switches the command word on
    Probe(kCmdSetting, [](const char*) {
        IgnoreResult(DimModeCommand(1));
        return kCommandDone;
    });
    Run(plan, Script("SETTING\n\nSETTING\nHOR\nQUIT\n"));
    EXPECT_TRUE(Has(stack, ":HORIZONTAL")) << stack;
    EXPECT_EQ(0, flag);
    EXPECT_EQ(1, DimModeFlag());
    EXPECT_EQ(0, Beeps()) << Output();
    EXPECT_EQ(2, ProbeCalls(kCmdSetting));
    EXPECT_FALSE(Has(Output(), Message(kDimModeMessages, kDimModeUnknownItem, "QUIT"))) << Output();
}

// The shared inputs of the sub-commands: a variable's name typed at the angle prompt sets it and the angle is
// asked again; an unknown word that starts like a variable name is reported by its name.
TEST_F(DimCommandsTest, TheSharedInputsTakeVariablesAtTheirPrompts) {
    const std::string plan = Plan();
    static double angle = -1;
    static int result = 99;
    DimSubCommandHandlerSet(kDimSubHorizontal, [] {
        result = DimAngleInput(&angle);
        return 0;
    });
    Probe(kCmdDimlinear, [](const char*) { return kCommandDone; });
    RunWith(plan, "DIMMODE\nHOR\nDVBOGUS\nARROWSIZE\n0.3\n90\nEXIT\nSTATUS\nQUIT\n");
    EXPECT_TRUE(Has(Output(), Message(kDimVarsMessages, kDimVarUnknownItem, "DVBOGUS"))) << Output();
    EXPECT_EQ(3, Count(Output(), Message(kDimInputMessages, kDimAngleItem))) << Output();
    EXPECT_EQ(kInputOk, result);
    EXPECT_NEAR(1.5707963, angle, 1e-6);
    EXPECT_EQ("0.3000", Value(Last(), kArrowSize));
}

// ---- The variable setter ----

struct SetterCase {
    const char* what;
    std::string lines;                                // typed in the mode
    std::vector<std::pair<int, std::string>> expect;  // variable, formatted value ("" unchanged)
    std::string message;                              // printed ("" none)
    bool refused;                                     // "Invalid input." reported
};

TEST_F(DimCommandsTest, TheSetterReadsEveryValueTypeAndRefusesBadValues) {
    // A vertical text style (flag 0x10, one of the refused flags).
    const std::string plan = Plan([] {
        const LegacyTableHandle* styles = LegacyTableHandleOf(kLegacyTableTextStyle);
        LegacyTableEntry entry{};
        ASSERT_EQ(kStatusOk, LegacyTableFetch(styles, 0, &entry));
        std::strcpy(entry.name, "UPRIGHT");
        entry.flags = 0x10;
        EXPECT_EQ(0, LegacyTableStore(styles, LegacyTableCount(styles), &entry));
    });
    const std::string invalid = Message(179, 25);
    const SetterCase cases[] = {
        {"a real", "DVSCALEALL\n2.5\n", {{kScale, "2.5000"}}, "", false},
        {"a distance named without the common prefix",
         "ARROWSIZE\n0.3\n",
         {{kArrowSize, "0.3000"}},
         "",
         false},
        {"a distance by two points over the scale",
         "SCALEALL\n2\nARROWSIZE\n0,0\n1,0\n",
         {{kArrowSize, "0.5000"}},
         "",
         false},
        {"an empty answer keeps the value", "ARROWSIZE\n\n", {{kArrowSize, "0.1800"}}, "", false},
        {"the first exclusive flag clears the second",
         "DVLIMITSSHOW\n1\nDVTOLSHOW\n1\n",
         {{kTolerances, "1"}, {kLimits, "0"}},
         "",
         false},
        {"the second exclusive flag clears the first",
         "DVTOLSHOW\n1\nDVLIMITSSHOW\n1\n",
         {{kTolerances, "0"}, {kLimits, "1"}},
         "",
         false},
        {"a built-in arrow before its block exists",
         "DVARROWBLOCK\nDISC\n",
         {{kArrowBlock, "\"DISC\""}},
         "",
         false},
        {"the empty-value answer empties a block name",
         "DVARROWBLOCK\nDISC\nDVARROWBLOCK\n.\n",
         {{kArrowBlock, "\"\""}},
         "",
         false},
        {"a block that does not exist",
         "DVARROWBLOCK\nNOSUCH\n",
         {{kArrowBlock, "\"\""}},
         Message(kDimVarsMessages, kDimVarBlockRefusedItem, "NOSUCH"),
         true},
        {"a block name that is no name is refused silently",
         "DVARROWBLOCK\nA*B\n",
         {{kArrowBlock, "\"\""}},
         "",
         true},
        {"a text", "DVSUFFIX\nmm\n", {{kSuffix, "\"mm\""}}, "", false},
        {"the empty-value answer empties a text",
         "DVSUFFIX\nmm\nDVSUFFIX\n.\n",
         {{kSuffix, "\"\""}},
         "",
         false},
        {"a text longer than its field",
         "DVSUFFIX\n" + std::string(130, 'x') + "\n",
         {{kSuffix, "\"\""}},
         Message(kDimVarsMessages, kDimVarTextTooLongItem),
         true},
        {"a switch", "DVEXTHIDE1\n1\n", {{kExtHide1, "1"}}, "", false},
        {"the keyword switch by keyword", "DVTEXTABOVE\nON\n", {{kTextAbove, "1"}}, "", false},
        {"the keyword switch off by keyword",
         "DVTEXTABOVE\nON\nDVTEXTABOVE\nNo\n",
         {{kTextAbove, "0"}},
         "",
         false},
        {"the keyword switch by number", "DVTEXTABOVE\n2\n", {{kTextAbove, "2"}}, "", false},
        {"a byte of a range", "DVZEROS\n3\n", {{kZeros, "3"}}, "", false},
        {"a colour", "DVLINECOLOR\n3\n", {{kLineColour, "3"}}, "", false},
        {"a 16-bit value", "DVDIGITS\n2\n", {{kDigits, "2"}}, "", false},
        {"a text style that exists", "DVTEXTSTYLE\nSTANDARD\n", {{kTextStyle, "0"}}, "", false},
        {"a text style with a refused flag",
         "DVTEXTSTYLE\nUPRIGHT\n",
         {{kTextStyle, ""}},
         Message(kDimVarsMessages, kDimVarStyleRefusedItem, "UPRIGHT"),
         true},
        {"a text style that does not",
         "DVTEXTSTYLE\nNOSUCH\n",
         {{kTextStyle, ""}},
         Message(kDimVarsMessages, kDimVarStyleRefusedItem, "NOSUCH"),
         true},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.what);
        SessionLoopReset();
        DimModeReset();
        RunWith(plan, "STATUS\nDIMMODE\n" + c.lines + "EXIT\nSTATUS\nQUIT\n");
        ASSERT_EQ(2u, seen_.size()) << Output();
        for (const auto& [index, value] : c.expect)
            EXPECT_EQ(value.empty() ? Value(seen_[0], index) : value, Value(seen_[1], index)) << Output();
        if (!c.message.empty()) {
            EXPECT_TRUE(Has(Output(), c.message)) << Output();
        }
        EXPECT_EQ(c.refused, Has(Output(), invalid)) << Output();
    }
}

// The style name is read-only: its value is shown and nothing is asked.
TEST_F(DimCommandsTest, TheStyleNameIsShownNotAsked) {
    RunWith(Plan(), "DIMMODE\nDVSTYLE\nEXIT\nSTATUS\nQUIT\n");
    EXPECT_TRUE(Has(Output(), Message(kDimVarsMessages, kDimVarStyleNameItem, standard_.c_str())))
        << Output();
    EXPECT_FALSE(Has(Output(), Message(kDimVarsMessages, kDimVarPromptItem))) << Output();
}

// A built-in arrow's block is made when the name is accepted; an unknown word at another prompt that starts
// like a variable name is reported by its full name.
TEST_F(DimCommandsTest, ABuiltInArrowMakesItsBlock) {
    bool block = false;
    RunWith(Plan(), "DIMMODE\nDVARROWBLOCK\nDISC\nEXIT\nSTATUS\nQUIT\n", "", [&] {
        LegacyTableEntry entry{};
        block = TableLookupByNameInTables(LegacyTableHandleOf(kLegacyTableBlock), "_DISC", &entry) >= 0;
    });
    EXPECT_TRUE(block) << Output();
}

// Undo after a setter gives the old value back, and the exclusive pair's cleared flag with it.
TEST_F(DimCommandsTest, UndoAfterTheSetterRestoresTheOldValues) {
    RunWith(Plan(),
            "DIMMODE\nDVTOLSHOW\n1\nEXIT\nSTATUS\nDIMMODE\nDVLIMITSSHOW\n1\nEXIT\nSTATUS\nUNDO\n2\nSTATUS\nQU"
            "IT\n");
    ASSERT_EQ(3u, seen_.size()) << Output();
    EXPECT_EQ("1", Value(seen_[0], kTolerances));
    EXPECT_EQ("0", Value(seen_[1], kTolerances));
    EXPECT_EQ("1", Value(seen_[1], kLimits));
    EXPECT_EQ("1", Value(seen_[2], kTolerances)) << Output();
    EXPECT_EQ("0", Value(seen_[2], kLimits)) << Output();
}

// ---- Styles ----

struct SaveCase {
    const char* what;
    int confirm;
    const char* answers;  // after the second SAVE MINE
    bool asked;
    const char* arrow;  // MINE's arrow size afterwards
};

// Saving over an existing style asks at a confirmation setting of 4 or less; a redefinition brings the
// dimensions of the style up to date.
TEST_F(DimCommandsTest, SavingOverAStyleAsksByTheConfirmationSettingAndUpdatesItsDimensions) {
    const SaveCase cases[] = {
        {"asked and redefined", 0, "Y\n", true, "0.8000"},
        {"asked, declined, asked for a name again, empty", 4, "N\n\n", true, "0.6000"},
        {"redefined without a question", 5, "", false, "0.8000"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        SessionLoopReset();
        DimModeReset();
        DimStyleConfirmSetting() = c.confirm;
        std::string arrow;
        std::vector<DimSeen> dims;
        const std::string plan = Plan([] {
            VarAtArrow() = 0.6;
            std::strcpy(CurrentDimVars().name, "MINE");
            EXPECT_EQ(0, DimStyleStore(1));
            EXPECT_EQ(kStatusOk, DimStyleLoad(1));
            AddDimension(1);
        });
        RunWith(plan,
                std::string("DIMMODE\nARROWSIZE\n0.8\nSAVE\nMINE\n") + c.answers + "EXIT\nSTATUS\nQUIT\n", "",
                [&] {
                    arrow = StyleValue("MINE", kArrowSize);
                    dims = Dimensions();
                });
        const std::string question = Message(kDimStyleMessages, kDimStyleRedefineItem, "MINE");
        EXPECT_EQ(c.asked, Has(Output(), question)) << Output();
        EXPECT_EQ(c.arrow, arrow) << Output();
        ASSERT_EQ(1u, dims.size());
        EXPECT_EQ("", dims[0].overrides) << "the dimension has the style's values: no override";
    }
}

// Restoring by name makes the style current with its values; a name not in the table is reported and asked
// again.
TEST_F(DimCommandsTest, RestoreByNameMakesTheStyleCurrent) {
    const std::string plan = Plan([] {
        VarAtArrow() = 0.6;
        std::strcpy(CurrentDimVars().name, "MINE");
        EXPECT_EQ(0, DimStyleStore(1));
        EXPECT_EQ(kStatusOk, DimStyleLoad(0));
    });
    int current = -1;
    // The report suspends the script: the rest is typed.
    RunWith(plan, "DIMMODE\nRESTORE\nNOPE\n", "MINE\nEXIT\nSTATUS\nQUIT\n",
            [&] { current = CurrentDimStyle(); });
    EXPECT_TRUE(Has(Output(), Message(kDimStyleMessages, kDimStyleUnknownItem, "NOPE"))) << Output();
    EXPECT_EQ(1, current);
    EXPECT_EQ("0.6000", Value(Last(), kArrowSize));
}

// Restoring by picking a dimension of a child style makes the parent current with the child's values and the
// dimension's own overrides.
TEST_F(DimCommandsTest, RestoreByAChildStyleDimensionMakesTheParentCurrent) {
    const std::string plan = Plan([] {
        VarAtArrow() = 0.6;
        std::strcpy(CurrentDimVars().name, "MINE");
        EXPECT_EQ(0, DimStyleStore(1));
        VarAtArrow() = 0.5;
        std::strcpy(CurrentDimVars().name, "MINE$2");
        EXPECT_EQ(0, DimStyleStore(2));
        EXPECT_EQ(kStatusOk, DimStyleLoad(2));
        *static_cast<double*>(DimVarAddress(21)) = 0.4;  // the text gap, an override of the dimension
        AddDimension(2);
        EXPECT_EQ(kStatusOk, DimStyleLoad(0));
    });
    int current = -1;
    RunWith(plan, "DIMMODE\nRESTORE\n\nALL\nEXIT\nSTATUS\nQUIT\n", "", [&] { current = CurrentDimStyle(); });
    EXPECT_EQ(1, current) << Output();
    EXPECT_EQ("0.5000", Value(Last(), kArrowSize));
    EXPECT_EQ("0.4000", Value(Last(), 21));
}

// The variables of another style are listed under its name; nothing changes.
TEST_F(DimCommandsTest, TheVariablesOfAnotherStyleAreListedWithoutChangingAnything) {
    const std::string plan = Plan([] {
        VarAtArrow() = 0.6;
        std::strcpy(CurrentDimVars().name, "MINE");
        EXPECT_EQ(0, DimStyleStore(1));
        EXPECT_EQ(kStatusOk, DimStyleLoad(0));
    });
    int current = -1;
    RunWith(plan, "DIMMODE\nVARIABLES\nMINE\nEXIT\nSTATUS\nQUIT\n", "", [&] { current = CurrentDimStyle(); });
    EXPECT_TRUE(Has(Output(), Message(kDimVarsMessages, kDimVarShowStyleItem, "MINE"))) << Output();
    EXPECT_TRUE(Has(Output(), "0.6000")) << Output();
    EXPECT_EQ(0, current);
    EXPECT_EQ("0.1800", Value(Last(), kArrowSize));
}

// The comparison lists each variable that differs from another record: its value there and here.
TEST_F(DimCommandsTest, TheComparisonListsOnlyTheDifferences) {
    const std::string plan = Plan([] {
        VarAtArrow() = 0.6;
        std::strcpy(CurrentDimVars().name, "MINE");
        EXPECT_EQ(0, DimStyleStore(1));
        EXPECT_EQ(kStatusOk, DimStyleLoad(0));
    });
    RunWith(plan, "STATUS\nSTATUS\nQUIT\n", "", [&] {
        LegacyTableEntry record{};
        const int style = seen_.size() == 1 ? 1 : 0;
        ASSERT_EQ(kStatusOk, LegacyTableFetch(LegacyTableHandleOf(kLegacyTableDimStyle), style, &record));
        DimVarsCompare(&record);
    });
    char line[128];
    std::snprintf(line, sizeof line, "%-16s%-16s%s\n", DimVarName(kArrowSize), "0.6000", "0.1800");
    EXPECT_EQ(1, Count(Output(), line)) << Output();
    EXPECT_EQ(1, Count(Output(), Message(kDimVarsMessages, kDimVarNoDifferenceItem))) << Output();
    EXPECT_FALSE(Has(Output(), std::string(DimVarName(kScale)) + " ")) << Output();
}

struct OptionCase {
    const char* answers;  // after DIMSTYLE
    int style;            // current afterwards
    const char* listed;   // a text of the output ("" none)
};

// DIMSTYLE's options: save, restore (the empty answer too), status and the list.
TEST_F(DimCommandsTest, TheStyleCommandRunsEachOption) {
    const std::string plan = Plan([] {
        VarAtArrow() = 0.6;
        std::strcpy(CurrentDimVars().name, "MINE");
        EXPECT_EQ(0, DimStyleStore(1));
        EXPECT_EQ(kStatusOk, DimStyleLoad(0));
    });
    const OptionCase cases[] = {
        {"S\nNEW\n", 2, ""},        {"R\nMINE\n", 1, ""},
        {"\nMINE\n", 1, ""},        {"ST\n", 0, "Dimension variables:"},
        {"?\nM*\n", 0, "  MINE\n"},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.answers);
        SessionLoopReset();
        int current = -1;
        RunWith(plan, std::string("DIMSTYLE\n") + c.answers + "STATUS\nQUIT\n", "",
                [&] { current = CurrentDimStyle(); });
        EXPECT_EQ(c.style, current) << Output();
        if (*c.listed) {
            EXPECT_TRUE(Has(Output(), c.listed)) << Output();
        }
    }
}

struct ListCase {
    const char* pattern;
    std::vector<std::string> listed;
    std::vector<std::string> notListed;
    bool noneMatched;
};

TEST_F(DimCommandsTest, TheListShowsTheStylesThatMatchThePattern) {
    const std::string plan = Plan([] {
        for (const char* name : {"MINE", "MINE2", "OTHER"}) {
            std::strcpy(CurrentDimVars().name, name);
            EXPECT_EQ(0, DimStyleStore(LegacyTableCount(LegacyTableHandleOf(kLegacyTableDimStyle))));
        }
        EXPECT_EQ(kStatusOk, DimStyleLoad(0));
    });
    const ListCase cases[] = {
        {"", {"MINE", "MINE2", "OTHER"}, {}, false},
        {"MINE*", {"MINE", "MINE2"}, {"OTHER"}, false},
        {"mine2,OTH*", {"MINE2", "OTHER"}, {"  MINE\n"}, false},
        {"X*", {}, {"MINE", "OTHER"}, true},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        SessionLoopReset();
        RunWith(plan, std::string("DIMMODE\nSTYLES\n") + c.pattern + "\nEXIT\nQUIT\n");
        const std::string out =
            Output().substr(Output().find(Message(kDimStyleMessages, kDimStyleListHeaderItem)));
        for (const std::string& name : c.listed) EXPECT_TRUE(Has(out, "  " + name + "\n")) << out;
        for (const std::string& name : c.notListed) EXPECT_FALSE(Has(out, "  " + name)) << out;
        EXPECT_EQ(c.noneMatched, Has(out, Message(kDimStyleMessages, kDimStyleNoneMatchedItem))) << out;
    }
}

// Overrides set on a dimension are the differences against its own style; clearing a dimension whose
// extended data holds only the override group removes its extended data.
TEST_F(DimCommandsTest, OverridesAreSetAndClearedOnSelectedDimensions) {
    const std::string plan = Plan([] { AddDimension(0); });
    std::vector<std::vector<DimSeen>> dims;
    RunWith(plan,
            "DIMOVERRIDE\nARROWSIZE\n0.7\nDVTEXTGAP\n0."
            "2\n\nALL\n\nSTATUS\nDIMOVERRIDE\nCLEAR\nALL\n\nSTATUS\nQUIT\n",
            "", [&] { dims.push_back(Dimensions()); });
    ASSERT_EQ(2u, dims.size()) << Output();
    ASSERT_EQ(1u, dims[0].size());
    EXPECT_EQ("21=0.2000 6=0.7000", dims[0][0].overrides) << Output();
    EXPECT_TRUE(dims[0][0].hasExtData);
    ASSERT_EQ(1u, dims[1].size());
    EXPECT_EQ("", dims[1][0].overrides);
    EXPECT_FALSE(dims[1][0].hasExtData) << Output();
    // The current variables are as they were.
    EXPECT_EQ("0.1800", Value(seen_[1], kArrowSize));
}

// Applying the current variables to a dimension gives it the current style and the differences as overrides.
TEST_F(DimCommandsTest, UpdateAppliesTheCurrentStyleAndVariables) {
    const std::string plan = Plan([] {
        VarAtArrow() = 0.6;
        std::strcpy(CurrentDimVars().name, "MINE");
        EXPECT_EQ(0, DimStyleStore(1));
        EXPECT_EQ(kStatusOk, DimStyleLoad(0));
        AddDimension(0);
        EXPECT_EQ(kStatusOk, DimStyleLoad(1));
    });
    std::vector<DimSeen> dims;
    RunWith(plan, "DIMMODE\nTEXTGAP\n0.3\nUPDATE\nALL\n\nEXIT\nSTATUS\nQUIT\n", "",
            [&] { dims = Dimensions(); });
    ASSERT_EQ(1u, dims.size()) << Output();
    EXPECT_EQ(1, dims[0].style) << Output();
    EXPECT_EQ("21=0.3000", dims[0].overrides);
}

// Leaders are styled like dimensions: the current variables applied, overrides set and cleared.
TEST_F(DimCommandsTest, LeadersTakeTheStyleAndOverridesToo) {
    const std::string plan = Plan([] { AddLeader(); });
    std::vector<std::vector<double>> arrows;
    RunWith(
        plan,
        "DIMMODE\nARROWSIZE\n0.5\nUPDATE\nALL\n\nEXIT\nSTATUS\nDIMMODE\nRESTORE\n" + standard_ +
            "\nEXIT\nDIMOVERRIDE\nARROWSIZE\n0.7\n\nALL\n\nSTATUS\nDIMOVERRIDE\nCLEAR\nALL\n\nSTATUS\nQUIT\n",
        "", [&] { arrows.push_back(LeaderArrows()); });
    ASSERT_EQ(3u, arrows.size()) << Output();
    EXPECT_EQ(std::vector<double>{0.5}, arrows[0]) << Output();
    EXPECT_EQ(std::vector<double>{0.7}, arrows[1]) << Output();
    EXPECT_EQ(std::vector<double>{0.18}, arrows[2]) << Output();
}

// ---- A whole session ----

// A script sets three variables in the mode, saves a style, restores the standard one and overrides a
// dimension made through the interface; the drawing is saved and reopened with the style's values and the
// dimension's override group, and undo after a setter gives the old value back.
TEST_F(DimCommandsTest, AStyledSessionSurvivesSaveAndReopen) {
    const std::string plan = Plan([] { AddDimension(0); });
    RunWith(plan, "DIMMODE\nARROWSIZE\n0.4\nDVSUFFIX\nmm\nDVTEXTABOVE\n1\nSAVE\nMINE\nRESTORE\n" + standard_ +
                      "\nEXIT\nDIMOVERRIDE\nDVTEXTGAP\n0.25\n\nALL\n\nEND\n");
    std::string arrow, suffix, above;
    std::vector<DimSeen> dims;
    SessionLoopReset();
    RunWith(plan, "STATUS\nDIMMODE\nARROWSIZE\n0.9\nEXIT\nSTATUS\nUNDO\n2\nSTATUS\nQUIT\n", "", [&] {
        if (seen_.size() != 1) return;
        arrow = StyleValue("MINE", kArrowSize);
        suffix = StyleValue("MINE", kSuffix);
        above = StyleValue("MINE", kTextAbove);
        dims = Dimensions();
    });
    EXPECT_EQ("0.4000", arrow) << Output();
    EXPECT_EQ("\"mm\"", suffix);
    EXPECT_EQ("1", above);
    ASSERT_EQ(1u, dims.size());
    EXPECT_EQ("21=0.2500", dims[0].overrides);
    ASSERT_EQ(3u, seen_.size());
    EXPECT_EQ("0.1800", Value(seen_[0], kArrowSize)) << "the standard style is current";
    EXPECT_EQ("0.9000", Value(seen_[1], kArrowSize));
    EXPECT_EQ("0.1800", Value(seen_[2], kArrowSize)) << Output();
}

// ---- LEADER ----

// What a probe sees of one leader of the drawing.
struct LeaderSeen {
    std::vector<Point3> vertices;
    int leaderColour;
    int entityColour;
    double arrowSize;
    bool annotated;
};
std::vector<LeaderSeen> Leaders() {
    std::vector<LeaderSeen> seen;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        ApiObject* object = EntityRecord().CurrentObject;
        EntityLeaderImpl* leader = object ? KindCast<EntityLeaderImpl>(ObjectImpl(object)) : nullptr;
        if (!leader) continue;
        LeaderSeen l{{},
                     leader->LeaderColour(),
                     ApiEntityGetColorIndex(static_cast<ApiEntity*>(object)),
                     leader->ArrowSize(),
                     leader->AnnotationId() != kNullObjectId};
        for (std::int32_t i = 0; i < Point3ArrayCount(&leader->Vertices()); ++i)
            l.vertices.push_back(Point3ArrayGet(&leader->Vertices(), i));
        seen.push_back(l);
    }
    return seen;
}

// LEADER typed through the command loop on a drawing whose current colour is 1: the vertex answers (points,
// relative ones from the last vertex, the Annotation keyword, Undo that never takes the first vertex),
// words typed at its prompts set dimension variables or are invalid, every ending restores the elevation,
// and the appended leader has the current colour and the look of its style with the variables typed in
// (line colour 3 wins over the leader's own colour).
TEST_F(DimCommandsTest, LeaderVerticesTypedVariablesColourAndStyle) {
    struct Case {
        const char* what;
        const char* keys;              // after LEADER; STATUS QUIT follow
        std::vector<Point3> vertices;  // empty: no leader made
        bool annotated;
        int entityColour;
        double arrowSize;
        const char* has;
    };
    const Case cases[] = {
        {"three points and a typed annotation",
         "0,0\n3,0\n5,5\n\nnote\n\n",
         {Point3(0, 0, 0), Point3(3, 0, 0), Point3(5, 5, 0)},
         true,
         1,
         0.18,
         nullptr},
        {"no annotation typed or picked",
         "0,0\n3,0\n\n\n\n",
         {Point3(0, 0, 0), Point3(3, 0, 0)},
         false,
         1,
         0.18,
         nullptr},
        {"the Annotation keyword ends the vertices",
         "0,0\n3,0\nA\n\n\n",
         {Point3(0, 0, 0), Point3(3, 0, 0)},
         false,
         1,
         0.18,
         nullptr},
        {"variables typed at the first and a vertex prompt",
         "LINECOLOR\n3\n0,0\n3,0\nARROWSIZE\n0.4\n5,5\n\n\n\n",
         {Point3(0, 0, 0), Point3(3, 0, 0), Point3(5, 5, 0)},
         false,
         3,
         0.4,
         nullptr},
        {"a word that is no variable is invalid",
         "0,0\nNOWORD\n3,0\n\n\n\n",
         {Point3(0, 0, 0), Point3(3, 0, 0)},
         false,
         1,
         0.18,
         "Invalid input."},
        {"undo takes the last vertex, never the first",
         "0,0\n3,0\nU\nU\n4,4\nU\n5,5\n6,0\n\n\n\n",
         {Point3(0, 0, 0), Point3(5, 5, 0), Point3(6, 0, 0)},
         false,
         1,
         0.18,
         nullptr},
        {"relative points count from the last vertex",
         "1,1\n@2,0\n@0,2\n\n\n\n",
         {Point3(1, 1, 0), Point3(3, 1, 0), Point3(3, 3, 0)},
         false,
         1,
         0.18,
         nullptr},
        {"a 3-D first point: the leader's plane, the elevation restored",
         "0,0,2\n3,0\n\n\n\n",
         {Point3(0, 0, 2), Point3(3, 0, 2)},
         false,
         1,
         0.18,
         nullptr},
        {"a cancel makes nothing", "0,0,2\n3,0\n\x03", {}, false, 0, 0.0, nullptr},
        {"one vertex makes nothing", "0,0,2\nU\n\x03", {}, false, 0, 0.0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string plan = Plan([] { DatabaseImplOf(CurrentDatabaseWrapper())->SetCurrentColor(1); });
        std::vector<LeaderSeen> leaders;
        double elevation = -1.0;
        SessionLoopReset();
        RunWith(plan, "", std::string("LEADER\n") + c.keys + "STATUS\nQUIT\n", [&] {
            leaders = Leaders();
            elevation = InputSpaceSettings()->elevation;
        });
        ASSERT_EQ(1u, seen_.size()) << Output();
        EXPECT_EQ(0.0, elevation);
        if (c.has) {
            EXPECT_TRUE(Has(Output(), c.has)) << Output();
        }
        if (c.vertices.empty()) {
            EXPECT_TRUE(leaders.empty()) << Output();
            continue;
        }
        ASSERT_EQ(1u, leaders.size()) << Output();
        const LeaderSeen& l = leaders[0];
        ASSERT_EQ(c.vertices.size(), l.vertices.size()) << Output();
        // An annotation moves the last vertex beside its text.
        const std::size_t exact = c.annotated ? c.vertices.size() - 1 : c.vertices.size();
        for (std::size_t i = 0; i < exact; ++i) {
            EXPECT_NEAR(c.vertices[i].x, l.vertices[i].x, 1e-9) << i;
            EXPECT_NEAR(c.vertices[i].y, l.vertices[i].y, 1e-9) << i;
            EXPECT_NEAR(c.vertices[i].z, l.vertices[i].z, 1e-9) << i;
        }
        EXPECT_EQ(c.annotated, l.annotated) << Output();
        EXPECT_EQ(1, l.leaderColour) << "the current colour";
        EXPECT_EQ(c.entityColour, l.entityColour) << "the style's line colour, else the leader's own";
        EXPECT_NEAR(c.arrowSize, l.arrowSize, 1e-9);
    }
}

}  // namespace dim_commands_test
}  // namespace drafter
