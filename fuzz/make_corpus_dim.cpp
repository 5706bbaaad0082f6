// The seeds of the dimension override target: override groups written by the override store into
// extended data in the legacy form (the items after the size word). A real, a byte of the 70s, a colour
// and a text over the default style; then the same list after a second store with other values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "commands/dimensions/dim_vars.h"
#include "database/core/api_object.h"
#include "editing/ext_data_list.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

namespace make_corpus {

using Bytes = std::vector<std::uint8_t>;

namespace {

void Require(int status, const char* what) {
    if (status == drafter::kStatusOk) return;
    std::fprintf(stderr, "%s: status %d\n", what, status);
    std::exit(1);
}

Bytes ItemsOf(drafter::ExtDataList* list) {
    using namespace drafter;
    PagedFile* stream = StreamOpen(nullptr, "t");
    if (!stream) Require(kStatusOutOfMemory, "stream");
    ExtDataWrite(list, stream);
    StreamSeek(stream, 0, 2);
    Bytes bytes(static_cast<std::size_t>(StreamTell(stream)));
    StreamSeek(stream, 0, 0);
    if (!bytes.empty()) StreamRead(bytes.data(), 1, bytes.size(), stream);
    StreamClose(stream);
    // The size word first: the target reads the items.
    return bytes.size() > 2 ? Bytes(bytes.begin() + 2, bytes.end()) : Bytes{};
}

void Overrides(drafter::ExtDataList* list) {
    using namespace drafter;
    DimOverrideNode* nodes = DimOverridesCollect(0);
    DimOverridesStore(list, nodes, 0);
    DimOverridesFree(nodes);
}

}  // namespace

std::vector<std::pair<std::string, Bytes>> DimOverrideSeedBytes() {
    using namespace drafter;
    std::vector<std::pair<std::string, Bytes>> seeds;
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) Require(kStatusOutOfMemory, "new drawing");
    CurrentDatabaseWrapperSet(database);
    LegacyIdCachesReset();
    LegacyDatabaseBind(database, 0);
    Require(DimStyleEnsureDefault(), "default dimension style");
    Require(DimStyleLoad(0), "dimension style");
    ExtDataList list{};
    ExtDataListInit(&list);
    *static_cast<double*>(DimVarAddress(6)) = 0.5;             // arrow size
    *static_cast<std::uint8_t*>(DimVarAddress(22)) = 1;        // tolerances shown
    *static_cast<std::int16_t*>(DimVarAddress(36)) = 1;        // dimension line colour
    std::strcpy(static_cast<char*>(DimVarAddress(0)), " mm");  // suffix
    Overrides(&list);
    seeds.emplace_back("seed-group", ItemsOf(&list));
    *static_cast<double*>(DimVarAddress(6)) = 0.75;
    *static_cast<std::uint8_t*>(DimVarAddress(29)) = 3;  // zero suppression
    Overrides(&list);
    seeds.emplace_back("seed-group-rewritten", ItemsOf(&list));
    ObjectPairRelease(&list);
    LegacyDatabaseForget();
    LegacyIdCachesReset();
    FuzzDrawingDelete(database);
    return seeds;
}

}  // namespace make_corpus
