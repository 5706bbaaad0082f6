// The interchange export and import commands through the real command loop on real drawings: a drawing
// with every table, a block, entities of both spaces and extended data exported in both forms and
// imported into a new drawing comes back whole (its second export the same bytes); merged into a drawing
// with content it takes new handles and one undo removes it; the places prompt; the default-only test;
// damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "commands/hatch/hatch_generate.h"
#include "editing/limits.h"
#include "entities/dimension_kinds.h"
#include "entities/dimension.h"
#include "commands/common/entity_prep.h"
#include "commands/dimensions/dim_vars.h"
#include "commands/dimensions/dim_picture.h"
#include "commands/dimensions/dim_angles.h"
#include "commands/exchange/exchange_export.h"
#include "commands/exchange/exchange_import_command.h"
#include "commands/exchange/exchange_streams.h"
#include "commands/exchange/import_handle_map.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/core/db_object_root.h"
#include "database/core/handle_node.h"
#include "database/core/fixed_names.h"
#include "database/core/object_open.h"
#include "database/core/typed_value.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/tables/symbol_table.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "database/tables/header_vars.h"
#include "editing/legacy_tables.h"
#include "database/tables/legacy_table.h"
#include "foundation/memory.h"
#include "foundation/stream.h"
#include "entities/block_reference.h"
#include "entities/shape.h"
#include "editing/selection_set.h"
#include "geometry/view_services.h"
#include "foundation/handle_values.h"
#include "foundation/status.h"
#include "tests/app/drawing_builders.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"
#include "tests/support/dimension_record.h"
#include "tests/editing/record_clean.h"

namespace drafter {
namespace exchange_commands_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// ---- Building a drawing ------------------------------------------------------------------------------------

ObjectId Line(double x, int paper, int color = 256) {
    LegacyEntityRecord& r = Fresh(kTypeCodeLine);
    r.Color = static_cast<std::int16_t>(color);
    r.P1 = Point3(x, 0, 0);
    r.P2 = Point3(x, 1, 0);
    r.PaperSpace = static_cast<std::int16_t>(paper);
    EXPECT_EQ(0, EntityAppendToSpace());
    const ObjectId id = EntityReaderCurrent(&GlobalEntityReader());
    IgnoreResult(CurrentObjectRelease());
    return id;
}

// A block of two lines through the block target.
void Block(const char* name) {
    const ObjectId block = AddRecord<ApiBlockRecord>(kRecordKindBlock, name);
    PendingBlockRecordSet(ObjectIdToNode(block));
    Fresh(kTypeCodeBlockBegin);
    EXPECT_EQ(0, EntityAppendToBlock());
    for (const double x : {1.0, 2.0}) {
        LegacyEntityRecord& r = Fresh(kTypeCodeLine);
        r.P1 = Point3(x, 0, 0);
        r.P2 = Point3(x, 3, 0);
        EXPECT_EQ(0, EntityAppendToBlock());
    }
    Fresh(kTypeCodeBlockEnd);
    EXPECT_EQ(0, EntityAppendToBlock());
    IgnoreResult(CurrentObjectRelease());
}

std::string HandleOf(ObjectId id) {
    char hex[kHandleHexSize];
    return Handle64ToHex(HandleNodeHandle(ObjectIdToNode(id)), hex);
}

// Extended data of the application: a text and a handle naming the object given.
void ExtData(ObjectId on, const char* application, ObjectId named) {
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, on, kOpenForWrite, 0));
    const std::string hex = HandleOf(named);
    TypedValueNode handle{};
    handle.item.code = 1005;
    handle.item.value.text = const_cast<char*>(hex.c_str());
    TypedValueNode text{&handle, {}};
    text.item.code = 1000;
    text.item.value.text = const_cast<char*>("north wall");
    TypedValueNode app{&text, {}};
    app.item.code = 1001;
    app.item.value.text = const_cast<char*>(application);
    ASSERT_EQ(kStatusOk, DbObjectSetExtDataItems(ObjectImpl(object), &app));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// Every table, a block, lines in both spaces, extended data naming another entity (the FILL probe, run
// inside the session on its drawing).
int Content(const char*) {
    AddRecord<ApiLayerRecord>(kRecordKindLayer, "WALLS");
    AddRecord<ApiLinetypeRecord>(kRecordKindLinetype, "HIDDEN");
    AddRecord<ApiTextStyleRecord>(kRecordKindTextStyle, "NOTES");
    AddRecord<ApiViewRecord>(kRecordKindView, "FRONT");
    AddRecord<ApiUcsRecord>(kRecordKindUcs, "TILTED");
    AddRecord<ApiAppIdRecord>(kRecordKindAppId, "SURVEY");
    Block("DOOR");
    const ObjectId first = Line(1, 0);
    const ObjectId second = Line(2, 0, 0);
    Line(3, 1);
    ExtData(second, "SURVEY", first);
    return kCommandDone;
}

// ---- Looking at a drawing ----------------------------------------------------------------------------------

std::vector<ObjectId> ListOf(ObjectId owner) {
    std::vector<ObjectId> ids;
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, owner, kOpenForRead, 0) != kStatusOk) return ids;
    if (EntityContainer* list = ObjectImpl(object)->EntityList()) {
        EntityReader reader{};
        EntityReaderStart(&reader, list);
        for (ObjectId id = EntityReaderStep(&reader, list, 0, 1); id; id = EntityReaderStep(&reader, list, 0, 1))
            ids.push_back(id);
    }
    IgnoreResult(ObjectClose(object));
    return ids;
}

// What a probe saw of the current drawing: the model-space handles, the handle the last entity's extended
// data names, whether it holds only defaults.
struct Seen {
    std::vector<std::string> model;
    std::string xdataHandle;
    int onlyDefaults = -1;
    int paper = 0;
};
Seen g_seen;

int Look(const char*) {
    g_seen = Seen{};
    g_seen.onlyDefaults = DrawingHasOnlyDefaults();
    for (const ObjectId id : ListOf(ModelSpaceId())) {
        g_seen.model.push_back(HandleOf(id));
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) continue;
        for (TypedValueNode* n = DbObjectGetExtData(ObjectImpl(object), nullptr); n; n = n->next)
            if (n->item.code == 1005 && n->item.value.text) g_seen.xdataHandle = n->item.value.text;
        IgnoreResult(ObjectClose(object));
    }
    g_seen.paper = static_cast<int>(ListOf(PaperSpaceId()).size());
    return kCommandDone;
}

class ExchangeCommandsTest : public HeadlessSession {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HeadlessSession::SetUp());
        Probe(kCmdStatus, &Look);
    }
    // One session of the loop on the drawing with the script's text → its exit status.
    int Session(const std::string& drawing, const std::string& text) {
        SessionLoopReset();
        return Run(drawing, Script(text, "job" + std::to_string(++scripts_)));
    }
    // Exports the drawing in the text form (places as typed) and in the binary form, after the commands
    // given (the probe last sees the drawing exported).
    void ExportBoth(const std::string& drawing, const std::string& stem, const std::string& before = "") {
        Session(drawing, before + "EXPORTTAGGED\n" + stem + "\n\nEXPORTTAGGED\n" + stem + "b\nB\nSTATUS\nQUIT\n");
        ASSERT_TRUE(Exists(Path(stem + kInterchangeExtension))) << Output();
        ASSERT_TRUE(Exists(Path(stem + "b" + kInterchangeExtension))) << Output();
    }
    int scripts_ = 0;
};

TEST_F(ExchangeCommandsTest, ADrawingComesBackWholeInBothFormsAndItsSecondExportIsTheSame) {
    const std::string plan = MakeDrawing("plan");
    Probe(kCmdFill, &Content);
    ExportBoth(plan, "plan", "FILL\n");
    const Seen original = g_seen;
    ASSERT_EQ(2u, original.model.size());
    EXPECT_EQ(original.model[0], original.xdataHandle);
    const std::string text = Bytes(Path("plan.dfi"));
    EXPECT_EQ(0u, text.find("0\nBEGIN_SECTION\n2\nHEADER\n9\n$VERSION\n1\nDFI1\n"));
    EXPECT_NE(std::string::npos, text.find("DOOR"));
    // By layer: neither a linetype (6) nor a colour (62) group; the line of colour 0 has its 62.
    const auto record = [&text](const std::string& handle) {
        const std::size_t at = text.find("0\nLine\n5\n" + handle + "\n");
        if (at == std::string::npos) return std::string();
        const std::size_t next = std::min(text.find("\n0\nLine\n", at + 1), text.find("\n0\nEND_SECTION\n", at + 1));
        return text.substr(at, next - at);
    };
    const std::string byLayer = record(original.model[0]);
    ASSERT_FALSE(byLayer.empty());
    EXPECT_EQ(std::string::npos, byLayer.find("\n62\n"));
    EXPECT_EQ(std::string::npos, byLayer.find("\n6\n"));
    EXPECT_NE(std::string::npos, record(original.model[1]).find("\n62\n0\n"));
    const std::string binary = Bytes(Path("planb.dfi"));
    EXPECT_EQ(0, binary.compare(0, kExchangeSentinelSize, kExchangeBinarySentinel, kExchangeSentinelSize));
    struct Case {
        const char* form;
        const char* file;
        const char* again;
    };
    for (const Case& c : {Case{"text", "plan", "\n"}, Case{"binary", "planb", "B\n"}}) {
        SCOPED_TRACE(c.form);
        const std::string copy = Path(std::string("copy_") + c.form + ".dfd");
        Session(copy, std::string("STATUS\nIMPORTTAGGED\n") + c.file + "\nSTATUS\nEXPORTTAGGED\nagain\n" + c.again +
                          "QUIT\n");
        EXPECT_FALSE(Has(Output(), Message(kImportReadGroup, kImportMsgPosition))) << Output();
        EXPECT_EQ(original.model, g_seen.model) << Output();
        EXPECT_EQ(original.xdataHandle, g_seen.xdataHandle);
        EXPECT_EQ(1, g_seen.paper);
        EXPECT_TRUE(Bytes(Path(std::string(c.file) + ".dfi")) == Bytes(Path("again.dfi")));
    }
}

}  // namespace exchange_commands_test
}  // namespace drafter

