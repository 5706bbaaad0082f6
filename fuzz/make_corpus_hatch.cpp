// The seeds of the associative hatch target, written by the association writers into extended data in the
// legacy form (the items after the size word): a boundary object's links to two hatches, a hatch's data of
// a user-defined pattern with two groups, and both on one list beside another application's items.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "commands/hatch/hatch_assoc.h"
#include "commands/hatch/hatch_from_chains.h"
#include "commands/hatch/hatch_pattern.h"
#include "database/core/api_object.h"
#include "editing/current_entity.h"
#include "editing/ext_data_list.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "foundation/memory.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"
#include "fuzz/hatch_assoc_world.h"

namespace make_corpus {

using Bytes = std::vector<std::uint8_t>;

namespace {

// Turns extended-data lists filled by the hatch writers into named byte seeds. The seed builder
// makes a fuzz drawing the current database, binds it for the legacy ids, fills the lists and
// hands each to a helper that writes it through a temporary stream and keeps what follows the size
// word. The hatch writer also draws on session state, namely the hatch settings and boundary
// groups, so these are set before it runs and reset afterwards, and the database is deleted last.
Bytes HatchItemsOf(drafter::ExtDataList* list) {
    using namespace drafter;
    PagedFile* stream = StreamOpen(nullptr, "t");
    if (!stream) {
        std::fprintf(stderr, "stream: out of memory\n");
        std::exit(1);
    }
    ExtDataWrite(list, stream);
    // The position at the end is the length, so the buffer is sized first and then filled by one
    // read from the start.
    StreamSeek(stream, 0, 2);
    Bytes bytes(static_cast<std::size_t>(StreamTell(stream)));
    StreamSeek(stream, 0, 0);
    if (!bytes.empty()) StreamRead(bytes.data(), 1, bytes.size(), stream);
    StreamClose(stream);
    // A stream of 10 bytes gives 8 bytes of items; one of 2 bytes or fewer gives an empty seed
    // instead of an invalid range.
    return bytes.size() > 2 ? Bytes(bytes.begin() + 2, bytes.end()) : Bytes{};
}

}  // namespace

std::vector<std::pair<std::string, Bytes>> HatchAssocSeedBytes() {
    using namespace drafter;
    std::vector<std::pair<std::string, Bytes>> seeds;
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) std::exit(1);
    CurrentDatabaseWrapperSet(database);
    LegacyIdCachesReset();
    LegacyDatabaseBind(database, 0);
    HatchAssocWorldPrepare();

    ExtDataList link{};
    ExtDataListInit(&link);
    HatchLinkAddToList(&link, nullptr, kHatchAssocWorldFirst, kHatchLinkBoundary);
    HatchLinkAddToList(&link, nullptr, kHatchAssocWorldSecond, kHatchLinkBoundary);
    seeds.emplace_back("seed-boundary", HatchItemsOf(&link));

    HatchSettings& s = HatchSettingsGet();
    std::strcpy(s.name, "U");
    s.spacing = 0.5;
    s.angle = 0.75;
    s.doubleHatch = 1;
    BoundaryGroup* traced = BoundaryGroupNew(kBoundaryGroupTraced);
    GroupMemberAdd(traced, kHatchAssocWorldFirst, kNullObjectId);
    GroupMemberAdd(traced, kHatchAssocWorldSecond, kNullObjectId);
    BoundaryGroup* selected = BoundaryGroupNew(kBoundaryGroupSelected);
    GroupMemberAdd(selected, kHatchAssocWorldSecond, kNullObjectId);
    ExtDataList hatch{};
    ExtDataListInit(&hatch);
    // Only the list, a number and a point are passed; the pattern settings and the two groups
    // built above are not arguments.
    HatchAssocWriteToList(&hatch, 1, Point3(2, 3, 0));
    seeds.emplace_back("seed-hatch", HatchItemsOf(&hatch));

    // The list is not initialised again, so the link joins the hatch data already there; the
    // earlier seed holds its own bytes and stays as it was.
    HatchLinkAddToList(&hatch, nullptr, kHatchAssocWorldFirst, kHatchLinkKept);
    seeds.emplace_back("seed-both", HatchItemsOf(&hatch));
    BoundaryGroupsFree();
    HatchSettingsReset();
    ObjectPairRelease(&link);
    ObjectPairRelease(&hatch);
    LegacyDatabaseForget();
    LegacyIdCachesReset();
    FuzzDrawingDelete(database);
    return seeds;
}

}  // namespace make_corpus
