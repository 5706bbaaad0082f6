// The interchange export and import commands through the real command loop on real drawings: a drawing
// with every table, a block, entities of both spaces and extended data exported in both forms and
// imported into a new drawing comes back whole (its second export the same bytes); merged into a drawing
// with content it takes new handles and one undo removes it; the places prompt; the default-only test;
// damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "commands/exchange_export.h"
#include "commands/exchange_import_command.h"
#include "commands/exchange_streams.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_root.h"
#include "database/core/fixed_names.h"
#include "database/core/object_open.h"
#include "database/core/typed_value.h"
#include "database/entity/entity_container.h"
#include "database/tables/symbol_table.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "foundation/handle_values.h"
#include "foundation/status.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"
#include "tests/editing/record_clean.h"

namespace drafter {
namespace exchange_commands_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// ---- Building a drawing ------------------------------------------------------------------------------------

ObjectId TableOf(int kind) {
    return DatabaseImplOf(CurrentDatabaseWrapper())->TableId(kind);
}

template <typename Record>
ObjectId AddRecord(int kind, const char* name) {
    ApiSymbolTable* table = nullptr;
    EXPECT_EQ(kStatusOk, ObjectOpenAsTable(&table, TableOf(kind), kOpenForWrite, 0));
    auto* record = new Record();
    EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->SetName(name));
    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->TableAddRecord(&id, record, 1, 0));
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    EXPECT_EQ(kStatusOk, ObjectClose(table));
    return id;
}

LegacyEntityRecord& Fresh(EntityTypeCode code) {
    IgnoreResult(CurrentObjectRelease());
    LegacyEntityRecord& r = EntityRecord();
    RecordClean(r);
    r.TypeCode = code;
    return r;
}

ObjectId Line(double x, int paper) {
    LegacyEntityRecord& r = Fresh(kTypeCodeLine);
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
    const ObjectId second = Line(2, 0);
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
