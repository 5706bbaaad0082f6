// Tests of a new drawing's skeleton: the tables, records, special positions, dictionaries, styles and
// current settings a new database has, the optional viewport configuration and dimension style, and a new
// drawing saved, read back by the normal open and saved again to the same bytes.
#include "drawingfile/new_drawing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/api/api_curve.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/tables/header_vars.h"
#include "database/core/holders.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/file_layout.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "tests/drawingfile/drawing_world_fixture.h"

namespace drafter {
namespace new_drawing_test {

// Starts a drawing world before each test and gives the tests short ways to look inside a
// database. NameOf, At and CountOf open an object for reading, copy out what is wanted and close
// it again, so they leave nothing open and can be nested, as in NameOf(At(...)). HeaderId reads
// the header variables directly and opens no object. A failed lookup is recorded as a test failure
// or comes back as an empty name, a null id or -1, so a later comparison fails instead of the
// program stopping.
class NewDrawingWorld : public drawing_world_fixture::DrawingWorld {
protected:
    // A fatal failure inside StartDrawingWorld only leaves that function. The macro makes SetUp
    // return as well, and the test body is then skipped while TearDown still runs.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartDrawingWorld()); }
    void TearDown() override {
        // The drawings go first, while the world they were made in is still running.
        DropDrawings();
        StopDrawingWorld();
    }

    // With contents 1 the database comes with its skeleton. With 0 the test must fill it, by
    // DatabaseInitNew or by reading a drawing. The new database goes straight to Keep, so tests
    // use the returned pointer without deleting it.
    DatabaseImpl* NewDatabase(int contents) {
        DatabaseImpl* db = DatabaseImplOf(Keep(new ApiDatabase(contents)));
        EXPECT_NE(nullptr, db);
        return db;
    }
    // The name of a record ("" when it cannot be opened).
    static std::string NameOf(ObjectId id) {
        // A null or stale id is not a test failure here. It gives an empty name, which then fails
        // the caller's comparison with the expected name.
        ApiTableRecord* record = nullptr;
        if (ObjectOpenAsTableRecord(&record, id, kOpenForRead, 0) != kStatusOk) return "";
        char* name = nullptr;
        EXPECT_EQ(kStatusOk, TableRecordImplOf(record)->GetName(&name));
        // The text is copied before the buffer is freed, since GetName leaves the buffer to its
        // caller. The null check is needed because a std::string cannot be built from a null
        // pointer.
        std::string text = name ? name : "";
        StringHolderFree(&name);
        EXPECT_EQ(kStatusOk, ObjectClose(record));
        return text;
    }
    // The record id at a position of a table kind.
    static ObjectId At(DatabaseImpl* db, int kind, int position) {
        // Ordinary records are counted from position 0, while special records have fixed positions
        // of their own, such as model space at -3.
        ApiSymbolTable* table = nullptr;
        EXPECT_EQ(kStatusOk, DatabaseOpenTableFromHeader(db, &table, kind, kOpenForRead));
        // EXPECT_EQ does not leave the function, so this check keeps a failed open from reaching
        // the null table below.
        if (!table) return kNullObjectId;
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, SymbolTableImplOf(table)->SymbolTableIdAtPosition(position, &id)) << position;
        EXPECT_EQ(kStatusOk, ObjectClose(table));
        return id;
    }
    // Returns -1 when the table cannot be opened, so that a failure is not mistaken for an empty
    // table, for which some tests expect 0.
    static int CountOf(DatabaseImpl* db, int kind) {
        ApiSymbolTable* table = nullptr;
        EXPECT_EQ(kStatusOk, DatabaseOpenTableFromHeader(db, &table, kind, kOpenForRead));
        if (!table) return -1;
        const int count = SymbolTableImplOf(table)->SymbolTableCount();
        EXPECT_EQ(kStatusOk, ObjectClose(table));
        return count;
    }
    // A failed read leaves the null id in place, and the position is printed with the failure.
    static ObjectId HeaderId(DatabaseImpl* db, int position) {
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, HeaderVarsGetId(db->HeaderVariables(), position, &id)) << position;
        return id;
    }
};

using NewDrawingSkeleton = NewDrawingWorld;

