// External references through the real command loop on real drawing files: a drawing with a layer and a
// nested block attached by XREF comes in as a reference block with dependents REF|NAME; after its file
// changed a reload brings the change; XBIND binds a layer; the saved drawing reopens with its reference and
// its dependents; a missing file leaves nothing; the refusals of XBIND and XOVERLAY.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "commands/modify/external_refs.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "foundation/status.h"
#include "tests/app/drawing_builders.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"
#include "tests/editing/record_clean.h"

namespace drafter {
namespace external_refs_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// What a table record looked like to the probe.
struct Seen {
    bool dependent = false;
    bool reference = false;
    bool overlay = false;
    bool resolved = false;
    std::string path;
    std::string dependency;  // the name of the reference block it depends on
};
using Names = std::map<std::string, Seen>;
Names g_layers;
Names g_blocks;

Names Look(int kind) {
    Names out;
    ApiSymbolTable* table = nullptr;
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    if (!db || DatabaseOpenTableFromHeader(db, &table, kind, kOpenForRead) != kStatusOk) return out;
    const SymbolTableImpl* impl = SymbolTableImplOf(table);
    const int count = impl->SymbolTableCount() - (impl->HasSpecialRecords() ? 2 : 0);
    std::vector<ObjectId> ids;
    for (int position = 0; position < count; ++position) {
        ObjectId id = kNullObjectId;
        if (impl->SymbolTableIdAtPosition(position, &id) == kStatusOk && id) ids.push_back(id);
    }
    IgnoreResult(ObjectClose(table));
    for (const ObjectId id : ids) {
        ApiObject* object = nullptr;
        if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) continue;
        TableRecordImpl* record = TableRecordImplOf(object);
        if (DbObjectIsErased(object)) {
            IgnoreResult(ObjectClose(object));
            continue;
        }
        Seen seen;
        seen.dependent = record->dependent != 0;
        seen.resolved = record->IsResolved() != 0;
        if (kind == kRecordKindBlock) {
            auto* block = static_cast<BlockRecordImpl*>(record);
            seen.reference = block->flags[2] != 0;
            seen.overlay = block->flags[3] != 0;
            seen.path = block->text ? block->text : "";
        }
        const ObjectId dependency = record->dependencyBlockId;
        const std::string name = record->NameField() ? record->NameField() : "";
        IgnoreResult(ObjectClose(object));
        if (dependency) seen.dependency = BlockNameByIndex(dependency);
        out[name] = seen;
    }
    return out;
}

int LookAll(const char*) {
    g_layers = Look(kRecordKindLayer);
    g_blocks = Look(kRecordKindBlock);
    return kCommandDone;
}

// The referenced drawing's first contents: a layer WALLS and a nested block DOOR of two lines.
int FirstContents(const char*) {
    AddRecord<ApiLayerRecord>(kRecordKindLayer, "WALLS");
    const ObjectId block = AddRecord<ApiBlockRecord>(kRecordKindBlock, "DOOR");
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
    LegacyEntityRecord& line = Fresh(kTypeCodeLine);
    line.P2 = Point3(4, 4, 0);
    EXPECT_EQ(0, EntityAppendToSpace());
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

// The changes made to the referenced drawing later: a layer ROOF, then a layer STAIRS.
int SecondContents(const char*) {
    AddRecord<ApiLayerRecord>(kRecordKindLayer, "ROOF");
    return kCommandDone;
}
int ThirdContents(const char*) {
    AddRecord<ApiLayerRecord>(kRecordKindLayer, "STAIRS");
    return kCommandDone;
}

class ExternalRefsTest : public HeadlessSession {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HeadlessSession::SetUp());
        Probe(kCmdStatus, &LookAll);
        Probe(kCmdFill, &FirstContents);
        Probe(kCmdRedraw, &SecondContents);
        Probe(kCmdTime, &ThirdContents);
    }
    int Session(const std::string& drawing, const std::string& text) {
        SessionLoopReset();
        g_layers.clear();
        g_blocks.clear();
        return Run(drawing, Script(text, "job" + std::to_string(++scripts_)));
    }
    int scripts_ = 0;
};

