// Block reference explode through the command loop: a reference whose parts all take its transform goes
// and leaves its parts; one with a text under unequal scales (2, 1, 1) leaves the line and keeps the text
// in a new anonymous block it then shows; one whose parts all refuse stays as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "app/session_loop.h"
#include "commands/modify/block_explode.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/object_open.h"
#include "drawingfile/drawing_save_file.h"
#include "entities/polyline.h"
#include "entities/vertex.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "tests/app/headless_session.h"

namespace drafter {
namespace block_explode_test {

// Inserts a part drawing into a plan, explodes the reference and checks what the saved plan holds.
// Each scenario takes separate runs: one makes the part, unless it is written through the API, one
// inserts, explodes and saves with END, and one reopens the plan and runs TIME. TIME is bound to
// the probe Look, which fills the global g_seen with counts, line ends and the contents of each
// referenced block. The tests then read g_seen, so it describes the file last opened and not the
// drawing as it stood in memory.
struct Seen {
    int lines = 0, texts = 0, circles = 0, polylines = 0;
    std::vector<std::string> references;
    std::vector<int> blockLines, blockTexts;  // what each reference's block holds
    std::vector<Point3> linePoints;
};
Seen g_seen;

// Gives an empty name when the table entry cannot be fetched; that matches none of the expected
// name prefixes, so the check on the reference fails.
std::string BlockNameOf(int index) {
    LegacyTableEntry entry{};
    if (LegacyTableFetch(LegacyTableHandleOf(kLegacyTableBlock), index, &entry) != 0) return "";
    return entry.name;
}

// Works in two passes because there is one shared reader: the first walks the drawing and notes
// the block index of each reference, the second moves the reader into those blocks. Entering a
// block during the first pass would lose the place in the drawing.
int Look(const char*) {
    g_seen = Seen{};
    std::vector<int> blocks;
    EntityReaderRewind();
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeLine) {
            ++g_seen.lines;
            // P2 is the line's end point, which the tests compare with the place the reference
            // should have given it.
            g_seen.linePoints.push_back(r.P2);
        }
        if (r.TypeCode == kTypeCodeText) ++g_seen.texts;
        if (r.TypeCode == kTypeCodeCircle) ++g_seen.circles;
        if (r.TypeCode == kTypeCodePolyline) ++g_seen.polylines;
        if (r.TypeCode == kTypeCodeBlockRef) {
            g_seen.references.push_back(BlockNameOf(r.BlockIndex));
            blocks.push_back(r.BlockIndex);
        }
    }
    for (const int index : blocks) {
        ObjectId blockId = kNullObjectId;
        // Turns the index held by the reference record into the object id that the reader needs to
        // go to the block.
        EXPECT_EQ(0, ObjectIdFromIndexSlow(&blockId, index, kLegacyKindBlock, nullptr));
        int lines = 0, texts = 0;
        IdResolveAndForward(&GlobalEntityReader(), blockId, 0);
        // Stops at the block's end record so that nothing beyond this block is counted.
        while (EntityReadNext() == 0 && EntityRecord().TypeCode != kTypeCodeBlockEnd) {
            lines += EntityRecord().TypeCode == kTypeCodeLine;
            texts += EntityRecord().TypeCode == kTypeCodeText;
        }
        // Added even when zero, so that entry i here, in blockTexts and in references belongs to
        // the same reference.
        g_seen.blockLines.push_back(lines);
        g_seen.blockTexts.push_back(texts);
    }
    IgnoreResult(CurrentObjectRelease());
    return kCommandDone;
}

class BlockExplodeTest : public HeadlessSession {
protected:
    void SetUp() override {
        HeadlessSession::SetUp();
        Probe(kCmdTime, &Look);
    }
};