TEST_F(NewDrawingSkeleton, EveryTableAndTheDictionariesExist) {
    DatabaseImpl* db = NewDatabase(1);
    // Table kinds are numbered from 1, so the loop includes kRecordKindCount itself.
    for (int kind = 1; kind <= kRecordKindCount; ++kind) EXPECT_NE(kNullObjectId, db->TableId(kind)) << kind;

    ApiDictionary* root = nullptr;
    ASSERT_EQ(kStatusOk, db->OpenRootDictionary(&root, kOpenForRead));
    ObjectId first = kNullObjectId;
    ObjectId second = kNullObjectId;
    // The two sub-dictionaries can be reached by key in the root dictionary and by id in the
    // header variables. Both routes must lead to the same objects, and the two ids must differ.
    EXPECT_EQ(kStatusOk, ApiDictionaryGetIdAt(root, kMlineStyleDictionaryKey, &first));
    EXPECT_EQ(kStatusOk, ApiDictionaryGetIdAt(root, kSecondDictionaryKey, &second));
    EXPECT_EQ(kStatusOk, ObjectClose(root));
    EXPECT_EQ(first, HeaderId(db, kHeaderPosDictionaries));
    EXPECT_EQ(second, HeaderId(db, kHeaderPosDictionaries + 1));
    EXPECT_NE(first, second);
}

TEST_F(NewDrawingSkeleton, LayerLinetypesAndSpaceBlocksStandWhereTheyBelong) {
    DatabaseImpl* db = NewDatabase(1);
    // The layer table holds exactly the default layer: colour 7, continuous, current.
    EXPECT_EQ(1, CountOf(db, kRecordKindLayer));
    const ObjectId layer = At(db, kRecordKindLayer, 0);
    EXPECT_EQ(kLayerBaseName, NameOf(layer));
    // The current-object ids stand next to each other in the header, starting at
    // kHeaderPosCurrentIds: the layer at +0, the text style at +1, the linetype at +2 and the
    // multiline style at +4.
    EXPECT_EQ(layer, HeaderId(db, kHeaderPosCurrentIds));
    ApiTableRecord* record = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenAsTableRecord(&record, layer, kOpenForRead, 0));
    // The cast is not checked at run time. It holds because the id was taken from the layer table.
    auto* layerImpl = static_cast<LayerRecordImpl*>(TableRecordImplOf(record));
    EXPECT_EQ(kDefaultLayerColorIndex, layerImpl->color.Get());
    // The linetype id is copied while the record is open, because it is compared only after the
    // record has been closed.
    const ObjectId layerLinetype = layerImpl->linetypeId;
    EXPECT_EQ(kStatusOk, ObjectClose(record));

    // The linetype table: three special positions, one ordinary record; by layer is current.
    EXPECT_EQ(3, CountOf(db, kRecordKindLinetype));
    // These three records account for the whole count of 3, so the count takes in the special
    // positions as well as ordinary ones.
    const struct {
        int position;
        const char* name;
    } linetypes[] = {{kLinetypePositionByBlock, kLinetypeByBlockName},
                     {kLinetypePositionByLayer, kLinetypeByLayerName},
                     {kLinetypePositionContinuous, kLinetypeContinuousName}};
    for (const auto& c : linetypes)
        EXPECT_EQ(c.name, NameOf(At(db, kRecordKindLinetype, c.position))) << c.name;
    const ObjectId continuous = At(db, kRecordKindLinetype, kLinetypePositionContinuous);
    // The default layer must refer to the linetype table's own continuous record by id, not merely
    // to one with the same name.
    EXPECT_EQ(continuous, layerLinetype);
    EXPECT_EQ(At(db, kRecordKindLinetype, kLinetypePositionByLayer), HeaderId(db, kHeaderPosCurrentIds + 2));
    // The record pointer from the layer check is reused. That is possible because the layer record
    // was closed first.
    ASSERT_EQ(kStatusOk, ObjectOpenAsTableRecord(&record, continuous, kOpenForRead, 0));
    auto* linetypeImpl = static_cast<LinetypeRecordImpl*>(TableRecordImplOf(record));
    EXPECT_EQ(65, linetypeImpl->alignment);
    EXPECT_STREQ(kLinetypeContinuousDescription, linetypeImpl->description);
    EXPECT_EQ(kStatusOk, ObjectClose(record));
    // The database's own copies of the space block ids follow the table.
    EXPECT_NE(kNullObjectId, db->SpaceBlockRecordId(kSpaceBlockRecordFirst));
    // These ids are kept in the database itself, so they have to be filled in when the space
    // records are made.
    EXPECT_NE(kNullObjectId, db->SpaceBlockRecordId(kSpaceBlockRecordSecond));

    // The block table: only the two space records, model at -3, paper at -2.
    EXPECT_EQ(kBlockModelSpaceName, NameOf(At(db, kRecordKindBlock, kBlockPositionModelSpace)));
    EXPECT_EQ(kBlockPaperSpaceName, NameOf(At(db, kRecordKindBlock, kBlockPositionPaperSpace)));
    // Both space records stand at negative positions and are still counted, so 2 means that there
    // are no ordinary blocks.
    EXPECT_EQ(2, CountOf(db, kRecordKindBlock));
}