TEST_F(ExternalRefsTest, AnAttachedDrawingReloadsAfterItChangedBindsALayerAndReopensWithItsDependents) {
    const std::string ref = Path("ref.dfd");
    ASSERT_EQ(kExitOk, Session(ref, "FILL\nEND\n")) << Output();
    const std::string host = Path("host.dfd");
    // Attached: the reference block keeps the path as given; the layer and the nested block are dependents.
    ASSERT_EQ(kExitOk, Session(host, "XREF\nA\n" + ref + "\nSTATUS\nQUIT\n")) << Output();
    ASSERT_TRUE(g_blocks.count("REF")) << Output();
    EXPECT_TRUE(g_blocks["REF"].reference);
    EXPECT_FALSE(g_blocks["REF"].overlay);
    EXPECT_TRUE(g_blocks["REF"].resolved);
    EXPECT_EQ(ref, g_blocks["REF"].path);
    for (const auto& [names, name] : {std::pair{&g_layers, "REF|WALLS"}, std::pair{&g_blocks, "REF|DOOR"}}) {
        ASSERT_TRUE(names->count(name)) << name;
        EXPECT_TRUE((*names)[name].dependent) << name;
        EXPECT_EQ("REF", (*names)[name].dependency) << name;
    }
    EXPECT_FALSE(g_layers["0"].dependent);
    EXPECT_EQ(0u, g_layers.count("REF|0"));

    // The file changes; attached again, reloaded, its layer bound, saved.
    ASSERT_EQ(kExitOk, Session(ref, "REDRAW\nEND\n")) << Output();
    ASSERT_EQ(kExitOk,
              Session(host, "XREF\nA\n" + ref + "\nXREF\nR\nREF\nXBIND\nL\nREF|WALLS\nSTATUS\nEND\n"))
        << Output();
    EXPECT_TRUE(g_layers.count("REF|ROOF")) << Output();
    EXPECT_TRUE(g_layers["REF|ROOF"].dependent);
    ASSERT_TRUE(g_layers.count("REF$WALLS")) << Output();
    EXPECT_FALSE(g_layers["REF$WALLS"].dependent);
    EXPECT_EQ(0u, g_layers.count("REF|WALLS"));
    EXPECT_TRUE(g_blocks["REF"].reference);
    EXPECT_TRUE(Has(Output(), "1 layer symbols bound")) << Output();

    // The file changes once more. Reopened: the reference is read again as the drawing opens (its new
    // layer is there), the bound layer stays, and a reload brings the file's layer back as a dependent
    // beside the bound one.
    ASSERT_EQ(kExitOk, Session(ref, "TIME\nEND\n")) << Output();
    ASSERT_EQ(kExitOk, Session(host, "STATUS\nQUIT\n")) << Output();
    EXPECT_TRUE(g_layers["REF|STAIRS"].dependent) << Output();
    ASSERT_TRUE(g_blocks.count("REF"));
    EXPECT_TRUE(g_blocks["REF"].reference);
    EXPECT_EQ(ref, g_blocks["REF"].path);
    EXPECT_TRUE(g_layers["REF|ROOF"].dependent);
    EXPECT_TRUE(g_blocks["REF|DOOR"].dependent);
    EXPECT_FALSE(g_layers["REF$WALLS"].dependent);
    ASSERT_EQ(kExitOk, Session(host, "XREF\n\n*\nSTATUS\nQUIT\n")) << Output();
    EXPECT_TRUE(g_layers["REF|WALLS"].dependent) << Output();
    EXPECT_TRUE(g_layers["REF|ROOF"].dependent);
    EXPECT_EQ("REF", g_layers["REF|ROOF"].dependency);
    EXPECT_FALSE(g_layers["REF$WALLS"].dependent);
}