namespace drafter {
namespace exchange_commands_test {

// ---- Merging ---------------------------------------------------------------------------------------------

// The application of the extended data registered in the drawing merged into (a merge takes no tables).
int Register(const char*) {
    AddRecord<ApiAppIdRecord>(kRecordKindAppId, "SURVEY");
    return kCommandDone;
}

TEST_F(ExchangeCommandsTest, AMergeTakesNewHandlesTranslatesItsReferencesAndOneUndoTakesItBack) {
    const std::string plan = MakeDrawing("plan");
    Probe(kCmdFill, &Content);
    Probe(kCmdRedraw, &Register);
    ExportBoth(plan, "plan", "FILL\n");
    const Seen original = g_seen;
    for (const char* file : {"plan", "planb"}) {
        SCOPED_TRACE(file);
        // A drawing with content of its own: a polyline.
        const std::string other = Path(std::string("other_") + file + ".dfd");
        Session(other, std::string("REDRAW\nPOLYLINE\n0,0\n5,5\n\nSTATUS\nIMPORTTAGGED\n") + file + "\nSTATUS\nQUIT\n");
        EXPECT_TRUE(Has(Output(), Message(kImportCommandGroup, kImportMsgMergeNotice))) << Output();
        ASSERT_EQ(3u, g_seen.model.size()) << Output();
        const std::vector<std::string> merged(g_seen.model.begin() + 1, g_seen.model.end());
        // New handles: none of the file's, and the extended data names the first merged line.
        for (const std::string& handle : merged)
            EXPECT_EQ(original.model.end(), std::find(original.model.begin(), original.model.end(), handle));
        EXPECT_EQ(merged[0], g_seen.xdataHandle);
        EXPECT_EQ(1, g_seen.paper);
        // One undo takes the whole merge back.
        Session(other, std::string("REDRAW\nPOLYLINE\n0,0\n5,5\n\nIMPORTTAGGED\n") + file + "\nUNDO\n1\nSTATUS\nQUIT\n");
        EXPECT_EQ(1u, g_seen.model.size()) << Output();
        EXPECT_EQ(0, g_seen.paper);
    }
}

TEST_F(ExchangeCommandsTest, AFileWithoutAHeaderMergesIntoANewDrawing) {
    const std::string plan = MakeDrawing("plan");
    Probe(kCmdFill, &Content);
    Probe(kCmdRedraw, &Register);
    ExportBoth(plan, "plan", "FILL\n");
    // Only the entities section, the end of file after it.
    const std::string text = Bytes(Path("plan.dfi"));
    const std::size_t at = text.find("0\nBEGIN_SECTION\n2\nENTITIES\n");
    const std::size_t end = text.find("0\nEND_SECTION\n", at);
    ASSERT_NE(std::string::npos, end);
    std::ofstream(Path("only.dfi"), std::ios::binary) << text.substr(at, end - at) + "0\nEND_SECTION\n0\nEND_OF_FILE\n";
    Session(Path("fresh.dfd"), "REDRAW\nIMPORTTAGGED\nonly\nSTATUS\nQUIT\n");
    EXPECT_EQ(2u, g_seen.model.size()) << Output();
    Session(Path("fresh2.dfd"), "REDRAW\nIMPORTTAGGED\nonly\nUNDO\n1\nSTATUS\nQUIT\n");
    EXPECT_EQ(0u, g_seen.model.size()) << Output();
}

// ---- A selection -------------------------------------------------------------------------------------------

TEST_F(ExchangeCommandsTest, AMergeWhoseHandleMapCannotBeWrittenFailsAndLeavesTheDrawingAsItWas) {
    const std::string plan = MakeDrawing("plan");
    Probe(kCmdFill, &Content);
    Probe(kCmdRedraw, &Register);
    ExportBoth(plan, "plan", "FILL\n");
    for (const char* file : {"plan", "planb"}) {
        SCOPED_TRACE(file);
        ImportHandleMapPathSet("/dev/full");
        const std::string other = Path(std::string("full_") + file + ".dfd");
        Session(other, std::string("REDRAW\nPOLYLINE\n0,0\n5,5\n\nIMPORTTAGGED\n") + file + "\nSTATUS\nQUIT\n");
        ImportHandleMapPathSet(nullptr);
        EXPECT_TRUE(Has(Output(), Message(kImportHandleMapGroup, kImportHandleMapMsgWrite))) << Output();
        EXPECT_EQ(1u, g_seen.model.size()) << Output();
        EXPECT_EQ(0, g_seen.paper);
        EXPECT_FALSE(ImportHandleMapIsOpen());
    }
}

TEST_F(ExchangeCommandsTest, ASelectionWritesItsEntitiesOnly) {
    const std::string plan = MakeDrawing("plan");
    Probe(kCmdFill, &Content);
    Session(plan, "FILL\nEXPORTTAGGED\nsel\nE\nALL\n\n\nSTATUS\nQUIT\n");
    const std::string text = Bytes(Path("sel.dfi"));
    ASSERT_FALSE(text.empty()) << Output();
    // The entities section alone, every entity of the drawing in it, then the end of the file.
    EXPECT_EQ(0u, text.find("0\nBEGIN_SECTION\n2\nENTITIES\n"));
    EXPECT_EQ(std::string::npos, text.find("HEADER"));
    EXPECT_EQ(std::string::npos, text.find("BLOCKS"));
    for (const std::string& handle : g_seen.model) EXPECT_NE(std::string::npos, text.find("\n5\n" + handle + "\n"));
    EXPECT_EQ(text.size() - std::strlen("0\nEND_SECTION\n0\nEND_OF_FILE\n"), text.rfind("0\nEND_SECTION\n0\nEND_OF_FILE\n"));
}

// ---- The places prompt --------------------------------------------------------------------------------------

TEST_F(ExchangeCommandsTest, ThePlacesOfTheTextFormAndTheBinaryForm) {
    const std::string plan = MakeDrawing("plan");
    struct Case {
        const char* name;
        const char* reply;   // the places prompt's reply (and what follows)
        const char* expect;  // the x of the circle's centre as written; null for the binary form, "" for none
    };
    const Case cases[] = {
        {"empty: 6 places", "\n", "0.250000\n"},
        {"0 places", "0\n", "0\n"},
        {"16 places", "16\n", "0.2500000000000000\n"},
        {"3 places", "3\n", "0.250\n"},
        {"17 is refused (the script stops): no file", "17\n", ""},
        {"binary", "B\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Path("out.dfi"));
        Session(plan, std::string("CIRCLE\n0.25,1\n2\nEXPORTTAGGED\nout\n") + c.reply + "QUIT\n");
        const std::string bytes = Bytes(Path("out.dfi"));
        if (c.expect && !*c.expect) {
            EXPECT_FALSE(Exists(Path("out.dfi"))) << Output();
            EXPECT_TRUE(Has(Output(), "16")) << Output();
            continue;
        }
        ASSERT_FALSE(bytes.empty()) << Output();
        if (!c.expect) {
            EXPECT_EQ(0, bytes.compare(0, kExchangeSentinelSize, kExchangeBinarySentinel, kExchangeSentinelSize));
            continue;
        }
        EXPECT_NE(std::string::npos, bytes.find(std::string("\n10\n") + c.expect)) << c.expect;
        // The coordinate-system vectors keep 16 places whatever was asked.
        EXPECT_NE(std::string::npos, bytes.find("$MODELUCSXDIR\n10\n1.0000000000000000\n"));
    }
}

// ---- Which drawings hold only defaults ----------------------------------------------------------------------

int g_onlyDefaults = -1;
int (*g_change)() = nullptr;
int ChangeThenLook(const char*) {
    if (g_change) g_change();
    g_onlyDefaults = DrawingHasOnlyDefaults();
    return kCommandDone;
}

TEST_F(ExchangeCommandsTest, OnlyANewDrawingsDefaultsMakeAFullImport) {
    struct Case {
        const char* name;
        int (*change)();
        int expected;
    };
    const Case cases[] = {
        {"a new drawing", [] { return 0; }, 1},
        {"one extra layer", [] { return static_cast<int>(AddRecord<ApiLayerRecord>(kRecordKindLayer, "X")); }, 0},
        {"a view", [] { return static_cast<int>(AddRecord<ApiViewRecord>(kRecordKindView, "V")); }, 0},
        {"a coordinate system", [] { return static_cast<int>(AddRecord<ApiUcsRecord>(kRecordKindUcs, "U")); }, 0},
        {"an application id", [] { return static_cast<int>(AddRecord<ApiAppIdRecord>(kRecordKindAppId, "A")); }, 0},
        {"a block", [] { return static_cast<int>(AddRecord<ApiBlockRecord>(kRecordKindBlock, "B")); }, 0},
        {"a line", [] { return static_cast<int>(Line(1, 0)); }, 0},
    };
    Probe(kCmdId, &ChangeThenLook);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_change = c.change;
        g_onlyDefaults = -1;
        Session(Path(std::string("new_") + std::to_string(&c - cases) + ".dfd"), "ID\nQUIT\n");
        EXPECT_EQ(c.expected, g_onlyDefaults) << Output();
    }
}

// ---- Damaged files ---------------------------------------------------------------------------------------------

// A file whose dimension-style table holds no record, imported whole into a new drawing: the drawing gets
// its default style, as every drawing of a session does.
TEST_F(ExchangeCommandsTest, AFullImportOfAFileWithoutADimensionStyleGetsTheDefaultOne) {
    const std::string plan = MakeDrawing("plan");
    ExportBoth(plan, "plan");
    std::string text = Bytes(Path("plan.dfi"));
    const std::size_t table = text.find(std::string("\n2\n") + SymbolTableFixedName(kRecordKindDimStyle) + "\n");
    ASSERT_NE(std::string::npos, table);
    const std::size_t first = text.find("\n0\n", table);
    const std::size_t end = text.find(std::string("\n0\n") + kExchangeTableEnd + "\n", table);
    ASSERT_LT(first, end);
    text.erase(first, end - first);
    std::ofstream(Path("nostyle.dfi"), std::ios::binary) << text;
    std::vector<int> styles;
    Probe(kCmdStatus, [&](const char*) {
        styles.push_back(LegacyTableCount(LegacyTableHandleOf(kLegacyTableDimStyle)));
        return kCommandDone;
    });
    Session(Path("fresh.dfd"), "IMPORTTAGGED\nnostyle\nSTATUS\nQUIT\n");
    EXPECT_FALSE(Has(Output(), Message(kImportCommandGroup, kImportMsgFullFailed))) << Output();
    EXPECT_EQ(std::vector<int>({1}), styles) << Output();
}

// A hatch broken off mid-sweep leaves its anonymous block record erased before the next hatch's block: the
// interchange file written in that session leaves that record out, and a new drawing imports it whole, the
// hatch with its block; the import of the imported drawing's own file is the same again.
TEST_F(ExchangeCommandsTest, ARoundTripSurvivesAnErasedAnonymousBlock) {
    const std::filesystem::path patterns =
        std::filesystem::path(MsgTableDefaultPath()).parent_path() / kHatchPatternFileName;
    std::filesystem::copy_file(patterns, Path(kHatchPatternFileName));
    const std::string plan = MakeDrawing("plan");
    // FILL arms a break that the next poll (the first hatch's sweep) takes.
    static int armed;
    armed = 0;
    Probe(kCmdFill, [](const char*) {
        armed = 1;
        return kCommandDone;
    });
    const BreakPollHook previous = SetCheckUserBreakHook([] {
        const int now = armed;
        armed = 0;
        return now;
    });
    const std::string hatch = "HATCH\nSTRIPES\n1\n0\nS\nALL\n\n\n";
    Session(plan, "POLYLINE\n0,0\n10,0\n10,10\n0,10\nC\nFILL\n" + hatch + hatch +
                      "EXPORTTAGGED\nfirst\n\nSTATUS\nEND\n");
    SetCheckUserBreakHook(previous);
    ASSERT_TRUE(Has(Output(), Message(kHatchGenerateGroup, kGenerateBroken))) << Output();
    ASSERT_EQ(2u, g_seen.model.size()) << "the polyline and one hatch\n" << Output();
    for (const char* stem : {"first", "second"}) {
        if (std::string(stem) == "second") Session(Path("first.dfd"), "EXPORTTAGGED\nsecond\n\nQUIT\n");
        ASSERT_TRUE(Exists(Path(std::string(stem) + kInterchangeExtension))) << Output();
        Session(Path(std::string(stem) + ".dfd"), std::string("IMPORTTAGGED\n") + stem + "\nSTATUS\nEND\n");
        EXPECT_FALSE(Has(Output(), Message(kImportCommandGroup, kImportMsgFullFailed))) << stem << Output();
        EXPECT_EQ(2u, g_seen.model.size()) << stem << Output();
    }
}

// The handle an entity's extended data holds (empty when none).
std::string XdataHandleOf(ObjectId id) {
    std::string handle;
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) return handle;
    for (TypedValueNode* n = DbObjectGetExtData(ObjectImpl(object), nullptr); n; n = n->next)
        if (n->item.code == 1005 && n->item.value.text) handle = n->item.value.text;
    IgnoreResult(ObjectClose(object));
    return handle;
}

// Inside a session of the program, each copy into a new drawing (a selection in either order, the whole
// drawing) keeps an extended-data handle that names a copied circle naming the circle's copy, never a
// dangling 0.
TEST_F(ExchangeCommandsTest, EveryCopyToANewDrawingMapsExtendedDataHandlesToTheCopies) {
    const std::string plan = MakeDrawing("plan");
    std::vector<std::string> seen;
    Probe(kCmdFill, [&](const char*) {
        AddRecord<ApiAppIdRecord>(kRecordKindAppId, "SURVEY");
        LegacyEntityRecord& circle = Fresh(kTypeCodeCircle);
        circle.Center = Point3(5, 5, 0);
        circle.Radius = 2;
        EXPECT_EQ(0, EntityAppendToSpace());
        const ObjectId named = EntityReaderCurrent(&GlobalEntityReader());
        IgnoreResult(CurrentObjectRelease());
        const ObjectId naming = Line(2, 0);
        ExtData(naming, "SURVEY", named);
        ApiDatabase* database = CurrentDatabaseWrapper();
        // A selection in either order, then the whole drawing.
        ObjectId ids[2][2] = {{named, naming}, {naming, named}};
        for (int way = 0; way < 3; ++way) {
            const IdArray set{ids[way & 1], 2, 2};
            ApiDatabase* made = nullptr;
            const int status = way < 2 ? ApiDatabaseCopyObjectsTo(database, &made, &set, Point3(0, 0, 0))
                                       : ApiDatabaseCopyAllTo(database, &made);
            EXPECT_EQ(kStatusOk, status) << way;
            if (!made) continue;
            const std::vector<ObjectId> copies =
                ListOf(DatabaseImplOf(made)->SpaceBlockRecordId(kSpaceBlockRecordFirst));
            EXPECT_EQ(2u, copies.size()) << way;
            if (copies.size() == 2) {
                const ObjectId circleCopy = way == 1 ? copies[1] : copies[0];
                const std::string handle = XdataHandleOf(way == 1 ? copies[0] : copies[1]);
                seen.push_back(handle == HandleOf(circleCopy) && handle != "0" ? "the copy" : "'" + handle + "'");
            }
            delete made;
        }
        return kCommandDone;
    });
    Session(plan, "FILL\nQUIT\n");
    EXPECT_EQ(std::vector<std::string>({"the copy", "the copy", "the copy"}), seen) << Output();
}

// A full import that fails puts back the drawing it was replacing, with its settings, not an empty one.
TEST_F(ExchangeCommandsTest, AFailedFullImportPutsBackTheDrawingItReplaced) {
    const std::string plan = MakeDrawing("plan");
    Probe(kCmdFill, &Content);
    ExportBoth(plan, "plan", "FILL\n");
    const std::string text = Bytes(Path("plan.dfi"));
    const std::size_t at = text.find("2\nBLOCKS\n");
    ASSERT_NE(std::string::npos, at);
    std::ofstream(Path("cut.dfi"), std::ios::binary) << text.substr(0, text.find("\n0\n", at + 200) + 1);
    Point2 low, high;
    Probe(kCmdStatus, [&](const char* argument) {
        LimitsGet(0, &low, &high);
        return Look(argument);
    });
    Session(Path("kept.dfd"), "LIMITS\n1,2\n30,40\nIMPORTTAGGED\ncut\nSTATUS\nQUIT\n");
    EXPECT_TRUE(Has(Output(), Message(kImportCommandGroup, kImportMsgFullFailed))) << Output();
    EXPECT_TRUE(g_seen.model.empty());
    EXPECT_EQ(1, g_seen.onlyDefaults);
    EXPECT_EQ(1.0, low.x);
    EXPECT_EQ(2.0, low.y);
    EXPECT_EQ(30.0, high.x);
    EXPECT_EQ(40.0, high.y);
}

TEST_F(ExchangeCommandsTest, ADamagedFileSaysWhyAndLeavesAnEmptyOrAnUnchangedDrawing) {
    const std::string plan = MakeDrawing("plan");
    Probe(kCmdFill, &Content);
    ExportBoth(plan, "plan", "FILL\n");
    const std::string text = Bytes(Path("plan.dfi"));
    auto cut = [&text](const char* section) {
        const std::size_t at = text.find(std::string("2\n") + section + "\n");
        return text.substr(0, text.find("\n0\n", at + 200) + 1);
    };
    auto replaced = [&text](const std::string& what, const std::string& with) {
        std::string out = text;
        out.replace(out.find(what), what.size(), with);
        return out;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int item;  // the (158, item) message
    };
    const std::vector<Case> cases = {
        {"the header cut short", cut("HEADER"), kImportMsgBadHeader},
        {"the tables cut short", cut("TABLES"), kImportMsgPosition},
        {"the blocks cut short", cut("BLOCKS"), kImportMsgPosition},
        {"the entities cut short", cut("ENTITIES"), kImportMsgPosition},
        {"the objects cut short", cut("OBJECTS"), kImportMsgPosition},
        {"a seed that is no handle", replaced("$HANDSEED\n5\n", "$HANDSEED\n5\nZ"), kImportMsgBadSeed},
        {"another version", replaced("DFI1", "DFI9"), kImportMsgBadHeader},
        {"an unknown section", replaced("2\nBLOCKS\n", "2\nPICTURES\n"), kImportMsgUnknownSection},
        {"a section without its name", replaced("2\nBLOCKS\n", "70\n1\n"), kImportMsgSectionNameCode},
        {"a bad group code", replaced("0\nBEGIN_SECTION\n2\nENTITIES", "0\nBEGIN_SECTION\n2\nENTITIES\n110\n1"),
         kImportMsgBadGroup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(Path("bad.dfi"), std::ios::binary) << c.bytes;
        // Full: an empty drawing.
        Session(Path("empty_" + std::to_string(&c - cases.data()) + ".dfd"), "IMPORTTAGGED\nbad\nSTATUS\nQUIT\n");
        EXPECT_TRUE(Has(Output(), Message(kImportCommandGroup, kImportMsgFullFailed))) << Output();
        const std::string message = Message(kImportReadGroup, c.item);
        EXPECT_TRUE(Has(Output(), message.substr(0, message.find('%')))) << Output();
        EXPECT_TRUE(g_seen.model.empty());
        EXPECT_EQ(1, g_seen.onlyDefaults);
        // Merge: the drawing as it was.
        Session(Path("kept_" + std::to_string(&c - cases.data()) + ".dfd"),
                "POLYLINE\n0,0\n5,5\n\nIMPORTTAGGED\nbad\nSTATUS\nQUIT\n");
        EXPECT_EQ(1u, g_seen.model.size()) << Output();
    }
}

}  // namespace exchange_commands_test
}  // namespace drafter