TEST_F(NewDrawingSkeleton, TextStyleApplicationIdAndMultilineStyleAreSetUp) {
    DatabaseImpl* db = NewDatabase(1);
    EXPECT_EQ(1, CountOf(db, kRecordKindTextStyle));
    const ObjectId style = At(db, kRecordKindTextStyle, 0);
    EXPECT_EQ(kDefaultTextStyleName, NameOf(style));
    EXPECT_EQ(style, HeaderId(db, kHeaderPosCurrentIds + 1));
    double height = 0.0;
    // The style's last height is expected to equal the header's text height, so the expected value
    // is read from the header instead of being written here as a number.
    ASSERT_EQ(kStatusOk, HeaderVarsGetReal(db->HeaderVariables(), kHeaderPosTextHeight, &height));
    ApiTableRecord* record = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenAsTableRecord(&record, style, kOpenForRead, 0));
    auto* styleImpl = static_cast<TextStyleRecordImpl*>(TableRecordImplOf(record));
    // Exact comparison of doubles is right here, because the height is carried over and not
    // calculated.
    EXPECT_EQ(height, styleImpl->lastHeight);
    EXPECT_EQ(kDefaultTextWidthFactor, styleImpl->widthFactor);
    EXPECT_STREQ(kStandardFontFileName, styleImpl->fontFile);
    EXPECT_EQ(kStatusOk, ObjectClose(record));

    EXPECT_EQ(1, CountOf(db, kRecordKindAppId));
    EXPECT_EQ(kProgramAppIdName, NameOf(At(db, kRecordKindAppId, 0)));
    // No dimension style is made with the skeleton. It takes a separate call to
    // DimStyleTableAddDefault.
    EXPECT_EQ(0, CountOf(db, kRecordKindDimStyle));

    // The default multiline style: in the first sub-dictionary, current, two elements by layer.
    ApiDictionary* styles = nullptr;
    ASSERT_EQ(kStatusOk, db->OpenAuxDictionary(&styles, kOpenForRead));
    ObjectId mlineId = kNullObjectId;
    // The style is looked up by name in the dictionary, and the id found must be the one the
    // header holds as current.
    EXPECT_EQ(kStatusOk, ApiDictionaryGetIdAt(styles, kDefaultMlineStyleName, &mlineId));
    EXPECT_EQ(kStatusOk, ObjectClose(styles));
    EXPECT_EQ(mlineId, HeaderId(db, kHeaderPosCurrentIds + 4));
    ApiObject* mline = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&mline, mlineId, kOpenForRead, 0));
    // The object is opened without a type check, so the cast relies on the dictionary entry being
    // a multiline style.
    auto* mlineStyle = static_cast<ApiMlineStyle*>(mline);
    EXPECT_STREQ(kDefaultMlineStyleName, ApiMlineStyleGetName(mlineStyle));
    ASSERT_EQ(2, ApiMlineStyleElementCount(mlineStyle));
    const double offsets[2] = {kDefaultMlineOffsetA, kDefaultMlineOffsetB};
    std::vector<double> seen;
    for (int i = 0; i < 2; ++i) {
        double offset = 0.0;
        int colour = 0;
        int linetype = 0;
        // This assertion is fatal so that seen is sure to hold two offsets when seen[0] and
        // seen[1] are read after the loop.
        ASSERT_EQ(kStatusOk, ApiMlineStyleGetElement(mlineStyle, i, &offset, &colour, &linetype));
        seen.push_back(offset);
        EXPECT_EQ(kColorIndexByLayer, colour);
        EXPECT_EQ(kLinetypePositionByLayer, linetype);
    }
    // Either order of the two elements is accepted, since the style may arrange them differently
    // from the constants.
    EXPECT_TRUE((seen[0] == offsets[0] && seen[1] == offsets[1]) ||
                (seen[0] == offsets[1] && seen[1] == offsets[0]));
    EXPECT_EQ(kStatusOk, ObjectClose(mline));
}

