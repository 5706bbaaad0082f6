// The entity index: a spatial index over the entities of every open drawing, and its access layer
// (message group 408).
//
// Each open drawing keeps one index in memory (never filed). It is built at the drawing's first
// regeneration and kept up to date by the write-back of the current entity and by erase. An entry is a box
// of six 32-bit values: for an index of kind 1 the entity's world extents quantised over the index's origin
// and range (a box outside the range is refused), for any other kind the extents projected to a screen
// rectangle. The entry is also written into the 24 access bytes of the entity's access record, which the
// entity's long access data keeps (database/entity/entity_access_data.h).
//
//     EntityIndexUpdateFrom(&access, entity, extents);    // the entry from an extents box
//     EntityIndexStore* index = EntityIndexCurrent();     // null: the drawing has no index yet
//     std::vector<ObjectId> found;
//     EntityIndexBoxFind(index, box, &found);             // entries meeting a box, in drawing order
//
// The queries keep the caller's result chains: a regeneration query chains the viewports that show each
// result, a pick query the caller's pick items; chaining happens only with flag 0x02 and a nonzero run.
// INDEXREPORT prints the statistics of the current drawing's index.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "database/entity/entity_access.h"
#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

struct Viewport;

// ---- Messages and constants ---------------------------------------------------------------------------

constexpr int kEntityIndexGroup = 408;
constexpr int kIndexReportTitleItem = 1;
constexpr int kIndexReportKind7Item = 2;
constexpr int kIndexReportEntriesItem = 12;
constexpr int kIndexReportCellsItem = 13;
constexpr int kIndexReportLargeItem = 14;
constexpr int kIndexReportSpanItem = 15;
constexpr int kIndexReportNoIndexItem = 16;
constexpr int kIndexReportDumpItem = 17;
// The page of the report's paged output.
constexpr int kIndexReportPageLines = 21;
// The drawing's debug word bits the report reads: 0x08 offers the dump, 0x02 dumps without paging.
constexpr int kIndexDebugDump = 0x08;
constexpr int kIndexDebugNoPaging = 0x02;

// Query flags.
constexpr std::uint16_t kIndexQueryChain = 0x02;
constexpr std::uint16_t kIndexQueryThroughIndex = 0x04;
constexpr std::uint16_t kIndexQueryOption10 = 0x10;
constexpr std::uint16_t kIndexQueryOption20 = 0x20;
constexpr std::uint16_t kIndexQueryOption80 = 0x80;
constexpr std::uint16_t kIndexPickPlain = 0x05;
constexpr std::uint16_t kIndexPickMode = 0x25;

// Kinds of index: 1 world boxes quantised over origin and range; the report treats kind 7 apart.
constexpr int kIndexKindWorld = 1;
constexpr int kIndexKindCounted = 7;
// The world range of a kind 1 index (ours): origin -kIndexWorldHalfRange on each axis, range twice that.
constexpr double kIndexWorldHalfRange = 1.0e9;
// The grid: cells of 2^kIndexCellShift quantised units (about 30 drawing units); an entry covering more than
// kIndexLargeCells cells is kept in the large list that every query tests.
constexpr int kIndexCellShift = 6;
constexpr int kIndexLargeCells = 64;

// ---- The store ----------------------------------------------------------------------------------------

// The entries by the id's value, in parallel arrays so that an update touches only its box and its flags.
// Callers use the functions below; the record is here so that an update can be inlined (a regeneration
// updates every entity).
struct EntityIndexStore {
    static constexpr std::uint8_t kLive = 0x01, kFiled = 0x04;
    using Box = std::array<std::int32_t, 6>;
    using CellBox = std::array<std::int32_t, 4>;  // the cells filed under (x0, y0, x1, y1); large: x0 > x1
    int kind = kIndexKindWorld;
    ObjectId space = kNullObjectId;  // the model space of the drawing it was built for
    std::vector<Box> boxes;
    std::vector<std::uint8_t> flags;
    std::vector<std::uint32_t> seq;
    std::vector<CellBox> filedUnder;
    std::vector<std::uint32_t> stamps;
    bool changed = false;  // entries written since the grid last followed them
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells;
    std::vector<std::uint32_t> large;
    std::uint32_t nextSeq = 1;
    std::uint32_t stamp = 0;
    std::int32_t live = 0;
    std::int64_t updates = 0, removals = 0, queries = 0;

    void Grow(std::uint32_t id) {
        const std::size_t n = std::max<std::size_t>(id + 1, boxes.size() * 2);
        boxes.resize(n, Box{});
        flags.resize(n, 0);
        seq.resize(n, 0);
        filedUnder.resize(n, CellBox{});
        stamps.resize(n, 0);
    }
};

// The index of the current drawing (null: it has none); EntityIndexBuild makes it from the drawing's
// entities (a walk of both spaces) when it has none.
EntityIndexStore* EntityIndexCurrent();
EntityIndexStore* EntityIndexBuild();
// Drops the current drawing's index (the drawing ends).
void EntityIndexDiscard();
// A free-standing store for tests and benchmarks, and its release.
EntityIndexStore* EntityIndexStoreNew(int kind);
void EntityIndexStoreFree(EntityIndexStore* store);
int EntityIndexKind(const EntityIndexStore* store);