namespace drafter {
namespace exchange_commands_test {

// ---- Every entity class ------------------------------------------------------------------------------------

// A text-like record (text, attribute, attribute definition) at x.
LegacyEntityRecord& TextRecord(EntityTypeCode code, double x, const char* text) {
    LegacyEntityRecord& r = Fresh(code);
    r.P1 = Point3(x, 4, 0);
    r.TextHeight = 0.5;
    r.WidthFactor = 1.0;
    r.Rotation = 0.25;
    StrDupInto(text, &r.TextString);
    return r;
}

// A polyline of the flags with vertices of the vertex flags, closed by its sequence end.
void Polyline(std::int16_t flags, std::int16_t vertexFlags, double elevation) {
    LegacyEntityRecord& header = Fresh(kTypeCodePolyline);
    header.PolylineFlags = flags;
    header.EntitiesFollow = 1;
    header.Elevation = elevation;
    header.DefaultStartWidth = 0.125;
    ASSERT_EQ(0, EntityAppendToSpace());
    for (int i = 0; i < 3; ++i) {
        LegacyEntityRecord& v = Fresh(kTypeCodeVertex);
        v.VertexFlags = vertexFlags;
        v.P1 = Point3(i, i * i, vertexFlags ? i + 0.5 : elevation);
        v.Bulge = vertexFlags ? 0.0 : 0.5 * i;
        v.VertexStartWidth = 0.25;
        ASSERT_EQ(0, EntityAppendToSpace());
    }
    Fresh(kTypeCodeSeqEnd);
    ASSERT_EQ(0, EntityAppendToSpace());
    IgnoreResult(CurrentObjectRelease());
}

// A polygon mesh of 2 x 2 vertices, and a polyface mesh of three vertices and one face.
void Meshes() {
    LegacyEntityRecord& mesh = Fresh(kTypeCodePolyline);
    mesh.PolylineFlags = 0x10;
    mesh.MeshCountM = 2;
    mesh.MeshCountN = 2;
    mesh.EntitiesFollow = 1;
    ASSERT_EQ(0, EntityAppendToSpace());
    for (int i = 0; i < 4; ++i) {
        LegacyEntityRecord& v = Fresh(kTypeCodeVertex);
        v.VertexFlags = 0x40;
        v.P1 = Point3(i / 2, i % 2, i);
        ASSERT_EQ(0, EntityAppendToSpace());
    }
    Fresh(kTypeCodeSeqEnd);
    ASSERT_EQ(0, EntityAppendToSpace());
    LegacyEntityRecord& faces = Fresh(kTypeCodePolyline);
    faces.PolylineFlags = 0x40;
    faces.MeshCountM = 3;
    faces.MeshCountN = 1;
    faces.EntitiesFollow = 1;
    ASSERT_EQ(0, EntityAppendToSpace());
    for (int i = 0; i < 3; ++i) {
        LegacyEntityRecord& v = Fresh(kTypeCodeVertex);
        v.VertexFlags = 0xC0;
        v.P1 = Point3(i, i == 2 ? 1 : 0, 0);
        ASSERT_EQ(0, EntityAppendToSpace());
    }
    LegacyEntityRecord& face = Fresh(kTypeCodeVertex);
    face.VertexFlags = 0x80;
    face.FaceVertex[0] = 1;
    face.FaceVertex[1] = 2;
    face.FaceVertex[2] = -3;
    ASSERT_EQ(0, EntityAppendToSpace());
    Fresh(kTypeCodeSeqEnd);
    ASSERT_EQ(0, EntityAppendToSpace());
    IgnoreResult(CurrentObjectRelease());
}

// A block with an attribute definition, a reference to it with one attribute, a 2-D and a 3-D polyline, a
// polygon and a polyface mesh, a point, a solid, a trace, a face and a text.
int EveryClass(const char*) {
    AddRecord<ApiLayerRecord>(kRecordKindLayer, "WALLS");
    const ObjectId block = AddRecord<ApiBlockRecord>(kRecordKindBlock, "TAGGED");
    PendingBlockRecordSet(ObjectIdToNode(block));
    Fresh(kTypeCodeBlockBegin);
    EXPECT_EQ(0, EntityAppendToBlock());
    LegacyEntityRecord& definition = TextRecord(kTypeCodeAttributeDef, 0, "default");
    StrDupInto("ROOM", &definition.TagString);
    StrDupInto("Room number", &definition.PromptString);
    EXPECT_EQ(0, EntityAppendToBlock());
    Fresh(kTypeCodeBlockEnd);
    EXPECT_EQ(0, EntityAppendToBlock());
    int blockIndex = -1;
    EXPECT_EQ(kStatusOk, IndexOfObjectId(&blockIndex, block, kLegacyKindBlock));
    LegacyEntityRecord& reference = Fresh(kTypeCodeBlockRef);
    reference.BlockIndex = static_cast<std::int16_t>(blockIndex);
    reference.P1 = Point3(10, 10, 0);
    for (double& factor : reference.Scale) factor = 2.0;
    reference.InsertRotation = 0.5;
    reference.EntitiesFollow = 1;
    EXPECT_EQ(0, EntityAppendToSpace());
    StrDupInto("ROOM", &TextRecord(kTypeCodeAttribute, 10, "101").TagString);
    EXPECT_EQ(0, EntityAppendToSpace());
    Fresh(kTypeCodeSeqEnd);
    EXPECT_EQ(0, EntityAppendToSpace());
    Polyline(0, 0, 1.5);
    Polyline(8, 0x20, 0);
    Meshes();
    LegacyEntityRecord& point = Fresh(kTypeCodePoint);
    point.P1 = Point3(1, 2, 3);
    point.Thickness = 0.5;
    EXPECT_EQ(0, EntityAppendToSpace());
    for (const EntityTypeCode code : {kTypeCodeSolid, kTypeCodeTrace, kTypeCodeFace}) {
        LegacyEntityRecord& r = Fresh(code);
        r.P1 = Point3(0, 0, code == kTypeCodeFace ? 1 : 0);
        r.P2 = Point3(1, 0, 0);
        r.P3 = Point3(0, 1, 0);
        r.P4 = Point3(1, 1, code == kTypeCodeFace ? 2 : 0);
        r.Elevation = code == kTypeCodeFace ? 0.0 : 0.75;
        EXPECT_EQ(0, EntityAppendToSpace());
    }
    LegacyEntityRecord& text = TextRecord(kTypeCodeText, 20, "north ^ wall");
    text.Color = 3;
    EXPECT_EQ(0, EntityAppendToSpace());
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

TEST_F(ExchangeCommandsTest, EveryEntityClassComesBackAndItsSecondExportIsTheSame) {
    const std::string plan = MakeDrawing("every");
    Probe(kCmdFill, &EveryClass);
    ExportBoth(plan, "every", "FILL\n");
    const Seen original = g_seen;
    const std::string text = Bytes(Path("every.dfi"));
    for (const char* type : {"Polyline2d", "Vertex2d", "Polyline3d", "Vertex3d", "SequenceEnd", "BlockReference",
                             "Attribute", "AttributeDefinition", "Point", "Quadrangle", "QuadrangleVariant", "Face", "Text",
                             "PolygonMesh", "PolygonMeshVertex", "PolyFaceMesh", "PolyFaceMeshVertex", "PolyFaceRecord"})
        EXPECT_NE(std::string::npos, text.find(std::string("\n0\n") + type + "\n")) << type;
    struct Case {
        const char* form;
        const char* file;
        const char* again;
    };
    for (const Case& c : {Case{"text", "every", "\n"}, Case{"binary", "everyb", "B\n"}}) {
        SCOPED_TRACE(c.form);
        const std::string copy = Path(std::string("every_") + c.form + ".dfd");
        Session(copy, std::string("IMPORTTAGGED\n") + c.file + "\nSTATUS\nEXPORTTAGGED\nagain\n" + c.again + "QUIT\n");
        EXPECT_FALSE(Has(Output(), Message(kImportReadGroup, kImportMsgPosition))) << Output();
        EXPECT_EQ(original.model, g_seen.model) << Output();
        const std::string first = Bytes(Path(std::string(c.file) + ".dfi"));
        const std::string second = Bytes(Path("again.dfi"));
        EXPECT_TRUE(first == second) << Output();
        if (first != second && std::string(c.form) == "text") {
            std::size_t at = 0;
            while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
            ADD_FAILURE() << "first difference at " << at << ":\n"
                          << first.substr(at > 300 ? at - 300 : 0, 500) << "\n----\n"
                          << second.substr(at > 300 ? at - 300 : 0, 500);
        }
    }
}

}  // namespace exchange_commands_test
}  // namespace drafter

namespace drafter {
namespace exchange_commands_test {

// ---- What the export leaves out or writes after an entity ---------------------------------------------------

// The entity type names of the file's entities section in order (the text form: two lines a group).
std::vector<std::string> EntityTypes(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    std::vector<std::string> types;
    bool inside = false;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        if (lines[i] == "2" && lines[i + 1] == "ENTITIES") inside = true;
        if (!inside || lines[i] != "0") continue;
        if (lines[i + 1] == "END_SECTION") break;
        types.push_back(lines[i + 1]);
    }
    return types;
}

TEST_F(ExchangeCommandsTest, ASelectionWritesEachReferencesAttributesAndEachPolylinesVerticesAfterIt) {
    const std::string plan = MakeDrawing("every");
    Probe(kCmdFill, &EveryClass);
    Session(plan, "FILL\nEXPORTTAGGED\nall\n\nEXPORTTAGGED\nsel\nE\nALL\n\n\nQUIT\n");
    const std::vector<std::string> whole = EntityTypes(Bytes(Path("all.dfi")));
    const std::vector<std::string> selected = EntityTypes(Bytes(Path("sel.dfi")));
    ASSERT_GE(whole.size(), 4u) << Output();
    EXPECT_EQ(std::vector<std::string>({"BlockReference", "Attribute", "SequenceEnd", "Polyline2d"}),
              std::vector<std::string>(selected.begin(), selected.begin() + std::min<std::size_t>(4, selected.size())));
    EXPECT_EQ(whole, selected);
}

// The shape-font services of the program, and a font that has every shape but number 77.
ShapeFontServices g_fonts;
int NoShape77(int number, char* buffer, std::size_t size) {
    return number == 77 ? 0 : g_fonts.nameLookup(number, buffer, size);
}

// An external reference holding a line; a shape whose number has no name in its style's font.
int ExternalAndShape(const char*) {
    g_fonts = ShapeFontServicesSet({});
    ShapeFontServices fonts = g_fonts;
    fonts.nameLookup = &NoShape77;
    ShapeFontServicesSet(fonts);
    Block("OUTSIDE");
    ApiTableRecord* record = nullptr;
    ApiSymbolTable* table = nullptr;
    EXPECT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(kRecordKindBlock), kOpenForRead, 0));
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->TableFindRecord("OUTSIDE", &id, 0, 0));
    IgnoreResult(ObjectClose(table));
    EXPECT_EQ(kStatusOk, ObjectOpenAsTableRecord(&record, id, kOpenForWrite, 0));
    static_cast<BlockRecordImpl*>(TableRecordImplOf(record))->flags[2] = 1;
    IgnoreResult(ObjectClose(record));
    LegacyEntityRecord& shape = Fresh(kTypeCodeShape);
    shape.P1 = Point3(3, 3, 0);
    shape.ShapeNumber = 77;
    shape.TextHeight = 1.0;
    shape.WidthFactor = 1.0;
    EXPECT_EQ(0, EntityAppendToSpace());
    IgnoreResult(CurrentObjectRelease());
    Line(1, 0);
    return kCommandDone;
}