// Covers the three outcomes by choice of parts and scales. Equal scales let the line and the text
// out. Scales 2, 1 let out the line alone, and the text stays behind in an anonymous block. With
// two texts and no line nothing can leave, so the reference still shows PART with both texts.
TEST_F(BlockExplodeTest, AllMixedOrNoneOfTheParts) {
    struct Case {
        const char* name;
        const char* block;   // the block's drawing script
        const char* scales;  // X and Y scale answers of INSERT
        const char* said;    // what EXPLODE reports (empty: none of the explode messages)
        int lines, texts;    // in model space afterwards
        // Prefixes of the expected names, not whole names: an anonymous block's name starts with
        // *U and may go on after it.
        std::vector<std::string> references;
        int blockLines, blockTexts;  // in the reference's block afterwards
        // The insertion point's x plus the scaled length: 10 + 1 * 2 = 12 under equal scales, 10 +
        // 2 * 2 = 14 when X is doubled. The last case has no line, so its 0 is not compared.
        double lineEndX;             // the end of the exploded line
    };
    const Case cases[] = {
        {"all",
         "LINE\n0,0\n2,0\n\nTEXT\n0,1\n0.5\n0\nA\nEND\n",
         "1\n1\n",
         "1 block references exploded",
         1,
         1,
         {},
         0,
         0,
         12},
        {"mixed: the text under scales 2, 1, 1",
         "LINE\n0,0\n2,0\n\nTEXT\n0,1\n0.5\n0\nA\nEND\n",
         "2\n1\n",
         "1 object could not be exploded",
         1,
         0,
         {"*U"},
         0,
         1,
         14},
        {"none: two texts under scales 2, 1, 1",
         "TEXT\n0,1\n0.5\n0\nA\nTEXT\n0,2\n0.5\n0\nB\nEND\n",
         "2\n1\n",
         "2 objects could not be exploded",
         0,
         0,
         {"PART"},
         0,
         2,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string part = MakeDrawing("part");
        // The script ends with END, which saves the part, so that INSERT in the next run can find
        // it by name.
        ASSERT_EQ(0, Run(part, Script(c.block, "part_make"))) << Output();
        SessionLoopReset();
        const std::string plan = MakeDrawing("plan");
        // The answers after the name are the insertion point 10,0, the two scales and a final 0.
        // In EXPLODE, L picks the reference just inserted and the blank line ends the selection.
        ASSERT_EQ(
            0, Run(plan, Script(std::string("INSERT\npart\n10,0\n") + c.scales + "0\nEXPLODE\nL\n\nEND\n")))
            << Output();
        EXPECT_TRUE(Has(Output(), c.said)) << Output();
        SessionLoopReset();
        ASSERT_EQ(0, Run(plan, Script("TIME\nQUIT\n", "look"))) << Output();
        EXPECT_EQ(c.lines, g_seen.lines);
        EXPECT_EQ(c.texts, g_seen.texts);
        // Must stop the test on a mismatch, because the loop below uses the expected count to
        // index the vectors in g_seen.
        ASSERT_EQ(c.references.size(), g_seen.references.size());
        for (std::size_t i = 0; i < c.references.size(); ++i) {
            // rfind with position 0 can match only at the start of the name, so this is a test for
            // the prefix.
            EXPECT_EQ(0u, g_seen.references[i].rfind(c.references[i], 0)) << g_seen.references[i];
            EXPECT_EQ(c.blockLines, g_seen.blockLines[i]);
            EXPECT_EQ(c.blockTexts, g_seen.blockTexts[i]);
        }
        // When no line is expected linePoints is empty, and reading its first entry would be out
        // of bounds.
        if (c.lines > 0) {
            EXPECT_NEAR(c.lineEndX, g_seen.linePoints[0].x, 1e-9) << "placed by the reference";
        }
        SessionLoopReset();
    }
}

// A drawing written through the public API alone: a line and a circle appended to model space with none of
// their properties set (no layer, linetype or colour given), saved by the program's writer.
void WriteApiDrawing(const std::string& path) {
    auto* database = new ApiDatabase(1);
    DatabaseImpl* db = DatabaseImplOf(database);
    ApiObject* model = nullptr;
    // Model space is opened for writing because the entities are appended to it, and it stays open
    // until the last of them is in.
    ASSERT_EQ(kStatusOk, ObjectOpen(&model, db->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForWrite, 0));
    auto* line = new ApiLine();
    ASSERT_EQ(kStatusOk, ApiLineSetStart(line, Point3(0, 0, 0)));
    ASSERT_EQ(kStatusOk, ApiLineSetEnd(line, Point3(2, 0, 0)));
    auto* circle = new ApiCircle();
    ASSERT_EQ(kStatusOk, ApiCircleSetCenter(circle, Point3(5, 0, 0)));
    ASSERT_EQ(kStatusOk, ApiCircleSetRadius(circle, 1));
    // The casts give both pointers one type, without which the braced list has no common element
    // type. Once appended, an entity is closed and not deleted, as the database holds it from then
    // on.
    for (ApiEntity* entity : {static_cast<ApiEntity*>(line), static_cast<ApiEntity*>(circle)}) {
        ObjectId id = kNullObjectId;
        ASSERT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &id, entity));
        ASSERT_EQ(kStatusOk, ObjectClose(entity));
    }
    // A 2-D polyline whose vertices have no layer or linetype either.
    auto* polyline = new ApiPolyline2d();
    ObjectId polylineId = kNullObjectId;
    // The polyline joins model space before it has vertices and stays open while they are added;
    // each vertex is appended to the polyline, not to model space, and then closed.
    ASSERT_EQ(kStatusOk, ApiBlockRecordAppendEntity(static_cast<ApiBlockRecord*>(model), &polylineId, polyline));
    for (const Point3& p : {Point3(0, 3, 0), Point3(4, 3, 0), Point3(4, 6, 0)}) {
        auto* vertex = new ApiVertex2d();
        EntityVertexOf(ObjectImpl(vertex))->VertexSetPosition(p);
        ASSERT_EQ(kStatusOk, EntityPolyline2dOf(ObjectImpl(polyline))->PolylineAppendVertex(vertex));
        ASSERT_EQ(kStatusOk, ObjectClose(vertex));
    }
    ASSERT_EQ(kStatusOk, ObjectClose(polyline));
    ASSERT_EQ(kStatusOk, ObjectClose(model));
    // A plain EXPECT, so that the database is still deleted when saving fails. Every object has
    // been closed by this point.
    EXPECT_EQ(0, DrawingFileSaveAs(db, path.c_str()));
    delete database;
}

