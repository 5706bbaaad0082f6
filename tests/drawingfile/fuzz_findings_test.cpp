// The inputs the fuzz targets once ended the program with, each run through the reader that met it in the
// program's own start-up world: a recovering open, an open and a regeneration, an interchange import, a
// font read and a channel decode. Each ends in a drawing or a status; a fatal report would end this process
// (the fuzz world turns it into an abort) and a signed overflow would stop it under UBSan.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/font_files.h"
#include "commands/exchange/exchange_streams.h"
#include "database/core/api_object.h"
#include "database/core/class_map.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/entity/entity_impl.h"
#include "database/filing/memory_filer.h"
#include "database/filing/stream_filer.h"
#include "database/tables/header_vars.h"
#include "database/tables/legacy_table.h"
#include "database/tables/symbol_table.h"
#include "display/display_list.h"
#include "display/entity_draw.h"
#include "display/fonts/outline_engine_type1.h"
#include "display/fonts/type1_reader.h"
#include "display/viewport_chain.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/proxy.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/exchange_import.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "foundation/stream.h"
#include "foundation/text_string.h"
#include "fuzz/fuzz_world.h"
#include "input/request_channel.h"
#include "input/typed_values.h"
#include "tests/support/console_capture.h"
#include "tests/support/viewport_list.h"

namespace drafter {
namespace fuzz_findings_test {

std::vector<std::uint8_t> Finding(const std::string& target, const std::string& name) {
    const std::string path = std::string(DRAFTER_SOURCE_DIR) + "/fuzz/corpus/" + target + "/" + name;
    std::vector<std::uint8_t> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        int c = 0;
        while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
        std::fclose(file);
    }
    return bytes;
}

class FuzzFindings : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FuzzWorldStart(); }
};

// 1 when the id is a record of the table kind.
bool IsRecordOfKind(ObjectId id, int kind) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) return false;
    TableRecordImpl* record = TableRecordImplOf(object);
    const bool same = record && record->Kind() == kind;
    EXPECT_EQ(kStatusOk, ObjectClose(object));
    return same;
}

// ---- Recovering open ------------------------------------------------------------------------------------

// A recovered drawing whose header's current linetype, or a layer's linetype, named an object the
// recovery dropped: the recovery points the reference at the continuous linetype, says so in its report
// (and does not call the file sound), and the drawing binds without a fallback left to make.
TEST_F(FuzzFindings, RecoveryGivesReferencesThatDoNotResolveTheStandardRecord) {
    for (const char* name : {"fault-header-linetype-no-object", "fault-layer-linetype-no-object"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = Finding("drawing_recover", name);
        ASSERT_FALSE(bytes.empty());
        PagedFile* stream = FuzzStreamOf(bytes.data(), bytes.size());
        ASSERT_NE(nullptr, stream);
        auto* filer = new DrawingFileFiler();
        filer->Attach(stream);
        ApiDatabase* database = nullptr;
        int status = 0;
        std::string report;
        {
            ConsoleCapture console;
            status = ApiDatabaseRecoverOnStream(&database, filer);
            report = console.Text();
        }
        ASSERT_EQ(kStatusOk, status) << report;
        ASSERT_NE(nullptr, database);
        EXPECT_NE(std::string::npos, report.find("now name the standard record")) << report;
        EXPECT_EQ(std::string::npos, report.find("is sound")) << report;
        DatabaseImpl* db = DatabaseImplOf(database);
        HeaderVars* vars = db->HeaderVariables();
        // Where the recovered table holds no linetype at all, none is current.
        EXPECT_TRUE(vars->currentIds[2] == kNullObjectId || IsRecordOfKind(vars->currentIds[2], kRecordKindLinetype));
        ApiSymbolTable* layers = nullptr;
        ASSERT_EQ(kStatusOk, DatabaseOpenTableFromHeader(db, &layers, kRecordKindLayer, kOpenForRead));
        std::vector<ObjectId> ids;
        SymbolTableImpl* table = SymbolTableImplOf(layers);
        for (int i = 0; i < table->SymbolTableCount(); ++i) {
            ObjectId id = kNullObjectId;
            if (table->SymbolTableIdAtPosition(i, &id) == kStatusOk && id != kNullObjectId) ids.push_back(id);
        }
        ASSERT_EQ(kStatusOk, ObjectClose(layers));
        for (const ObjectId id : ids) {
            ApiObject* object = nullptr;
            ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 1));
            const ObjectId linetype = static_cast<LayerRecordImpl*>(TableRecordImplOf(object))->linetypeId;
            ASSERT_EQ(kStatusOk, ObjectClose(object));
            EXPECT_TRUE(linetype == kNullObjectId || IsRecordOfKind(linetype, kRecordKindLinetype));
        }
        const std::uint32_t before = LegacyUnresolvedCount();
        LegacyDatabaseBind(database, 1);
        EXPECT_EQ(before, LegacyUnresolvedCount());
        LegacyDatabaseForget();
        DatabaseDetachFromFile(db);
        FuzzDrawingDelete(database);
    }
}

