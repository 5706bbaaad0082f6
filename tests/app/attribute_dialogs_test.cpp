// The attribute value, creation-settings and coordinate-system list dialogs through the real command loop
// on a real drawing, their console form reading the script's lines: a block with a constant and two asked
// attributes is inserted with its values given in the dialog, one value is edited, the creation settings
// take colour 3 and a layer chosen in the sub-dialog, a line is drawn, a named coordinate system is chosen
// from the list; saved and reopened, the values, the line's colour and layer and the current system are
// there. Beside it: a declined insertion makes nothing, an edit that changes nothing rewrites nothing, and
// accepting the settings unchanged records no undo. (The program is started by this executable's
// environment.)
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "commands/draw/attrib_dialogs.h"
#include "commands/dialogs/dialog_model.h"
#include "commands/view/ucs_commands.h"
#include "commands/view/ucs_dialogs.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "database/tables/symbol_table.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "geometry/transform34.h"
#include "input/line_input.h"
#include "tests/app/drawing_builders.h"
#include "tests/app/headless_session.h"
#include "tests/editing/record_clean.h"

namespace drafter {
namespace attribute_dialogs_test {

void Definition(const char* tag, const char* prompt, const char* value, std::int16_t flags, double y) {
    LegacyEntityRecord& r = Fresh(kTypeCodeAttributeDef);
    r.TextPoint = Point3(0, y, 0);
    r.TextHeight = 0.5;
    r.WidthFactor = 1.0;
    r.AttributeFlags = flags;
    StrDupInto(value, &r.TextString);
    StrDupInto(tag, &r.TagString);
    StrDupInto(prompt, &r.PromptString);
    EXPECT_EQ(0, EntityAppendToBlock());
}

// The drawing's content (made by the DRAGMODE probe inside the session): layer WALLS, block ROOMTAG with a
// constant attribute and two asked ones (the second tag without a prompt), a named coordinate system TILTED.
void RoomTagBlock() {
    AddRecord<ApiLayerRecord>(kRecordKindLayer, "WALLS");
    const ObjectId block = AddRecord<ApiBlockRecord>(kRecordKindBlock, "ROOMTAG");
    PendingBlockRecordSet(ObjectIdToNode(block));
    Fresh(kTypeCodeBlockBegin);
    EXPECT_EQ(0, EntityAppendToBlock());
    Definition("KIND", "", "office", kAttribConstant, 0);
    Definition("ROOM", "Room number", "100", 0, 1);
    Definition("OWNER", "", "nobody", 0, 2);
    Fresh(kTypeCodeBlockEnd);
    EXPECT_EQ(0, EntityAppendToBlock());
    IgnoreResult(CurrentObjectRelease());
}

int BlockIndexOf(const char* name) {
    LegacyTableEntry entry{};
    return TableLookupByNameInTables(LegacyTableHandleOf(kLegacyTableBlock), name, &entry);
}

// Inserts ROOMTAG at (10, 20) with its attributes asked in the dialog (the stand-in of the insertion
// command's attribute step) → the reference's id.
ObjectId g_reference = kNullObjectId;
int g_insertResult = -1;
int InsertRoomTag(const char*) {
    const int index = BlockIndexOf("ROOMTAG");
    LegacyEntityRecord& ref = Fresh(kTypeCodeBlockRef);
    ref.BlockIndex = static_cast<std::int16_t>(index);
    ref.P1 = Point3(10, 20, 0);
    ref.Scale[0] = ref.Scale[1] = ref.Scale[2] = 1.0;
    ref.EntitiesFollow = 1;
    EXPECT_EQ(0, EntityAppendToSpace());
    g_reference = EntityReaderCurrent(&GlobalEntityReader());
    IgnoreResult(CurrentObjectRelease());
    // The reader on the block's definitions, the insertion's matrix pushed.
    ObjectId blockId = kNullObjectId;
    EXPECT_EQ(0, ObjectIdFromIndexSlow(&blockId, index, kLegacyKindBlock, nullptr));
    IdResolveAndForward(&GlobalEntityReader(), blockId, 1);
    Transform34 move{};
    move.m[0][0] = move.m[1][1] = move.m[2][2] = 1.0;
    move.m[0][3] = 10;
    move.m[1][3] = 20;
    move.mask = static_cast<std::uint16_t>(kTransformDiagonalBits | TransformElementBit(0, 3) |
                                           TransformElementBit(1, 3));
    EntityMatrixSet(&move);
    g_insertResult = AttribValuesOnInsert();
    Fresh(kTypeCodeSeqEnd);
    EXPECT_EQ(0, EntityAppendToSpace());
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

int EditRoomTag(const char*) {
    IgnoreResult(AttribEditReference(g_reference));
    return kCommandDone;
}

// What a reopened drawing holds: the attributes after the first reference, the last line's colour and
// layer, the current UCS name.
struct Found {
    std::vector<std::string> tags, values;
    std::vector<Point3> points;
    int references = 0;
    int lineColour = -1;
    double lineThickness = -1;
    std::string lineLayer;
    std::string ucsName;
};
Found g_found;
int Look(const char*) {
    g_found = Found{};
    EntityReaderRewind();
    bool inReference = false;
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeBlockRef) {
            ++g_found.references;
            inReference = g_found.references == 1;
        } else if (r.TypeCode == kTypeCodeAttribute && inReference) {
            g_found.tags.push_back(r.TagString ? r.TagString : "");
            g_found.values.push_back(r.TextString ? r.TextString : "");
            g_found.points.push_back(r.TextPoint);
        } else if (r.TypeCode == kTypeCodeLine) {
            g_found.lineColour = r.Color;
            g_found.lineThickness = r.Thickness;
            LegacyTableEntry entry{};
            if (LegacyTableFetch(LegacyTableHandleOf(kLegacyTableLayer), r.LayerIndex, &entry) == 0)
                g_found.lineLayer = entry.name;
        }
    }
    IgnoreResult(CurrentObjectRelease());
    char name[64] = "";
    if (UcsCurrentNameIndex() >= 0) UcsNameByIndex(UcsCurrentNameIndex(), name, sizeof name);
    g_found.ucsName = name;
    return kCommandDone;
}

class AttributeDialogsTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        g_reference = kNullObjectId;
        g_insertResult = -1;
        Probe(kCmdFill, &InsertRoomTag);
        Probe(kCmdQtext, &EditRoomTag);
        Probe(kCmdTime, &Look);
        Probe(kCmdDragmode, [](const char*) {
            RoomTagBlock();
            return kCommandDone;
        });
    }
};