TEST_F(NewDrawingSkeleton, ViewportConfigurationOnlyOnRequestAndDimensionStyleOnRequest) {
    // Passing 1 to the constructor is what asks for the viewport configuration, which appears as
    // one active record at position 0.
    DatabaseImpl* with = NewDatabase(1);
    EXPECT_EQ(1, CountOf(with, kRecordKindViewport));
    EXPECT_EQ(kViewportActiveName, NameOf(At(with, kRecordKindViewport, 0)));

    DatabaseImpl* without = NewDatabase(0);
    // The database starts without contents, so DatabaseInitNew builds the skeleton here. Its
    // argument 0 leaves out the viewport record, while the default layer is still made.
    ASSERT_EQ(kStatusOk, DatabaseInitNew(without, 0));
    EXPECT_EQ(0, CountOf(without, kRecordKindViewport));
    EXPECT_EQ(1, CountOf(without, kRecordKindLayer));

    ASSERT_EQ(kStatusOk, DimStyleTableAddDefault(without));
    EXPECT_EQ(1, CountOf(without, kRecordKindDimStyle));
    EXPECT_EQ(kDefaultDimStyleName, NameOf(At(without, kRecordKindDimStyle, 0)));

    // Position 0 belongs to ordinary blocks, so it is refused as a place for a space record.
    EXPECT_EQ(kStatusBadArgument, BlockTableAddSpaceRecord(without, 0));
}

// The database is written, the bytes are read into a second database, and that one is written
// again. Equal bytes show that the reader loses nothing the writer stores and that the writer's
// output does not depend on how the database came about.
TEST_F(NewDrawingSkeleton, ANewDrawingSavesReadsBackAndSavesToTheSameBytes) {
    DatabaseImpl* db = NewDatabase(1);
    DrawingFileFiler* first = NewFiler();
    ASSERT_EQ(kStatusOk, DrawingFileWrite(db, first, 0));
    const std::vector<std::uint8_t> bytes = All(first);
    ASSERT_FALSE(bytes.empty());

    // The target is made without contents, so everything checked below comes from the file or from
    // the open itself. Its handle table is then made explicitly before the read.
    DatabaseImpl* reread = NewDatabase(0);
    ASSERT_EQ(kStatusOk, reread->EnsureHandleTable());
    DrawingFileFiler* input = NewFiler();
    ASSERT_EQ(bytes.size(), StreamWrite(bytes.data(), 1, bytes.size(), input->Stream()));
    // Writing leaves the stream at its end, so it must go back to the start before the drawing can
    // be read.
    ASSERT_EQ(kStatusOk, input->Seek(0, kSeekFromStart));
    ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(reread, input));
    HandOver(input);
    EXPECT_NE(kNullObjectId, reread->TableId(kRecordKindFourth));
    EXPECT_EQ(kLayerBaseName, NameOf(At(reread, kRecordKindLayer, 0)));
    EXPECT_EQ(kLinetypeContinuousName, NameOf(At(reread, kRecordKindLinetype, kLinetypePositionContinuous)));
    // The open makes a fresh fourth-kind table, which takes the next handle: give the seed back.
    reread->HeaderVariables()->handleSeed = db->HandleSeed();
    ApiObject* mline = nullptr;
    // Opening the style through the header's id checks that the id still resolves after the read,
    // as well as the style's content.
    ASSERT_EQ(kStatusOk, ObjectOpen(&mline, HeaderId(reread, kHeaderPosCurrentIds + 4), kOpenForRead, 0));
    EXPECT_EQ(2, ApiMlineStyleElementCount(static_cast<ApiMlineStyle*>(mline)));
    EXPECT_EQ(kStatusOk, ObjectClose(mline));

    DrawingFileFiler* second = NewFiler();
    ASSERT_EQ(kStatusOk, DrawingFileWrite(reread, second, 0));
    EXPECT_EQ(bytes, All(second));
}