TEST_F(ExternalRefsTest, AMissingFileLeavesNothingAndTheRefusalsSayWhy) {
    const std::string host = Path("host2.dfd");
    // A file that is not there: no block, no symbol, the script line fails.
    Session(host, "STATUS\nQUIT\n");
    const Names layersBefore = g_layers;
    const Names blocksBefore = g_blocks;
    EXPECT_NE(kExitOk, Session(host, "XREF\nA\n" + Path("none.dfd") + "\nSTATUS\nQUIT\n"));
    EXPECT_TRUE(Has(Output(), "cannot be found")) << Output();
    Session(host, "STATUS\nQUIT\n");
    EXPECT_EQ(layersBefore.size(), g_layers.size());
    EXPECT_EQ(blocksBefore.size(), g_blocks.size());
    EXPECT_EQ(0u, g_blocks.count("NONE"));
    // The drawing's own file: it would contain itself.
    ASSERT_EQ(kExitOk, Session(host, "END\n"));
    EXPECT_NE(kExitOk, Session(host, "XREF\nA\n" + host + "\nSTATUS\nQUIT\n"));
    EXPECT_TRUE(Has(Output(), "refers to the drawing itself")) << Output();
    Session(host, "STATUS\nQUIT\n");
    EXPECT_EQ(0u, g_blocks.count("HOST2"));
    // Binding a layer that is not dependent only says so; an overlay cannot be bound.
    Session(host, "XBIND\nL\n0\nSTATUS\nQUIT\n");
    EXPECT_TRUE(Has(Output(), "is not a dependent symbol")) << Output();
    EXPECT_TRUE(g_layers.count("0"));
    EXPECT_FALSE(g_layers["0"].dependent);
    EXPECT_NE(kExitOk, Session(host, "XOVERLAY\nB\nQUIT\n"));
    EXPECT_TRUE(Has(Output(), Message(kExternalRefGroup, kXrefMsgNoBindOverlay))) << Output();
}

TEST_F(ExternalRefsTest, WithTheLogSettingOnEachCommandNotesWhatItDidBesideTheDrawing) {
    const std::string ref = Path("wing.dfd");
    ASSERT_EQ(kExitOk, Session(ref, "FILL\nEND\n")) << Output();
    const std::string host = Path("site.dfd");
    const std::string log = Path("site.dfxl");
    // Without the setting no log; with it (read from the environment, which the program then keeps) one
    // line per reference attached and detached.
    unsetenv("XrefLog");
    Session(host, "XREF\nA\n" + ref + "\nXREF\nD\nWING\nQUIT\n");
    EXPECT_FALSE(Exists(log));
    setenv("XrefLog", "1", 1);
    Session(host, "XREF\nA\n" + ref + "\nXREF\nD\nWING\nQUIT\n");
    const std::string text = Bytes(log);
    EXPECT_TRUE(Has(text, "attached WING " + ref)) << text;
    EXPECT_TRUE(Has(text, "detached WING")) << text;
}

TEST_F(ExternalRefsTest, AnOverlayIsTheSecondKindAndDetachTakesItWithItsDependents) {
    const std::string ref = Path("plan.dfd");
    ASSERT_EQ(kExitOk, Session(ref, "FILL\nEND\n")) << Output();
    const std::string host = Path("host3.dfd");
    ASSERT_EQ(kExitOk, Session(host, "XOVERLAY\nA\n" + ref + "\nSTATUS\nQUIT\n")) << Output();
    ASSERT_TRUE(g_blocks.count("PLAN")) << Output();
    EXPECT_TRUE(g_blocks["PLAN"].overlay);
    EXPECT_FALSE(g_blocks["PLAN"].reference);
    EXPECT_TRUE(g_layers["PLAN|WALLS"].dependent);
    ASSERT_EQ(kExitOk, Session(host, "XOVERLAY\nA\n" + ref + "\nXREF\nD\nPLAN\nSTATUS\nQUIT\n")) << Output();
    EXPECT_EQ(0u, g_blocks.count("PLAN")) << Output();
    EXPECT_EQ(0u, g_layers.count("PLAN|WALLS"));
    EXPECT_EQ(0u, g_blocks.count("PLAN|DOOR"));
}

}  // namespace external_refs_test
}  // namespace drafter