// The six-value box of a world extents box for the store's kind → 1, or 0 when it is refused.
int EntityIndexBoxOf(const EntityIndexStore* store, const Point3 extents[2], std::int32_t box[6]);
// Enters or replaces / removes one entry. An update only writes the box; the grid follows at the next query.
inline void EntityIndexStorePut(EntityIndexStore* s, ObjectId entity, const std::int32_t box[6]) {
    if (!s || entity == kNullObjectId) return;
    const std::uint32_t id = entity;
    if (id >= s->boxes.size()) s->Grow(id);
    std::memcpy(s->boxes[id].data(), box, sizeof(EntityIndexStore::Box));
    s->changed = true;
    ++s->updates;
    std::uint8_t& f = s->flags[id];
    if (f & EntityIndexStore::kLive) return;
    f |= EntityIndexStore::kLive;
    ++s->live;
    if (s->seq[id] == 0) s->seq[id] = s->nextSeq++;
}
void EntityIndexStoreRemove(EntityIndexStore* store, ObjectId entity);
// The entries meeting the box (inclusive), in drawing order (the order the entries were first made).
void EntityIndexBoxFind(EntityIndexStore* store, const std::int32_t box[6], std::vector<ObjectId>* out);
// The entry of an entity → 1 with its box, or 0 when it has none.
int EntityIndexEntry(const EntityIndexStore* store, ObjectId entity, std::int32_t box[6]);

struct EntityIndexStats {
    std::int32_t entries;  // live entries
    std::int32_t cells;    // grid cells in use
    std::int32_t large;    // entries in the large list
    std::int32_t longestCell;
    std::int64_t updates, removals, queries;
};
EntityIndexStats EntityIndexStatistics(EntityIndexStore* store);

// ---- Access -------------------------------------------------------------------------------------------

// The entry of the entity from its own extents (the module's default box data).
void EntityIndexUpdate(EntityAccessRecord* access, ObjectId entity);
void EntityIndexRemove(EntityAccessRecord* access, ObjectId entity);
// The entry from an extents box: the box for the index's kind, written into the access record's bytes and
// into the index. Without an index, or for a refused box, nothing happens.
void EntityIndexUpdateFrom(EntityAccessRecord* access, ObjectId entity, const Point3 extents[2]);
// The current entity (through its global access record), then the record closed.
void CurrentEntityIndexUpdate();
void CurrentEntityIndexRemove();
// With an index: the entity opened into a local access record, its entry updated, the record closed.
void EntityIndexRefresh(ObjectId entity);

// ---- Queries ------------------------------------------------------------------------------------------

// A result node: the next node and the result object.
struct IndexResultNode {
    IndexResultNode* next;
    void* object;
};
struct IndexQuery {
    IndexResultNode* primary = nullptr;
    IndexResultNode* secondary = nullptr;
    std::vector<ObjectId> found;  // the set-up area: the entries found, in drawing order
    std::size_t at = 0;           // the next one handed out
    std::vector<IndexResultNode> nodes;
    std::int32_t box[6] = {0, 0, 0, 0, 0, 0};
    std::uint16_t flags = 0;
};

// A pick item: the next item, itself and four flag bytes (three 1, then the space kind: 2 when tile mode
// is off and the overall paper view is current, else 1).
struct PickQueryItem {
    PickQueryItem* next;
    PickQueryItem* self;
    std::uint8_t flags[4];
};

// The regeneration query over a region: flags 0x20 with an option (else 0), set up and run. Each result is
// an entity; with flag 0x02 the viewports (linked through chainNext from *viewports) are chained through
// regenNext and *first names the first. → 1 found, 0 none.
int IndexRegenQuery(IndexQuery* query, int option, const std::int32_t region[6], Viewport* viewports,
                    Viewport** first, ObjectId* entity);
int IndexRegenQueryNext(IndexQuery* query, Viewport* viewports, Viewport** first, ObjectId* entity);
// The viewport query: flags 0x10 (0x30 with option) or 0x80 with option2; both lists chained.
int IndexViewportQuery(IndexQuery* query, int option, int option2, const std::int32_t region[6],
                       Viewport* viewports, Viewport** first, ObjectId* entity);
// The pick query: the count items linked and set, flags 5 (0x25 with mode), run, the items chained through
// their next links (one item per result, in order) → the results found (0: nothing; the chain untouched).
int IndexPickQuery(IndexQuery* query, int mode, int count, PickQueryItem* items, const std::int32_t box[6],
                   PickQueryItem** first, std::vector<ObjectId>* results);
int IndexPickQueryNext(IndexQuery* query, PickQueryItem* items, int count, PickQueryItem** first,
                       std::vector<ObjectId>* results);
// Removes the node whose object is the given one from the result list and from the caller's chain (linked
// through the objects' first pointer field).
void IndexResultUnlink(IndexResultNode** list, void** chain, void* object);
// Frees the query's result store.
void IndexQueryRelease(IndexQuery* query);

// ---- The report ---------------------------------------------------------------------------------------

void IndexStatisticsReport();
void IndexReportFlagClear();
// INDEXREPORT's handler body.
int IndexReportCommand();

// Start-up: the write-back and erase of the current entity update the index.
void EntityIndexInstall();

}  // namespace drafter