TEST_F(ExchangeCommandsTest, AnExternalReferenceIsItsMarkersAloneAndANamelessShapeIsLeftOut) {
    const std::string plan = MakeDrawing("outside");
    Probe(kCmdFill, &ExternalAndShape);
    Session(plan, "FILL\nEXPORTTAGGED\nout\n\nQUIT\n");
    ShapeFontServicesSet(g_fonts);
    const std::string text = Bytes(Path("out.dfi"));
    ASSERT_FALSE(text.empty()) << Output();
    // The external block: its begin marker, then at once its end marker.
    const std::size_t blocks = text.find("2\nBLOCKS\n");
    const std::size_t name = text.find("\nOUTSIDE\n", blocks);
    ASSERT_NE(std::string::npos, name);
    const std::size_t next = text.find("\n0\n", name);
    EXPECT_EQ(0, text.compare(next, 12, "\n0\nBlockEnd\n")) << text.substr(name, 200);
    // The shape: reported with its number, not written; the line after it is.
    const std::string message = Message(kExportEntityMessageGroup, kExportMsgShapeSkipped);
    EXPECT_TRUE(Has(Output(), message.substr(0, message.find('%')))) << Output();
    EXPECT_TRUE(Has(Output(), "77")) << Output();
    EXPECT_EQ(std::vector<std::string>({"Line"}), EntityTypes(text));
}

