// A viewport entity's extended data read from a drawing: the bytes are items in the legacy form (as the
// drawing stream holds an entity's), in a new drawing with the viewport application and layers L1, L2
// registered. The viewport settings section is parsed, read into a viewport (damaged sections answer their
// code and leave it alone), its frozen layers listed, and the section rewritten from the viewport.
#include <cstdint>

#include "commands/view/viewport_settings.h"
#include "database/core/api_object.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/ext_data_list.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"
#include "fuzz/viewport_xdata_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size > 0xFFFF) return 0;
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) return 0;
    CurrentDatabaseWrapperSet(database);
    LegacyIdCachesReset();
    LegacyDatabaseBind(database, 0);
    ViewportXdataWorldPrepare();
    if (PagedFile* stream = FuzzStreamOf(data, size)) {
        ExtDataList* list = &EntityRecord().ExtData;
        *list = ExtDataList{};
        if (ExtDataRead(list, stream, static_cast<int>(size), 1) == kStatusOk) {
            std::int16_t layers[16];
            int count = 0;
            IgnoreResult(ViewportSectionParse(list, nullptr, nullptr, layers, 16, &count));
            auto* viewport = static_cast<Viewport*>(MemAllocZeroed(sizeof(Viewport)));
            Viewport* const saved = CurrentViewport;
            CurrentViewport = viewport;
            IgnoreResult(ViewportSettingsFromXdata());
            IgnoreResult(ViewportFrozenLayersList());
            ViewportXdataWriteWithLayers();
            ViewportFreeData();
            CurrentViewport = saved;
            MemFree(viewport);
        }
        ObjectPairRelease(list);
        StreamClose(stream);
    }
    LegacyDatabaseForget();
    LegacyIdCachesReset();
    FuzzDrawingDelete(database);
    return 0;
}