TEST_F(AttributeDialogsTest, InsertEditSettingsAndCoordinateSystemSurviveTheReopen) {
    const std::string plan = MakeDrawing("plan");
    const std::string script =
        "DRAGMODE\nUCS\nO\n5,5\nUCS\nS\ntilted\nUCS\nW\n"
        // The insertion: the two asked values in the dialog, then accepted.
        "FILL\nvalue_1=A-101\nvalue_2=Kim\n\n"
        // The edit: the owner changed, the room left as it is.
        "QTEXT\nvalue_2=Lee\n\n"
        // Colour 3, thickness 0.5 and the layer WALLS (index 1) chosen in the sub-dialog.
        "CREATIONSETTINGS\ncolour=3\nthickness=0.5\nlayer_pick\nlayer=1\n\n\n"
        "LINE\n0,0\n4,4\n\n"
        // World, previous, then TILTED.
        "UCSDIALOG\nucs_list=2\n\n"
        "END\n";
    ASSERT_EQ(0, Run(plan, Script(script))) << Output();
    EXPECT_EQ(1, g_insertResult) << Output();
    EXPECT_EQ(2, AttribEditLastOutcome().records);
    EXPECT_EQ(1, AttribEditLastOutcome().rewritten);
    EXPECT_TRUE(CreationSettingsLastOutcome().layerApplied);
    SessionLoopReset();
    ASSERT_EQ(0, Run(plan, Script("TIME\nQUIT\n", "look"))) << Output();
    EXPECT_EQ((std::vector<std::string>{"ROOM", "OWNER"}), g_found.tags);
    EXPECT_EQ((std::vector<std::string>{"A-101", "Lee"}), g_found.values);
    ASSERT_EQ(2u, g_found.points.size());
    EXPECT_DOUBLE_EQ(10.0, g_found.points[0].x);  // placed by the insertion
    EXPECT_DOUBLE_EQ(21.0, g_found.points[0].y);
    EXPECT_EQ(3, g_found.lineColour);
    EXPECT_DOUBLE_EQ(0.5, g_found.lineThickness);
    EXPECT_EQ("WALLS", g_found.lineLayer);
    EXPECT_EQ("TILTED", g_found.ucsName);
}

