// 10,000 rotated dimensions drawn into their picture blocks (DimPictureRebuild: style and overrides, the
// frame, the layout, the text built as a formatted text, measured and placed, the pieces, the markers)
// against appending the same pieces to as many blocks through the current-entity record (the block entry
// stored, the block begin, the pieces with a new formatted text of the same contents, the block end). Each
// iteration starts from a new drawing with its default dimension style.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/program_startup.h"
#include "database/api/api_annotation.h"
#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_picture.h"
#include "commands/dimensions/dim_pieces.h"
#include "commands/dimensions/dim_vars.h"
#include "commands/common/entity_prep.h"
#include "editing/current_entity.h"
#include "editing/database_session.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"

namespace drafter {
namespace {

constexpr int kDimensions = 10000;

// One piece of a picture as the sink saw it; a formatted text by its contents, height, attachment and place.
struct Piece {
    EntityTypeCode type = 0;
    LegacyEntityRecord fields{};  // the points, angles, sizes and words (its texts not kept)
    std::string text;
    bool formatted = false;
    double height = 0.0;
    int attachment = 0;
    Point3 location;
};
std::vector<Piece> g_pieces;

void Capture(const LegacyEntityRecord& r) {
    Piece p;
    p.type = r.TypeCode;
    p.fields = r;
    p.text = r.TextString ? r.TextString : "";
    if (auto* mtext = r.CurrentObject ? KindCast<ApiMText>(static_cast<ObjectBase*>(r.CurrentObject)) : nullptr) {
        p.formatted = true;
        p.text = ApiMTextGetContents(mtext) ? ApiMTextGetContents(mtext) : "";
        p.height = ApiMTextGetHeight(mtext);
        p.attachment = ApiMTextGetAttachment(mtext);
        ApiMTextGetLocation(mtext, &p.location);
    }
    p.fields.TextString = nullptr;
    p.fields.PromptString = nullptr;
    p.fields.TagString = nullptr;
    p.fields.DimensionText = nullptr;
    p.fields.BlockExtraText = nullptr;
    p.fields.BlockName = nullptr;
    p.fields.ExtData = LegacyExtDataHolder{};
    p.fields.CurrentObject = nullptr;
    g_pieces.push_back(p);
}

// Dimension i: 100 units measured, stacked 20 apart.
void Rotated(int i) {
    EntityNewOfType(kTypeCodeDimension);
    LegacyEntityRecord& r = EntityRecord();
    const double y = 20.0 * i;
    r.DimensionFlags = kDimRotated;
    r.P5 = Point3(0, y, 0);
    r.P6 = Point3(100, y + 5, 0);
    r.P8 = Point3(100, y + 10, 0);
    r.TextMidpoint = Point3(50, y + 10, 0);
    r.DimStyleIndex = 0;
    r.BlockIndex = -1;
}

void FreshDrawing() {
    IgnoreResult(CurrentObjectRelease());
    EntityReaderReset();
    EntityAppendReset();
    SessionDatabaseNew();
    LegacyIdCachesReset();
    DimStyleEnsureDefault();
    DimStyleLoad(0);
}

bool Ready() {
    static const bool ready = [] {
        setenv("DRAFTER_CONSOLE", "1", 0);
        ProgramStart();
        if (!MsgTableLoaded() && MsgTableOpen(MsgTableDefaultPath(), nullptr) < 0) return false;
        FreshDrawing();
        // The pieces of one picture, for the plain side.
        DimPieceSinkSwap(&Capture);
        Rotated(0);
        IgnoreResult(DimPictureRebuild());
        DimPieceSinkSwap(nullptr);
        // The three definition-point markers the picture adds beside its pieces.
        for (const Point3& at : {Point3(0, 0, 0), Point3(100, 5, 0), Point3(100, 10, 0)}) {
            EntityNewOfType(kTypeCodePoint);
            EntityRecord().P1 = at;
            Capture(EntityRecord());
        }
        return !g_pieces.empty();
    }();
    return ready;
}

void BM_DimensionPicturesRebuilt(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("no message file");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        FreshDrawing();
        state.ResumeTiming();
        for (int i = 0; i < kDimensions; ++i) {
            Rotated(i);
            benchmark::DoNotOptimize(DimPictureRebuild());
        }
    }
    state.SetItemsProcessed(state.iterations() * kDimensions);
}

void BM_SamePiecesAppendedToBlocks(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("no message file");
        return;
    }
    const LegacyTableHandle* blocks = LegacyTableHandleOf(kLegacyTableBlock);
    for (auto _ : state) {
        state.PauseTiming();
        FreshDrawing();
        blocks = LegacyTableHandleOf(kLegacyTableBlock);
        state.ResumeTiming();
        for (int i = 0; i < kDimensions; ++i) {
            LegacyTableEntry* entry = LegacyBlockEntry();
            *entry = LegacyTableEntry{};
            entry->flags = kDimPictureBlockFlags;
            std::strcpy(entry->name, kDimPictureBlockName);
            entry->dependencyIndex = -1;
            entry->entityListA = -1;
            entry->entityListB = -1;
            BlockEntryStore(LegacyTableCount(blocks));
            EntityNewOfType(kTypeCodeBlockBegin);
            IgnoreResult(EntityAppendToBlock());
            const double y = 20.0 * i;
            for (const Piece& p : g_pieces) {
                EntityNewOfType(p.type);
                LegacyEntityRecord& r = EntityRecord();
                char* text = r.TextString;
                ApiObject* current = r.CurrentObject;
                const LegacyExtDataHolder ext = r.ExtData;
                char* texts[] = {r.PromptString, r.TagString, r.DimensionText, r.BlockExtraText, r.BlockName};
                r = p.fields;
                r.CurrentObject = current;
                r.ExtData = ext;
                r.TextString = text;
                r.PromptString = texts[0];
                r.TagString = texts[1];
                r.DimensionText = texts[2];
                r.BlockExtraText = texts[3];
                r.BlockName = texts[4];
                if (p.formatted) {
                    auto* mtext = new ApiMText();
                    ApiMTextSetContents(mtext, p.text.c_str());
                    ApiMTextSetHeight(mtext, p.height);
                    ApiMTextSetAttachment(mtext, p.attachment);
                    ApiMTextSetLocation(mtext, Point3(p.location.x, p.location.y + y, p.location.z));
                    r.CurrentObject = mtext;
                    EntityState().OwnedObject = mtext;
                } else if (!p.text.empty()) {
                    StrDupInto(p.text.c_str(), &r.TextString);
                }
                for (Point3* q : {&r.P1, &r.P2, &r.P3, &r.P4, &r.TextPoint, &r.AlignPoint}) q->y += y;
                IgnoreResult(EntityAppendToBlock());
            }
            EntityNewOfType(kTypeCodeBlockEnd);
            IgnoreResult(EntityAppendToBlock());
            IgnoreResult(CurrentObjectRelease());
        }
    }
    state.SetItemsProcessed(state.iterations() * kDimensions);
}

BENCHMARK(BM_DimensionPicturesRebuilt)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SamePiecesAppendedToBlocks)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace drafter