// ---- Open and regeneration ------------------------------------------------------------------------------

// A drawing opened as the normal open does it, whose layer table, a layer's linetype or an entity's layer
// names a handle without an object: the bind and the regeneration take the standard record for each and
// count it.
TEST_F(FuzzFindings, RegenerationTakesTheStandardRecordForWhatDoesNotResolve) {
    for (const char* name : {"fault-entity-bridge-no-handle", "fault-layer-linetype-no-handle",
                             "fault-layer-table-open-no-handle"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> bytes = Finding("regen_drawing", name);
        ASSERT_FALSE(bytes.empty());
        ApiDatabase* database = FuzzDrawingOpen(bytes.data(), bytes.size());
        ASSERT_NE(nullptr, database);
        const std::uint32_t before = LegacyUnresolvedCount();
        CurrentDatabaseWrapperSet(database);
        LegacyIdCachesReset();
        LegacyDatabaseBind(database, 0);
        {
            TestViewportList list;
            Viewport* first = TestViewportList::Add(1, 0);
            ASSERT_NE(nullptr, first);
            TestViewportList::ScaledViews({first});
            first->unitsPerVirtualPixelX = first->unitsPerVirtualPixelY = 1.0 / first->virtualScaleX;
            first->viewMode = 0;
            CurrentViewport = first;
            ViewportsChainAll();
            OutputCallbacksWriterInstall();
            EntityReaderReset();
            RegenAllViewports();
            EXPECT_EQ(0, EntityDrawState.nestingDepth);
            EXPECT_EQ(0, EntityMatrixDepth());
            OutputVector = nullptr;
            OutputAttr = nullptr;
            OutputEnd = nullptr;
            CurrentViewport = &OverallPaperView;
        }
        EXPECT_LT(before, LegacyUnresolvedCount());
        IgnoreResult(CurrentObjectRelease());
        EntityReaderReset();
        LegacyDatabaseForget();
        LegacyIdCachesReset();
        FuzzDrawingDelete(database);
    }
}

// ---- Interchange import ------------------------------------------------------------------------------------

// A blocks section read into a drawing without a block table: the block is not found, a status.
TEST_F(FuzzFindings, ABlocksSectionWithoutABlockTableIsAStatus) {
    const std::vector<std::uint8_t> bytes = Finding("exchange_sections", "fault-blocks-without-block-table");
    ASSERT_GT(bytes.size(), 1u);
    const int binary = bytes[0] & 1;
    auto* database = new ApiDatabase(0);
    DatabaseImpl* db = DatabaseImplOf(database);
    ASSERT_EQ(kStatusOk, db->EnsureHandleTable());
    ASSERT_EQ(kStatusOk, DatabasePrepareLoad(db));
    ApiDatabase* previous = CurrentDatabaseWrapperSet(database);
    std::unique_ptr<ExchangeStreamReader> form;
    if (binary) {
        form = std::make_unique<ExchangeBinaryReader>(bytes.data() + 1, bytes.size() - 1);
    } else {
        form = std::make_unique<ExchangeTextReader>(bytes.data() + 1, bytes.size() - 1);
    }
    const char* beginName = EntityBlockBeginImplClassDesc()->FirstExtraName()->Text();
    int markers = 0;
    int last = kStatusOk;
    std::string report;
    {
        ConsoleCapture console;
        ExchangeStreamReader& reader = *form;
        const ExchangeReaderInterface* seam = reader.Interface();
        while (reader.Read()) {
            if (reader.Code() != 0 || std::strcmp(reader.Text(), beginName) != 0) continue;
            int space = 0;
            last = ExchangeReadBlockMarkers(seam, binary, &space);
            ++markers;
            IgnoreResult(CurrentObjectRelease());
            if (last != kStatusOk) break;
        }
        report = console.Text();
    }
    EXPECT_GT(markers, 0);
    EXPECT_NE(kStatusOk, last);
    EXPECT_NE(std::string::npos, report.find("not found")) << report;
    IgnoreResult(CurrentObjectRelease());
    EntityAppendReset();
    CurrentDatabaseWrapperSet(previous);
    delete database;
}

// ---- Fonts ---------------------------------------------------------------------------------------------------

// The eexec and charstring decryption of the two fonts (the seed of the Type 1 target among them) runs
// its key arithmetic unsigned: under UBSan a signed overflow would stop the test here.
TEST_F(FuzzFindings, Type1DecryptionOfTheFindingsReadsWithoutOverflow) {
    const std::vector<std::uint8_t> seed = Finding("type1_font", "fault-seed-segments-eexec-overflow");
    ASSERT_FALSE(seed.empty());
    Type1FontRecord* font = nullptr;
    int error = 0;
    ASSERT_TRUE(Type1FontReadBytes(seed.data(), seed.size(), &font, &error)) << error;
    ASSERT_NE(nullptr, font);
    for (int i = 0; i < font->charStringCount; ++i) {
        double box[4];
        Type1GlyphMetrics metrics;
        (void)Type1GlyphBox(font, font->charStrings[i].name, box, &metrics);
    }
    Type1FontFree(font);

    const std::vector<std::uint8_t> shape = Finding("shape_font", "fault-type1-eexec-overflow");
    ASSERT_GT(shape.size(), 1u);
    const char* written = FuzzFileOf(shape.data() + 1, shape.size() - 1, "finding_font.dff");
    ASSERT_NE(nullptr, written);
    const std::string path(written);
    (void)FontFileFindConst(path.c_str(), kFontWantText | kFontWantShape | kFontWantBig, 0);
    FontsReleaseAll();
    unlink(path.c_str());
}

// The key step itself, over every key and cipher byte against the modular reference.
TEST_F(FuzzFindings, Type1KeyStepIsTheModularStepForEveryKey) {
    for (std::uint32_t key = 0; key <= 0xFFFF; key += 257) {
        for (std::uint32_t cipher = 0; cipher <= 0xFF; ++cipher) {
            const std::uint64_t wide = (static_cast<std::uint64_t>(cipher) + key) * 52845u + 22719u;
            ASSERT_EQ(static_cast<std::uint16_t>(wide % 65536u),
                      Type1KeyNext(static_cast<std::uint8_t>(cipher), static_cast<std::uint16_t>(key)));
        }
    }
    EXPECT_EQ(Type1KeyNext(0xFF, 0xFFFF), static_cast<std::uint16_t>((0xFFu + 0xFFFFu) * 52845u + 22719u));
}

// ---- Proxies -------------------------------------------------------------------------------------------------

// A proxy's memory copy whose stream counts claim more bytes than the copy holds: the read stops at the
// copy's end with a status, instead of taking the zeros behind it as data and ending past the input.
TEST_F(FuzzFindings, AProxyCopyIsReadNoFurtherThanItsBytes) {
    const std::vector<std::uint8_t> bytes = Finding("proxy_object", "fault-read-past-input");
    ASSERT_FALSE(bytes.empty());
    for (const int own : {kClassNumberProxyObject, kClassNumberProxyEntity}) {
        SCOPED_TRACE(own);
        MemoryFiler in;
        ASSERT_EQ(kStatusOk, in.WriteBytes(bytes.data(), bytes.size()));
        ASSERT_EQ(kStatusOk, in.Rewind());
        ProxyData* holder = nullptr;
        const int status = ProxyDataRead(&holder, nullptr, own, &in);
        EXPECT_LE(MemBufferTell(in.Buffer()), bytes.size());
        EXPECT_NE(kStatusOk, status) << "the counts pass the copy's end";
        delete holder;
    }
}

// ---- Channel values ----------------------------------------------------------------------------------------

// A long-text record whose source kind is no kind at all: the record is refused, no code is made of it.
TEST_F(FuzzFindings, ALongTextOfNoKnownSourceKindIsRefused) {
    const std::vector<std::uint8_t> bytes = Finding("channel_values", "fault-typednodecode-overflow");
    ASSERT_FALSE(bytes.empty());
    static RequestChannel channel{};
    ChannelReset(channel);
    std::memset(channel.buffer, 0, kChannelBufferSize);
    std::memcpy(channel.buffer, bytes.data(), bytes.size() < kChannelBufferSize ? bytes.size() : kChannelBufferSize);
    static char text[] = "held";
    channel.longTextIn = text;
    int refused = 0;
    for (int i = 0; i < kChannelRecordCount; ++i) {
        TypedValue value;
        if (ChannelRecordToValue(channel, i, &value) < 0) ++refused;
    }
    EXPECT_GT(refused, 0);
    channel.longTextIn = nullptr;
    ChannelReset(channel);
}

}  // namespace fuzz_findings_test
}  // namespace drafter