TEST_F(AttributeDialogsTest, DeclinedInsertionAndUnchangedEdit) {
    const std::string plan = MakeDrawing("plan");
    // Declined: the dialog's cancel tile.
    ASSERT_EQ(0, Run(plan, Script("DRAGMODE\nFILL\nvalue_1=X\ncancel\nTIME\nQUIT\n"))) << Output();
    EXPECT_EQ(0, g_insertResult);
    EXPECT_TRUE(g_found.tags.empty());
    // Inserted with the defaults, then edited without a change: nothing rewritten.
    SessionLoopReset();
    ASSERT_EQ(0, Run(plan, Script("DRAGMODE\nFILL\n\nQTEXT\n\nTIME\nQUIT\n", "second"))) << Output();
    EXPECT_EQ(1, g_insertResult);
    EXPECT_EQ((std::vector<std::string>{"100", "nobody"}), g_found.values);
    EXPECT_EQ(0, AttribEditLastOutcome().rewritten);
    EXPECT_EQ(1, AttribEditLastOutcome().accepted);
}

TEST_F(AttributeDialogsTest, SettingsWithoutChangeRecordNothingAndAnUnknownStyleIsRefused) {
    const std::string plan = MakeDrawing("plan");
    ASSERT_EQ(0, Run(plan, Script("DRAGMODE\nCREATIONSETTINGS\n\nQUIT\n"))) << Output();
    EXPECT_EQ(1, CreationSettingsLastOutcome().accepted);
    EXPECT_EQ(0, CreationSettingsLastOutcome().recorded);
    SessionLoopReset();
    ASSERT_EQ(0, Run(plan, Script("DRAGMODE\nCREATIONSETTINGS\nstyle=NOSUCH\n\nQUIT\n", "style")))
        << Output();
    EXPECT_EQ(1, CreationSettingsLastOutcome().styleRefused);
    EXPECT_EQ(0, CreationSettingsLastOutcome().recorded);
    // The sub-dialog used, then the settings cancelled: its changes are discarded.
    SessionLoopReset();
    ASSERT_EQ(
        0,
        Run(plan,
            Script(
                "DRAGMODE\nCREATIONSETTINGS\nlayer_pick\nlayer=1\n\ncancel\nLINE\n0,0\n1,1\n\nTIME\nQUIT\n",
                "cancel")))
        << Output();
    EXPECT_EQ(1, CreationSettingsLastOutcome().layerDiscarded);
    EXPECT_EQ("0", g_found.lineLayer);
}

// ATTEDIT through the command loop: a pick that finds nothing (the console session has no viewport to pick
// in) says so and asks again; an empty answer ends the command without a dialog. (The failed pick suspends
// the script, as the pick layer does with any failed pick, so the session ends at the end of the input.)
TEST_F(AttributeDialogsTest, AttEditAsksAgainUntilAnEmptyAnswer) {
    const std::string plan = MakeDrawing("plan");
    Run(plan, Script("DRAGMODE\nFILL\n\nATTEDIT\n55,50\n\nQUIT\n"));
    const std::string after = Output().substr(Output().find("ATTEDIT"));
    EXPECT_TRUE(Has(after, Message(kAttribDialogGroup, kMsgAttribNotFound))) << Output();
    EXPECT_EQ(2, Count(after, Message(kAttribDialogGroup, kMsgAttribPick))) << Output();
    EXPECT_FALSE(Has(after, "Dialog attribute_values")) << Output();
    EXPECT_EQ(0, AttribEditLastOutcome().records);
}

// The edit is one undo step: UNDO 1 brings the old value back.
TEST_F(AttributeDialogsTest, UndoTakesTheEditBack) {
    const std::string plan = MakeDrawing("plan");
    ASSERT_EQ(0, Run(plan, Script("DRAGMODE\nFILL\n\nQTEXT\nvalue_2=Lee\n\nUNDO\n1\nTIME\nQUIT\n")))
        << Output();
    EXPECT_EQ(1, AttribEditLastOutcome().rewritten);
    EXPECT_EQ((std::vector<std::string>{"100", "nobody"}), g_found.values) << Output();
}