TEST_F(NewDrawingSkeleton, ANewEntityTakesTheDrawingsCurrentSettings) {
    DatabaseImpl* db = NewDatabase(1);
    ApiDatabase* database = db->PublicDatabase();
    const ObjectId byLayer = At(db, kRecordKindLinetype, kLinetypePositionByLayer);

    // A loose line has no layer or linetype yet: its getters answer null instead of ending the program.
    auto* loose = new ApiLine();
    EXPECT_EQ(nullptr, ApiEntityGetLayerName(loose));
    EXPECT_EQ(nullptr, ApiEntityGetLinetypeName(loose));

    // The drawing's defaults: the current layer "0", the by-layer linetype, colour by layer, scale 1.
    ASSERT_EQ(kStatusOk, ApiEntitySetDatabaseDefaults(loose, database));
    // The getter hands out a string that belongs to the caller, which is why it is freed with
    // MemFree below.
    char* layerName = ApiEntityGetLayerName(loose);
    ASSERT_NE(nullptr, layerName);
    EXPECT_STREQ(kLayerBaseName, layerName);
    MemFree(layerName);
    ObjectId id = kNullObjectId;
    // The getter returns a pointer to the id, and the local variable gives it room to write to.
    // The same variable serves the later calls.
    EXPECT_EQ(byLayer, *ApiEntityGetLinetypeId(loose, &id));
    EXPECT_EQ(kColorIndexByLayer, ApiEntityGetColorIndex(loose));
    EXPECT_EQ(1.0, ApiEntityGetLinetypeScale(loose));
    Vector3 normal;
    // The returned pointer is used for x and the local variable for z, so the getter has to fill
    // the vector passed to it.
    EXPECT_EQ(0.0, ApiLineGetNormal(loose, &normal)->x);
    EXPECT_EQ(1.0, normal.z);
    // The line was never added to a database, so the test still owns it and deletes it.
    delete loose;

    // Changed header settings are what the next new entity takes.
    ApiLayerRecord* walls = new ApiLayerRecord();
    // The record gets its name before it is added, because the table finds its records by name.
    ASSERT_EQ(kStatusOk, ApiTableRecordSetName(walls, "walls"));
    ApiLayerTable* layers = nullptr;
    // The table is opened for writing because a record is about to be added.
    ASSERT_EQ(kStatusOk, ApiDatabaseGetLayerTable(database, &layers, kOpenForWrite));
    ObjectId wallsId = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiSymbolTableAddWithId(reinterpret_cast<ApiSymbolTable*>(layers), &wallsId, walls));
    // Once added, the record belongs to the database. It is closed and not deleted, unlike the
    // loose lines in this test.
    EXPECT_EQ(kStatusOk, ObjectClose(walls));
    EXPECT_EQ(kStatusOk, ObjectClose(layers));
    const ObjectId continuous = At(db, kRecordKindLinetype, kLinetypePositionContinuous);
    // Layer, linetype and colour are all moved away from their defaults, so a new entity that
    // still took the built-in values would fail each check below.
    ASSERT_EQ(kStatusOk, HeaderVarsSetId(db->HeaderVariables(), kHeaderPosCurrentIds, wallsId));
    ASSERT_EQ(kStatusOk, HeaderVarsSetId(db->HeaderVariables(), kHeaderPosCurrentIds + 2, continuous));
    ASSERT_EQ(kStatusOk, HeaderVarsSetColor(db->HeaderVariables(), kHeaderPosSecondColor, 3));
    auto* next = new ApiLine();
    // The defaults are read from the header at the time of this call, so the line gets the values
    // just set: the walls layer, the continuous linetype and colour 3.
    ASSERT_EQ(kStatusOk, ApiEntitySetDatabaseDefaults(next, database));
    EXPECT_EQ(wallsId, *ApiEntityGetLayerId(next, &id));
    EXPECT_EQ(continuous, *ApiEntityGetLinetypeId(next, &id));
    EXPECT_EQ(3, ApiEntityGetColorIndex(next));
    delete next;
}

}  // namespace new_drawing_test
}  // namespace drafter