TEST_F(BlockExplodeTest, ADrawingWrittenThroughThePublicApiInsertsAndExplodes) {
    // The file is named part.dfd so that the answer "part" to INSERT finds it.
    WriteApiDrawing(Path("part.dfd"));
    // It opens and reads as it was written.
    ASSERT_EQ(0, Run(Path("part.dfd"), Script("TIME\nQUIT\n", "look"))) << Output();
    EXPECT_EQ(1, g_seen.lines);
    EXPECT_EQ(1, g_seen.circles);
    EXPECT_EQ(1, g_seen.polylines);
    SessionLoopReset();
    const std::string plan = MakeDrawing("plan");
    ASSERT_EQ(0, Run(plan, Script("INSERT\npart\n10,0\n1\n1\n0\nEXPLODE\nL\n\nEND\n"))) << Output();
    // All three entities must leave the block although they were given no layer or linetype; the
    // two checks after this one make sure none was dropped or held back with a message.
    EXPECT_TRUE(Has(Output(), "1 block references exploded")) << Output();
    EXPECT_FALSE(Has(Output(), "was not added")) << Output();
    EXPECT_FALSE(Has(Output(), "the reference is kept")) << Output();
    SessionLoopReset();
    ASSERT_EQ(0, Run(plan, Script("TIME\nQUIT\n", "look"))) << Output();
    EXPECT_EQ(1, g_seen.lines);
    EXPECT_EQ(1, g_seen.circles);
    EXPECT_EQ(1, g_seen.polylines);
    EXPECT_TRUE(g_seen.references.empty());
    // Guards the access to the first entry below. The line ended at x = 2 in the part, so with
    // scale 1 and insertion at 10 it ends at 12.
    ASSERT_EQ(1u, g_seen.linePoints.size());
    EXPECT_NEAR(12, g_seen.linePoints[0].x, 1e-9) << "placed by the reference";
}

}  // namespace block_explode_test
}  // namespace drafter