// ---- User breaks --------------------------------------------------------------------------------------------

int g_polls = 0;
int g_breakAt = 0;  // the poll that answers a break (0: none)
int g_written = 0;
std::string g_breakFile;
int CountingBreak() {
    return ++g_polls == g_breakAt ? 1 : 0;
}

// Lines, the first `erased` of them erased afterwards, all in a set written through the selection writer.
int g_lines = 0;
int g_erased = 0;
int WriteSelectionPolled(const char*) {
    std::vector<ObjectId> ids;
    for (int i = 0; i < g_lines; ++i) ids.push_back(Line(i, 0));
    SelectionSet* set = SelSetNew();
    // The live ones first, then the erased ones (each counts 1 towards the poll).
    for (int i = g_erased; i < g_lines; ++i) SelSetAdd(set, ids[static_cast<std::size_t>(i)], nullptr, nullptr, 0);
    for (int i = 0; i < g_erased; ++i) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, ids[static_cast<std::size_t>(i)], kOpenForWrite, 0));
        EXPECT_EQ(kStatusOk, DbObjectErase(object, 1));
        IgnoreResult(ObjectClose(object));
        SelSetAdd(set, ids[static_cast<std::size_t>(i)], nullptr, nullptr, 0);
    }
    PagedFile* stream = StreamOpen(g_breakFile.c_str(), "wb");
    EXPECT_NE(nullptr, stream);
    const BreakPollHook previous = SetCheckUserBreakHook(&CountingBreak);
    g_polls = 0;
    g_written = ExchangeTaggedWriteSelection(stream, 6, set);
    SetCheckUserBreakHook(previous);
    IgnoreResult(StreamClose(stream));
    SelSetDelete(set);
    return kCommandDone;
}

int WriteDrawingPolled(const char*) {
    for (int i = 0; i < g_lines; ++i) Line(i, 0);
    PagedFile* stream = StreamOpen(g_breakFile.c_str(), "wb");
    EXPECT_NE(nullptr, stream);
    const BreakPollHook previous = SetCheckUserBreakHook(&CountingBreak);
    g_polls = 0;
    g_written = ExchangeTaggedWriteDrawing(stream, 6);
    SetCheckUserBreakHook(previous);
    IgnoreResult(StreamClose(stream));
    return kCommandDone;
}

TEST_F(ExchangeCommandsTest, ASelectionIsPolledForABreakEveryFortyCountsAndABreakEndsTheWriter) {
    struct Case {
        const char* name;
        int lines, erased, breakAt;
        int polls, result;
    };
    // Each written entity counts 2, each erased member 1; at 40 the break is polled and the count restarts.
    const Case cases[] = {
        {"19 lines: never polled", 19, 0, 0, 0, 0},
        {"20 lines: polled once", 20, 0, 0, 1, 0},
        {"45 lines: polled twice", 45, 0, 0, 2, 0},
        {"10 lines and 10 erased: 30 counts", 20, 10, 0, 0, 0},
        {"30 lines and 20 erased: 60 + 20 counts", 50, 20, 0, 2, 0},
        {"a break at the first poll ends it", 45, 0, 1, 1, -1},
    };
    Probe(kCmdFill, &WriteSelectionPolled);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines = c.lines;
        g_erased = c.erased;
        g_breakAt = c.breakAt;
        g_written = 99;
        g_breakFile = Path("polled.dfi");
        Session(Path("polled_" + std::to_string(&c - cases) + ".dfd"), "FILL\nQUIT\n");
        EXPECT_EQ(c.polls, g_polls) << Output();
        EXPECT_EQ(c.result, g_written) << Output();
    }
}

TEST_F(ExchangeCommandsTest, TheDrawingWriterIsPolledBeforeEverySixteenthEntityAndABreakEndsIt) {
    g_breakFile = Path("drawing.dfi");
    g_breakAt = 0;
    Probe(kCmdFill, &WriteDrawingPolled);
    // The polls of everything but the entities section, then those of 16 and of 17 lines more.
    g_lines = 0;
    Session(Path("none.dfd"), "FILL\nQUIT\n");
    ASSERT_EQ(0, g_written) << Output();
    const int base = g_polls;
    g_lines = 16;
    Session(Path("sixteen.dfd"), "FILL\nQUIT\n");
    EXPECT_EQ(base + 1, g_polls);
    g_lines = 17;
    Session(Path("seventeen.dfd"), "FILL\nQUIT\n");
    EXPECT_EQ(base + 2, g_polls);
    // A break at the last poll (inside the entities section): the writer fails.
    g_breakAt = base + 2;
    Session(Path("broken.dfd"), "FILL\nQUIT\n");
    EXPECT_EQ(-1, g_written) << Output();
}

}  // namespace exchange_commands_test
}  // namespace drafter

namespace drafter {
namespace exchange_commands_test {

// ---- A merge that leaves an entity out -----------------------------------------------------------------------

TEST_F(ExchangeCommandsTest, AReferenceToABlockTheDrawingLacksIsLeftOutWithItsAttributesAndTheRestMerges) {
    const std::string plan = MakeDrawing("every");
    Probe(kCmdFill, &EveryClass);
    // A selection file: its entities alone, the reference's block not in it.
    Session(plan, "FILL\nEXPORTTAGGED\nsel\nE\nALL\n\n\nSTATUS\nQUIT\n");
    const std::size_t whole = g_seen.model.size();
    ASSERT_GE(whole, 2u) << Output();
    const std::string said = Message(kBlockRefMessageGroup, kBlockRefMsgBlockMissing, "TAGGED");
    ASSERT_NE(std::string::npos, said.find("TAGGED"));
    struct Case {
        const char* name;
        const char* answer;    // to the question after the warning
        std::size_t expected;  // model-space entities after the merge
    };
    const Case cases[] = {
        {"kept: every other entity joins the drawing's polyline", "N\n", 1 + whole - 1},
        {"a yes discards the merge", "Y\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session(Path(std::string("into_") + std::to_string(&c - cases) + ".dfd"),
                std::string("POLYLINE\n0,0\n5,5\n\nIMPORTTAGGED\nsel\n") + c.answer + "STATUS\nQUIT\n");
        const std::string out = Output();
        // One message naming the block; neither its attribute nor its sequence end fails on its own.
        std::size_t count = 0;
        for (std::size_t at = out.find(said); at != std::string::npos; at = out.find(said, at + 1)) ++count;
        EXPECT_EQ(1u, count) << out;
        EXPECT_EQ(std::string::npos, out.find("Attribute")) << out;
        EXPECT_EQ(std::string::npos, out.find("SequenceEnd")) << out;
        EXPECT_EQ(c.expected, g_seen.model.size()) << out;
    }
}

}  // namespace exchange_commands_test
}  // namespace drafter

