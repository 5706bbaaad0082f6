// Formatted text: lay out a 10 KB text wrapped at blanks (strip the previous breaks, wrapping pass,
// measuring pass, line placement) under the fixed-pitch run metrics.
#include <benchmark/benchmark.h>

#include <string>

#include "database/api/api_annotation.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "entities/formatted_text/formatted_text.h"
#include "entities/formatted_text/formatted_text_layout.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"

namespace drafter {
namespace formatted_text_bench {

constexpr std::size_t kTextBytes = 10 * 1024;

// Words of 1 to 9 letters with the odd group and stacked text, a paragraph every 97 items, to 10 KB.
std::string TenKilobytes() {
    std::string text;
    int i = 0;
    while (text.size() < kTextBytes) {
        if (i % 97 == 96) {
            text += "\\P";
            ++i;
            continue;
        }
        switch (i % 23) {
            case 5:
                text += "{\\H1.5;big} ";
                break;
            case 11:
                text += "\\S1/2; ";
                break;
            default:
                text += std::string(1 + i % 9, static_cast<char>('a' + i % 26)) + ' ';
                break;
        }
        ++i;
    }
    text.resize(kTextBytes);
    return text;
}

struct World {
    World() {
        RegistryInit();
        ServicesRegister();
        ObjectModelStartup();
        EntityMakersInstall();
        database = new ApiDatabase(0);
        DatabaseImpl* db = DatabaseImplOf(database);
        db->EnsureHandleTable();
        CurrentDatabaseWrapperSet(database);
        text = new ApiMText();
        ObjectId id = kNullObjectId;
        db->AddObject(&id, text);
        impl = static_cast<EntityFormattedTextImpl*>(FactoryImplOf(text));
        impl->SetHeight(1.0);
        impl->SetContents(TenKilobytes().c_str());
    }
    ApiDatabase* database = nullptr;
    ApiMText* text = nullptr;
    EntityFormattedTextImpl* impl = nullptr;
};

World& TheWorld() {
    static World world;
    return world;
}

// Width in characters: 160 keeps the whole text inside the 100 lines; 40 runs into the line limit.
void BM_FormattedTextLayout10K(benchmark::State& state) {
    EntityFormattedTextImpl* t = TheWorld().impl;
    t->SetWidth(static_cast<double>(state.range(0)));
    for (auto _ : state) {
        FormattedTextLayout(t);
        benchmark::DoNotOptimize(t->ActualHeightField());
    }
    state.counters["lines"] = t->LineIndexField() + 1;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kTextBytes));
}
BENCHMARK(BM_FormattedTextLayout10K)->Arg(160)->Arg(40);

}  // namespace formatted_text_bench
}  // namespace drafter