// ---- The coordinate-system list and values
// ------------------------------------------------------------------

struct ListSeen {
    std::vector<std::int32_t> indexes;
    std::vector<std::string> names;
    int selected = -2;
};
std::vector<ListSeen> g_lists;
int ListProbe(const char*) {
    ListSeen seen;
    for (const UcsListRecord& r : UcsListEntries(&seen.selected)) {
        seen.indexes.push_back(r.index);
        seen.names.push_back(r.name);
    }
    g_lists.push_back(seen);
    return kCommandDone;
}

std::map<std::string, std::string> g_values;
int CaptureRun(Dialog* d) {
    for (const DialogTile& t : d->tiles) g_values[t.key] = t.value;
    DialogModelEnd(d, 1);
    return d->status;
}
int ValuesProbe(const char*) {
    DialogServices s = DialogConsoleServices();
    s.run = &CaptureRun;
    const DialogServices saved = DialogServicesSet(s);
    // A frame turned a quarter about z, origin (1, 2, 3): z = x cross y.
    UcsValuesDialog(UcsFrame{Point3(1, 2, 3), Vector3(0, 1, 0), Vector3(-1, 0, 0)}, "Shown");
    DialogServicesSet(saved);
    return kCommandDone;
}

TEST_F(AttributeDialogsTest, CoordinateSystemListEntries) {
    g_lists.clear();
    Probe(kCmdBlipmode, &ListProbe);
    const std::string plan = MakeDrawing("plan");
    // A new drawing: no history (the earlier tests' drawings took theirs with them), the world current; then
    // a named system and an unnamed one.
    ASSERT_EQ(0, Run(plan, Script("BLIPMODE\nUCS\nO\n5,5\nUCS\nS\ntilted\nBLIPMODE\nUCS\nO\n1,1\nBLIPMODE\n"
                                  "UCS\nW\nBLIPMODE\nQUIT\n")))
        << Output();
    ASSERT_EQ(4u, g_lists.size());
    const std::int32_t world = kUcsListWorld, previous = kUcsListPrevious, unnamed = kUcsListUnnamed;
    // Empty history: only the world, selected.
    EXPECT_EQ((std::vector<std::int32_t>{world}), g_lists[0].indexes);
    EXPECT_EQ(0, g_lists[0].selected);
    EXPECT_EQ("*WORLD*", g_lists[0].names[0]);
    // TILTED current: world, previous, TILTED selected, no unnamed entry.
    EXPECT_EQ((std::vector<std::int32_t>{world, previous, 0}), g_lists[1].indexes);
    EXPECT_EQ(2, g_lists[1].selected);
    EXPECT_EQ("TILTED", g_lists[1].names[2]);
    // An unnamed system: listed and selected.
    EXPECT_EQ((std::vector<std::int32_t>{world, previous, unnamed, 0}), g_lists[2].indexes);
    EXPECT_EQ(2, g_lists[2].selected);
    // Back at the world: the world selected, no unnamed entry.
    EXPECT_EQ((std::vector<std::int32_t>{world, previous, 0}), g_lists[3].indexes);
    EXPECT_EQ(0, g_lists[3].selected);
}

TEST_F(AttributeDialogsTest, ValuesDialogShowsOriginAndAxesByColumnAndRow) {
    g_values.clear();
    Probe(kCmdBlipmode, &ValuesProbe);
    const std::string plan = MakeDrawing("plan");
    ASSERT_EQ(0, Run(plan, Script("BLIPMODE\nQUIT\n"))) << Output();
    EXPECT_EQ("Shown", g_values["title"]);
    struct Cell {
        int column, row;
        double value;
    };
    const Cell cells[] = {{1, 1, 1}, {2, 1, 2},  {3, 1, 3}, {1, 2, 0},
                          {2, 2, 1}, {1, 3, -1}, {3, 4, 1}, {1, 4, 0}};
    for (const Cell& c : cells) {
        const std::string text = g_values[UcsValueKey(c.column, c.row)];
        EXPECT_EQ(static_cast<std::size_t>(kUcsValueFieldSize), text.size()) << c.column << c.row;
        EXPECT_DOUBLE_EQ(c.value, std::stod(text)) << c.column << c.row;
    }
}

}  // namespace attribute_dialogs_test
}  // namespace drafter