namespace drafter {
namespace exchange_commands_test {

// ---- The full import's header fixes ---------------------------------------------------------------------------

// The model space's extents corners of the current drawing's header.
Point3 g_low, g_high;
int Extents(const char*) {
    const HeaderVars* header = DatabaseImplOf(CurrentDatabaseWrapper())->HeaderVariables();
    g_low = header->views[0].points[1];
    g_high = header->views[0].points[2];
    return kCommandDone;
}

TEST_F(ExchangeCommandsTest, AFullImportPutsAnInvertedZRangeOfOrderedExtentsAtTheDefault) {
    const std::string plan = MakeDrawing("plan");
    Probe(kCmdFill, &Content);
    ExportBoth(plan, "plan", "FILL\n");
    const std::string text = Bytes(Path("plan.dfi"));
    // The text form's two extents corners replaced with the case's values.
    auto with = [&text](const char* low, const char* high) {
        std::string out = text;
        for (const auto& [name, value] : {std::pair{"$MODELPOINT2", low}, std::pair{"$MODELPOINT3", high}}) {
            const std::size_t at = out.find(std::string("\n9\n") + name + "\n");
            EXPECT_NE(std::string::npos, at) << name;
            const std::size_t from = at + 4 + std::strlen(name);
            const std::size_t to = out.find("\n9\n", from);
            out.replace(from, to - from, value);
        }
        return out;
    };
    struct Case {
        const char* name;
        const char* low;
        const char* high;
        double lowZ, highZ;
    };
    const Case cases[] = {
        {"z inverted, x and y ordered: both z at the default", "10\n1\n20\n2\n30\n5", "10\n3\n20\n4\n30\n-5", 0, 0},
        {"all ordered: kept", "10\n1\n20\n2\n30\n-5", "10\n3\n20\n4\n30\n5", -5, 5},
        {"x inverted too: kept as read", "10\n3\n20\n2\n30\n5", "10\n1\n20\n4\n30\n-5", 5, -5},
    };
    Probe(kCmdId, &Extents);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(Path("ext.dfi"), std::ios::binary) << with(c.low, c.high);
        Session(Path("ext_" + std::to_string(&c - cases) + ".dfd"), "IMPORTTAGGED\next\nID\nQUIT\n");
        EXPECT_EQ(c.lowZ, g_low.z) << Output();
        EXPECT_EQ(c.highZ, g_high.z);
        EXPECT_EQ(1.0, g_low.y == 2.0 ? 1.0 : 0.0) << "x and y as read";
    }
}

}  // namespace exchange_commands_test
}  // namespace drafter

namespace drafter {
namespace exchange_commands_test {

// ---- Shapes read back by name --------------------------------------------------------------------------------

// Two fake shape fonts, found by the font file of the style whose fonts are loaded; the same number names
// a different shape in each.
const std::map<std::string, std::map<int, std::string>> kShapeFonts = {
    {"symbols", {{3, "ARROW"}, {5, "CIRCLE"}}},
    {"marks", {{5, "CROSS"}, {8, "TICK"}}},
};
const std::map<int, std::string>* g_loadedFont = nullptr;
int FakeFontsLoad(int style) {
    g_loadedFont = nullptr;
    auto entry = std::make_unique<LegacyTableEntry>();
    if (LegacyTableFetch(LegacyTableHandleOf(kLegacyTableTextStyle), style, entry.get()) != 0) return 0;
    const auto font = kShapeFonts.find(entry->fontFile);
    if (font == kShapeFonts.end()) return 0;
    g_loadedFont = &font->second;
    return 1;
}
int FakeNameLookup(int number, char* buffer, std::size_t size) {
    if (!g_loadedFont || !g_loadedFont->count(number)) return 0;
    std::snprintf(buffer, size, "%s", g_loadedFont->at(number).c_str());
    return 1;
}
void FakeRange(int* first, int* last) {
    *first = g_loadedFont ? g_loadedFont->begin()->first : 1;
    *last = g_loadedFont ? g_loadedFont->rbegin()->first : 0;
}
// The fake fonts for the test's lifetime, the program's afterwards.
struct FakeShapeFonts {
    FakeShapeFonts() : previous(ShapeFontServicesSet({&FakeFontsLoad, &FakeNameLookup, &FakeRange})) {}
    ~FakeShapeFonts() { ShapeFontServicesSet(previous); }
    ShapeFontServices previous;
};

ObjectId ShapeFileStyle(const char* name, const char* font) {
    ApiSymbolTable* table = nullptr;
    EXPECT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(kRecordKindTextStyle), kOpenForWrite, 0));
    auto* record = new ApiTextStyleRecord();
    EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->SetName(name));
    static_cast<TextStyleRecordImpl*>(TableRecordImplOf(record))->flags[0] = 1;
    EXPECT_EQ(kStatusOk, ApiTextStyleRecordSetFontFile(record, font));
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0));
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    EXPECT_EQ(kStatusOk, ObjectClose(table));
    return id;
}

// What a shape holds, its style by name.
struct ShapeSeen {
    int number = 0;
    std::string style;
    Point3 position;
    double size = 0, rotation = 0, width = 0, oblique = 0, thickness = 0;
    Vector3 normal;
    // Every value within the tolerance (0: the same bits), the number and style the same.
    bool Near(const ShapeSeen& o, double tolerance) const {
        const auto near = [tolerance](double a, double b) { return std::fabs(a - b) <= tolerance; };
        return number == o.number && style == o.style && near(position.x, o.position.x) &&
               near(position.y, o.position.y) && near(position.z, o.position.z) && near(size, o.size) &&
               near(rotation, o.rotation) && near(width, o.width) && near(oblique, o.oblique) &&
               near(thickness, o.thickness) && near(normal.x, o.normal.x) && near(normal.y, o.normal.y) &&
               near(normal.z, o.normal.z);
    }
};
std::ostream& operator<<(std::ostream& out, const ShapeSeen& s) {
    return out << std::setprecision(17) << "#" << s.number << " " << s.style << " at " << s.position.x << ","
               << s.position.y << "," << s.position.z << " size " << s.size << " rot " << s.rotation << " wf " << s.width << " obl "
               << s.oblique << " th " << s.thickness << " n " << s.normal.x << "," << s.normal.y << ","
               << s.normal.z;
}
std::vector<ShapeSeen> g_shapes;

// Look, and the model space's shapes.
int LookAtShapes(const char* argument) {
    Look(argument);
    g_shapes.clear();
    for (const ObjectId id : ListOf(ModelSpaceId())) {
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) continue;
        DbObjectImpl* impl = ObjectImpl(object);
        if (impl->ClassDesc() && IsKindOf(impl->ClassDesc(), EntityShapeImplClassDesc())) {
            auto* s = static_cast<EntityShapeImpl*>(impl);
            ShapeSeen seen;
            seen.number = s->ShapeNumberField();
            ApiTableRecord* style = nullptr;
            if (ObjectOpenAsTableRecord(&style, s->StyleIdField(), kOpenForRead, 0) == kStatusOk) {
                char* name = nullptr;
                if (ApiTableRecordGetName(style, &name) == kStatusOk && name) seen.style = name;
                MemFree(name);
                IgnoreResult(ObjectClose(style));
            }
            seen.position = s->ShapeGetPosition();
            seen.size = s->ShapeGetSize();
            seen.rotation = s->ShapeGetRotation();
            seen.width = s->ShapeGetWidthFactor();
            seen.oblique = s->ShapeGetOblique();
            seen.thickness = s->ShapeGetThickness();
            seen.normal = s->ShapeGetNormal();
            g_shapes.push_back(seen);
        }
        IgnoreResult(ObjectClose(object));
    }
    return kCommandDone;
}

// Two shape-file styles and three shapes: number 5 of each font and number 8 of the second; the first
// with every default (its rotation, width factor, oblique and normal are not written), the second with
// none, a line after them.
ObjectId g_symbols = kNullObjectId;
ObjectId g_marks = kNullObjectId;
int ShapeStyles(const char*) {
    g_symbols = ShapeFileStyle("SYMBOLS", "symbols");
    g_marks = ShapeFileStyle("MARKS", "marks");
    return kCommandDone;
}

int Shapes(const char*) {
    ShapeStyles(nullptr);
    const ObjectId symbols = g_symbols;
    const ObjectId marks = g_marks;
    struct Placed {
        ObjectId style;
        int number;
        Point3 at;
        double elevation, size, rotation, width, oblique, thickness;
        Vector3 normal;
    };
    const Placed placed[] = {
        {symbols, 5, {1, 2, 0}, 0, 2, 0, 1, 0, 0, {0, 0, 1}},
        {marks, 5, {4, 5, 0}, 0.5, 1.5, 0.75, 0.8, 0.2, 0.25, {0, 0.6, 0.8}},
        {marks, 8, {-3, 7, 0}, 0, 3, 0, 2, 0, 0, {0, 0, 1}},
    };
    for (const Placed& p : placed) {
        LegacyEntityRecord& r = Fresh(kTypeCodeShape);
        r.TextPoint = p.at;
        r.Elevation = p.elevation;
        r.ShapeNumber = static_cast<std::int16_t>(p.number);
        r.ShapeStyleIndex = static_cast<std::int16_t>(IndexFromObjectId(p.style, kLegacyKindTextStyle));
        r.TextHeight = p.size;
        r.Rotation = p.rotation;
        r.WidthFactor = p.width;
        r.ObliqueAngle = p.oblique;
        r.Thickness = p.thickness;
        r.Normal[0] = p.normal.x;
        r.Normal[1] = p.normal.y;
        r.Normal[2] = p.normal.z;
        EXPECT_EQ(0, EntityAppendToSpace());
    }
    IgnoreResult(CurrentObjectRelease());
    Line(9, 0);
    return kCommandDone;
}

