// The seeds of the viewport settings target: sections written by the viewport settings writer into
// extended data in the legacy form (the items after the size word): a plain viewport and one with layers
// L1 and L2 frozen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "commands/view/viewport_settings.h"
#include "database/core/api_object.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/ext_data_list.h"
#include "editing/legacy_ids.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"
#include "fuzz/viewport_xdata_world.h"

namespace make_corpus {

using Bytes = std::vector<std::uint8_t>;

namespace {

// Produces two seeds of viewport settings, one without frozen layers and one with two. A zeroed
// viewport is given a few values and put in the global current viewport, the settings are written
// to a list, and the helper turns that list into bytes without the leading size word. The second
// seed goes through the current entity's record, so the steps depend on both globals and on the
// database being bound first.
Bytes ItemsOf(drafter::ExtDataList* list) {
    using namespace drafter;
    PagedFile* stream = StreamOpen(nullptr, "t");
    if (!stream) {
        std::fprintf(stderr, "stream: out of memory\n");
        std::exit(1);
    }
    ExtDataWrite(list, stream);
    StreamSeek(stream, 0, 2);
    Bytes bytes(static_cast<std::size_t>(StreamTell(stream)));
    StreamSeek(stream, 0, 0);
    if (!bytes.empty()) StreamRead(bytes.data(), 1, bytes.size(), stream);
    StreamClose(stream);
    return bytes.size() > 2 ? Bytes(bytes.begin() + 2, bytes.end()) : Bytes{};
}

}  // namespace

std::vector<std::pair<std::string, Bytes>> ViewportXdataSeedBytes() {
    using namespace drafter;
    std::vector<std::pair<std::string, Bytes>> seeds;
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) std::exit(1);
    CurrentDatabaseWrapperSet(database);
    LegacyIdCachesReset();
    LegacyDatabaseBind(database, 0);
    ViewportXdataWorldPrepare();
    auto* v = static_cast<Viewport*>(MemAllocZeroed(sizeof(Viewport)));
    v->viewDirection() = Vector3(0, 0, 1);
    v->viewHeight() = 12.5;
    v->viewCentreX = 3;
    v->snapSpacingX = v->snapSpacingY = 0.5;
    Viewport* const saved = CurrentViewport;
    // The settings writer receives only a list, so the viewport has to be current before the call.
    CurrentViewport = v;
    ExtDataList list{};
    ExtDataListInit(&list);
    ViewportSettingsToList(&list);
    seeds.emplace_back("seed-plain", ItemsOf(&list));
    // The plain seed is already stored as bytes, so setting layer bits 1 and 2 affects the second
    // seed alone.
    ViewportLayerBitSet(1);
    ViewportLayerBitSet(2);
    // The list is handed to the entity record because the writer with layers takes no argument;
    // from here the record is what is serialised and released, not the local list.
    ExtDataList* record = &EntityRecord().ExtData;
    *record = list;
    ViewportXdataWriteWithLayers();
    seeds.emplace_back("seed-frozen", ItemsOf(record));
    ViewportFreeData();
    ObjectPairRelease(record);
    // The former viewport is put back before the temporary one is freed, so the global does not
    // point at freed memory.
    CurrentViewport = saved;
    MemFree(v);
    LegacyDatabaseForget();
    LegacyIdCachesReset();
    FuzzDrawingDelete(database);
    return seeds;
}

}  // namespace make_corpus
