// Fuzz target: a drawing opened as the normal open does it, then regenerated. The bytes are the file; when
// the open takes it, the drawing becomes the current one and every entity of model space is drawn into two
// tiled viewports of different scales through the display-list writers, as regeneration draws it (block
// references with their contents, polylines, dimensions as their picture blocks, ...). The regeneration ends
// without a fatal report whatever the entities hold, and leaves the drawing state at the top level.
#include <cstdint>
#include <cstdlib>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "display/display_list.h"
#include "display/entity_draw.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "fuzz/fuzz_world.h"
#include "tests/support/viewport_list.h"

namespace {

using namespace drafter;

void Regenerate(ApiDatabase* database) {
    CurrentDatabaseWrapperSet(database);
    LegacyIdCachesReset();
    LegacyDatabaseBind(database, 0);
    {
        TestViewportList list;
        Viewport* first = TestViewportList::Add(1, 0);
        Viewport* second = TestViewportList::Add(2, 0);
        if (first && second) {
            TestViewportList::ScaledViews({first, second});
            for (Viewport* v : {first, second}) {
                v->unitsPerVirtualPixelX = v->unitsPerVirtualPixelY = 1.0 / v->virtualScaleX;
                v->viewMode = 0;
            }
            CurrentViewport = first;
            ViewportsChainAll();
            OutputCallbacksWriterInstall();
            EntityReaderReset();
            RegenAllViewports();
            // The drawing state is back at the top level after every entity.
            if (EntityDrawState.nestingDepth != 0 || EntityDrawState.blockContext != nullptr ||
                EntityMatrixDepth() != 0)
                std::abort();
            OutputVector = nullptr;
            OutputAttr = nullptr;
            OutputEnd = nullptr;
        }
        CurrentViewport = &OverallPaperView;
    }
    IgnoreResult(CurrentObjectRelease());
    EntityReaderReset();
    LegacyDatabaseForget();
    LegacyIdCachesReset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    ApiDatabase* database = FuzzDrawingOpen(data, size);
    if (!database) return 0;
    Regenerate(database);
    FuzzDrawingDelete(database);
    return 0;
}