TEST_F(ExchangeCommandsTest, ShapesComeBackByNameWithTheirNumberAndStyleAndTheSecondExportIsTheSame) {
    const FakeShapeFonts fonts;
    Probe(kCmdStatus, &LookAtShapes);
    const std::string plan = MakeDrawing("shapes");
    Probe(kCmdFill, &Shapes);
    ExportBoth(plan, "shapes", "FILL\n");
    const std::vector<ShapeSeen> original = g_shapes;
    ASSERT_EQ(3u, original.size()) << Output();
    EXPECT_EQ("SYMBOLS", original[0].style);
    EXPECT_EQ("MARKS", original[1].style);
    EXPECT_EQ(0.5, original[1].position.z);
    // The shapes go by name; the defaults of the first are not written, every value of the second is.
    const std::string text = Bytes(Path("shapes.dfi"));
    const auto record = [&text](const std::string& name) {
        const std::size_t named = text.find("\n2\n" + name + "\n");
        if (named == std::string::npos) return std::string();
        const std::size_t at = text.rfind("\n0\nShape\n", named);
        return text.substr(at, text.find("\n0\n", named) - at);
    };
    for (const char* name : {"CIRCLE", "CROSS", "TICK"}) EXPECT_FALSE(record(name).empty()) << name;
    EXPECT_EQ(std::string::npos, text.find("\n70\n5\n"));
    for (const char* code : {"\n50\n", "\n41\n", "\n51\n", "\n210\n", "\n39\n"}) {
        EXPECT_EQ(std::string::npos, record("CIRCLE").find(code)) << code;
        EXPECT_NE(std::string::npos, record("CROSS").find(code)) << code;
    }
    struct Case {
        const char* form;
        const char* file;
        const char* again;
    };
    for (const Case& c : {Case{"text", "shapes", "\n"}, Case{"binary", "shapesb", "B\n"}}) {
        SCOPED_TRACE(c.form);
        const std::string copy = Path(std::string("shapes_") + c.form + ".dfd");
        Session(copy, std::string("IMPORTTAGGED\n") + c.file + "\nSTATUS\nEXPORTTAGGED\nagain\n" + c.again + "QUIT\n");
        EXPECT_FALSE(Has(Output(), Message(kImportReadGroup, kImportMsgPosition))) << Output();
        const std::string unknown = Message(kShapeMessageGroup, kShapeMsgNameUnknown);
        EXPECT_FALSE(Has(Output(), unknown.substr(0, unknown.find('%')))) << Output();
        ASSERT_EQ(original.size(), g_shapes.size()) << Output();
        // The text form has 6 places (its angles in degrees); the binary form keeps every bit.
        const double tolerance = c.again[0] == 'B' ? 0.0 : 1e-7;
        for (std::size_t i = 0; i < original.size(); ++i)
            EXPECT_TRUE(original[i].Near(g_shapes[i], tolerance)) << original[i] << "\n" << g_shapes[i];
        EXPECT_EQ(4u, g_seen.model.size());
        EXPECT_TRUE(Bytes(Path(std::string(c.file) + ".dfi")) == Bytes(Path("again.dfi"))) << Output();
    }
}

TEST_F(ExchangeCommandsTest, AShapeNoLoadedFontHoldsIsReportedByNameAndTheRestMerges) {
    const FakeShapeFonts fonts;
    Probe(kCmdStatus, &LookAtShapes);
    Probe(kCmdRedraw, &ShapeStyles);
    const std::string plan = MakeDrawing("shapes");
    Probe(kCmdFill, &Shapes);
    ExportBoth(plan, "shapes", "FILL\n");
    // The second shape renamed to one neither font holds (as long: the binary form's texts end in a zero
    // byte), in both forms.
    const std::string said = Message(kShapeMessageGroup, kShapeMsgNameUnknown, "GHOST");
    ASSERT_NE(std::string::npos, said.find("GHOST"));
    const std::string warning = Message(292, 6);
    ASSERT_FALSE(warning.empty());
    for (const char* file : {"shapes", "shapesb"}) {
        SCOPED_TRACE(file);
        std::string bytes = Bytes(Path(std::string(file) + ".dfi"));
        const std::size_t at = bytes.find("CROSS");
        ASSERT_NE(std::string::npos, at);
        bytes.replace(at, 5, "GHOST");
        std::ofstream(Path("renamed.dfi"), std::ios::binary) << bytes;
        // A drawing of its own with the two styles (a merge takes no tables) and a polyline: the other shapes
        // and the line join it, after the warning.
        Session(Path(std::string("into_") + file + ".dfd"),
                "REDRAW\nPOLYLINE\n0,0\n5,5\n\nIMPORTTAGGED\nrenamed\nN\nSTATUS\nQUIT\n");
        const std::string out = Output();
        std::size_t count = 0;
        for (std::size_t found = out.find(said); found != std::string::npos; found = out.find(said, found + 1)) ++count;
        EXPECT_EQ(1u, count) << out;
        EXPECT_TRUE(Has(out, warning)) << out;
        EXPECT_EQ(4u, g_seen.model.size()) << out;
        ASSERT_EQ(2u, g_shapes.size()) << out;
        EXPECT_EQ(5, g_shapes[0].number);
        EXPECT_EQ("SYMBOLS", g_shapes[0].style);
        EXPECT_EQ(8, g_shapes[1].number);
        EXPECT_EQ("MARKS", g_shapes[1].style);
    }
}

}  // namespace exchange_commands_test
}  // namespace drafter

namespace drafter {
namespace exchange_commands_test {

// ---- Dimensions and their pictures -------------------------------------------------------------------------

// A dimension of the kind appended through the current-entity record with its picture, as the commands
// append them.
ObjectId AppendDimension(int kind) {
    DimensionRecordOfKind(kind);
    EXPECT_EQ(0, EntityAppendRegenerated());
    const ObjectId id = EntityReaderCurrent(&GlobalEntityReader());
    IgnoreResult(CurrentObjectRelease());
    return id;
}

// Changes a dimension through its class (its picture is rebuilt when it closes).
template <typename Kind, typename Change>
void ChangeDimension(ObjectId id, Change change) {
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
    auto* dimension =
        static_cast<Kind*>(KindCast(static_cast<ObjectBase*>(ObjectImpl(object)), ClassTraits<Kind>::Desc()));
    ASSERT_NE(nullptr, dimension);
    change(dimension);
    ASSERT_EQ(kStatusOk, ObjectClose(object));
}

// One dimension of each of the seven kinds and a second ordinate along the other axis, with fields off
// their defaults where the file leaves defaults out: a text override, a text rotation, an oblique angle,
// a horizontal direction, a text moved from its place.
int Dimensions(const char*) {
    std::vector<ObjectId> ids;
    for (int kind = kDimRotated; kind <= kDimOrdinate; ++kind) ids.push_back(AppendDimension(kind));
    const ObjectId other = AppendDimension(kDimOrdinate);
    ChangeDimension<EntityDimRotatedImpl>(ids[kDimRotated], [](EntityDimRotatedImpl* d) {
        d->DimSetObliqueAngle(0.5);
        d->DimRotatedSetRotation(0.25);
    });
    ChangeDimension<EntityDimAlignedImpl>(ids[kDimAligned], [](EntityDimAlignedImpl* d) {
        d->DimSetText("gap <>");
        d->DimSetTextAtDefault(0);
        d->DimSetTextPosition(Point3(3, 9, 0));
    });
    ChangeDimension<EntityDimRadiusImpl>(ids[kDimRadius], [](EntityDimRadiusImpl* d) { d->DimSetTextRotation(0.3); });
    ChangeDimension<EntityDimDiameterImpl>(ids[kDimDiameter],
                                           [](EntityDimDiameterImpl* d) { d->DimSetHorizontalDirection(0.1); });
    ChangeDimension<EntityDimOrdinateImpl>(other, [](EntityDimOrdinateImpl* d) {
        d->DimOrdinateSetUseXAxis(d->DimOrdinateGetUseXAxis() ? 0 : 1);
    });
    return kCommandDone;
}

// A rotated dimension of the drawing merged into, with its own picture.
int OwnDimension(const char*) {
    AppendDimension(kDimRotated);
    return kCommandDone;
}

// Each model-space dimension as a probe saw it: its handle, its picture block (and that block's name and
// entity count), its style.
struct DimSeen {
    std::string handle;
    ObjectId block = kNullObjectId;
    std::string blockName;
    std::size_t pieces = 0;
    ObjectId style = kNullObjectId;
};
std::vector<DimSeen> g_dims;
// Every look of a session, in order.
std::vector<std::vector<DimSeen>> g_dimLooks;

int LookDimensions(const char*) {
    g_dims.clear();
    for (const ObjectId id : ListOf(ModelSpaceId())) {
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) continue;
        if (EntityDimensionImpl* dimension = EntityDimensionImplOf(ObjectImpl(object))) {
            DimSeen seen;
            seen.handle = HandleOf(id);
            seen.block = dimension->BlockIdField();
            seen.style = dimension->StyleIdField();
            g_dims.push_back(seen);
        }
        IgnoreResult(ObjectClose(object));
    }
    for (DimSeen& seen : g_dims) {
        if (seen.block == kNullObjectId) continue;
        seen.pieces = ListOf(seen.block).size();
        ApiObject* block = nullptr;
        if (ObjectOpen(&block, seen.block, kOpenForRead, 0) != kStatusOk) continue;
        char* name = nullptr;
        TableRecordImpl* record = TableRecordImplOf(block);
        if (record && TableRecordGetName(record, &name) == kStatusOk) seen.blockName = name ? name : "";
        MemFree(name);
        IgnoreResult(ObjectClose(block));
    }
    g_dimLooks.push_back(g_dims);
    return kCommandDone;
}

TEST_F(ExchangeCommandsTest, EveryDimensionKindComesBackWithItsPictureAndItsSecondExportIsTheSame) {
    const std::string plan = MakeDrawing("dims");
    Probe(kCmdFill, &Dimensions);
    Probe(kCmdId, &LookDimensions);
    ExportBoth(plan, "dims", "FILL\nID\n");
    const Seen original = g_seen;
    const std::vector<DimSeen> dims = g_dims;
    ASSERT_EQ(8u, dims.size()) << Output();
    for (const DimSeen& d : dims) {
        EXPECT_NE(kNullObjectId, d.block) << d.handle;
        EXPECT_GT(d.pieces, 0u) << d.handle;
    }
    const std::string text = Bytes(Path("dims.dfi"));
    for (const char* marker : {"DrRotatedDimension", "DrAlignedDimension", "DrAngularLinesDimension",
                               "DrDiameterDimension", "DrRadiusDimension", "DrAngularPointsDimension",
                               "DrOrdinateDimension"})
        EXPECT_NE(std::string::npos, text.find(std::string("\n100\n") + marker + "\n")) << marker;
    EXPECT_NE(std::string::npos, text.find("\n1\ngap <>\n"));
    struct Case {
        const char* form;
        const char* file;
        const char* again;
    };
    for (const Case& c : {Case{"text", "dims", "\n"}, Case{"binary", "dimsb", "B\n"}}) {
        SCOPED_TRACE(c.form);
        const std::string copy = Path(std::string("dims_") + c.form + ".dfd");
        Session(copy, std::string("IMPORTTAGGED\n") + c.file + "\nSTATUS\nID\nEXPORTTAGGED\nagain\n" + c.again +
                          "QUIT\n");
        EXPECT_FALSE(Has(Output(), Message(kImportReadGroup, kImportMsgPosition))) << Output();
        // The file's pictures are taken as they are: none is made again.
        EXPECT_FALSE(Has(Output(), kDimPictureFailedText)) << Output();
        EXPECT_EQ(original.model, g_seen.model) << Output();
        // Each dimension keeps the picture block the file names, with its pieces, and a style.
        ASSERT_EQ(dims.size(), g_dims.size());
        for (std::size_t i = 0; i < dims.size(); ++i) {
            EXPECT_EQ(dims[i].handle, g_dims[i].handle);
            EXPECT_EQ(dims[i].blockName, g_dims[i].blockName) << dims[i].handle;
            EXPECT_EQ(dims[i].pieces, g_dims[i].pieces) << dims[i].handle;
            EXPECT_NE(kNullObjectId, g_dims[i].style) << dims[i].handle;
        }
        const std::string first = Bytes(Path(std::string(c.file) + ".dfi"));
        const std::string second = Bytes(Path("again.dfi"));
        EXPECT_TRUE(first == second) << Output();
        if (first != second && std::string(c.form) == "text") {
            std::size_t at = 0;
            while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
            ADD_FAILURE() << "first difference at " << at << ":\n"
                          << first.substr(at > 300 ? at - 300 : 0, 500) << "\n----\n"
                          << second.substr(at > 300 ? at - 300 : 0, 500);
        }
    }
}

TEST_F(ExchangeCommandsTest, MergedDimensionsEachGetANewPictureNoneSharesTheDrawingsAndOneUndoRemovesThem) {
    const std::string plan = MakeDrawing("dims");
    Probe(kCmdFill, &Dimensions);
    Probe(kCmdId, &LookDimensions);
    Probe(kCmdRedraw, &OwnDimension);
    ExportBoth(plan, "dims", "FILL\n");
    for (const char* file : {"dims", "dimsb"}) {
        SCOPED_TRACE(file);
        // A drawing with a dimension of its own: its picture block has the name the file's first picture has.
        const std::string other = Path(std::string("other_") + file + ".dfd");
        g_dimLooks.clear();
        Session(other, std::string("REDRAW\nID\nIMPORTTAGGED\n") + file + "\nID\nQUIT\n");
        EXPECT_TRUE(Has(Output(), Message(kImportCommandGroup, kImportMsgMergeNotice))) << Output();
        EXPECT_FALSE(Has(Output(), Message(kImportReadGroup, kImportMsgPosition))) << Output();
        ASSERT_EQ(2u, g_dimLooks.size()) << Output();
        ASSERT_EQ(1u, g_dimLooks[0].size()) << Output();
        const DimSeen own = g_dimLooks[0][0];
        const std::vector<DimSeen>& after = g_dimLooks[1];
        ASSERT_EQ(9u, after.size()) << Output();
        EXPECT_EQ(own.handle, after[0].handle);
        EXPECT_EQ(own.block, after[0].block);
        EXPECT_EQ(own.pieces, after[0].pieces);
        std::vector<ObjectId> blocks;
        for (std::size_t i = 1; i < after.size(); ++i) {
            const DimSeen& merged = after[i];
            EXPECT_NE(kNullObjectId, merged.block) << merged.handle;
            EXPECT_NE(own.block, merged.block) << merged.handle;
            EXPECT_GT(merged.pieces, 0u) << merged.handle;
            EXPECT_EQ(blocks.end(), std::find(blocks.begin(), blocks.end(), merged.block)) << merged.handle;
            blocks.push_back(merged.block);
        }
        // One undo takes the merge back: the drawing's own dimension and picture stand as they were.
        g_dimLooks.clear();
        Session(other, std::string("REDRAW\nID\nIMPORTTAGGED\n") + file + "\nUNDO\n1\nID\nQUIT\n");
        ASSERT_EQ(2u, g_dimLooks.size()) << Output();
        ASSERT_EQ(1u, g_dimLooks[1].size()) << Output();
        EXPECT_EQ(g_dimLooks[0][0].handle, g_dimLooks[1][0].handle);
        EXPECT_EQ(g_dimLooks[0][0].block, g_dimLooks[1][0].block);
        EXPECT_EQ(g_dimLooks[0][0].pieces, g_dimLooks[1][0].pieces);
    }
}

}  // namespace exchange_commands_test
}  // namespace drafter

namespace drafter {
namespace exchange_commands_test {

// ---- Runs of plain entities: each linked to the next while still open ----------------------------------------

// Lines, circles, arcs and points in runs, broken by a text and by the other space, and a block of lines.
int Runs(const char*) {
    Block("FRAME");
    auto line = [](double x, int paper) {
        LegacyEntityRecord& r = Fresh(kTypeCodeLine);
        r.P1 = Point3(x, 0, 0);
        r.P2 = Point3(x, 2, 0);
        r.PaperSpace = static_cast<std::int16_t>(paper);
        EXPECT_EQ(0, EntityAppendToSpace());
    };
    auto round = [](EntityTypeCode code, double x) {
        LegacyEntityRecord& r = Fresh(code);
        r.Center = Point3(x, 5, 0);
        r.Radius = 1.5;
        r.StartAngle = 0.25;
        r.EndAngle = 2.0;
        EXPECT_EQ(0, EntityAppendToSpace());
    };
    line(1, 0);
    line(2, 0);
    round(kTypeCodeCircle, 3);
    round(kTypeCodeArc, 4);
    Fresh(kTypeCodePoint).P1 = Point3(5, 5, 0);
    EXPECT_EQ(0, EntityAppendToSpace());
    line(6, 1);
    line(7, 0);
    TextRecord(kTypeCodeText, 8, "gap");
    EXPECT_EQ(0, EntityAppendToSpace());
    line(9, 0);
    round(kTypeCodeArc, 10);
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

// What the probe found wrong with the spaces' lists: entities left open, and links that do not name the
// neighbours the list walk gives.
std::vector<std::string> g_linkFaults;
std::size_t g_linked = 0;

int Links(const char*) {
    g_linkFaults.clear();
    g_linked = 0;
    for (const ObjectId owner : {ModelSpaceId(), PaperSpaceId()}) {
        const std::vector<ObjectId> ids = ListOf(owner);
        g_linked += ids.size();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const std::string at = HandleOf(ids[i]);
            ApiObject* object = nullptr;
            if (ObjectLoad(ObjectIdToNode(ids[i]), &object) != kStatusOk || !object) {
                g_linkFaults.push_back(at + " not loaded");
                continue;
            }
            if (ObjectImpl(object)->OpenMode() != kOpenModeClosed) g_linkFaults.push_back(at + " left open");
            if (ObjectOpen(&object, ids[i], kOpenForRead, 0) != kStatusOk) {
                g_linkFaults.push_back(at + " not opened");
                continue;
            }
            ObjectId prev = kNullObjectId, next = kNullObjectId;
            EntityImpl* entity = EntityImplOf(ObjectImpl(object));
            IgnoreResult(EntityPrevId(entity, &prev, 0));
            IgnoreResult(EntityNextId(entity, &next, 0));
            if (prev != (i > 0 ? ids[i - 1] : kNullObjectId)) g_linkFaults.push_back(at + " previous");
            if (next != (i + 1 < ids.size() ? ids[i + 1] : kNullObjectId)) g_linkFaults.push_back(at + " next");
            IgnoreResult(ObjectClose(object));
        }
    }
    return kCommandDone;
}

TEST_F(ExchangeCommandsTest, RunsOfPlainEntitiesComeBackClosedAndLinkedBothWaysInBothForms) {
    const std::string plan = MakeDrawing("runs");
    Probe(kCmdFill, &Runs);
    ExportBoth(plan, "runs", "FILL\n");
    const Seen original = g_seen;
    Probe(kCmdStatus, &Links);
    for (const char* file : {"runs", "runsb"}) {
        SCOPED_TRACE(file);
        Session(Path(std::string(file) + "_copy.dfd"), std::string("IMPORTTAGGED\n") + file + "\nSTATUS\nQUIT\n");
        EXPECT_FALSE(Has(Output(), Message(kImportReadGroup, kImportMsgPosition))) << Output();
        EXPECT_EQ(original.model.size() + static_cast<std::size_t>(original.paper), g_linked);
        EXPECT_EQ(std::vector<std::string>{}, g_linkFaults);
    }
}

}  // namespace exchange_commands_test
}  // namespace drafter
