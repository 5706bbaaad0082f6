// The entity index and its access layer (entity_index.h).
#include "commands/display/entity_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "commands/display/entity_index_box_query.h"
#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/entity/entity_container.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"

namespace drafter {

namespace {

// Keeps one store of entity boxes per drawing database, in integer coordinates filed under grid
// cells, and answers box queries from it. Only a build creates a drawing's store, and queries
// build on demand; updates and removals do nothing until one exists. They merely mark the store as
// changed, and the next search or statistics call brings the grid into line. A query takes its
// whole result list at set-up, and the step functions then hand it out through the query's
// position.
const char* Text(int item, const char* fallback) {
    return MsgTextOr(kEntityIndexGroup, item, fallback);
}

// Keyed by the database wrapper's address. The map owns the stores, so a pointer obtained from it
// dies when its entry is erased.
std::unordered_map<const void*, std::unique_ptr<EntityIndexStore>> g_stores;
int g_reportFlag = 0;

// Packs both cell numbers into one key, cx in the high half. Going through uint32 first stops a
// negative cy from sign-extending over cx: (1, -1) gives 0x00000001FFFFFFFF.
std::uint64_t CellKey(std::int32_t cx, std::int32_t cy) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) |
           static_cast<std::uint32_t>(cy);
}

// The shift rounds towards minus infinity, unlike a division, so cells on both sides of zero have
// the same width.
std::int32_t Cell(std::int32_t v) {
    return v >> kIndexCellShift;
}

// Works from filedUnder, the cells recorded at filing time, because the entry's box may have been
// overwritten since.
void Unfile(EntityIndexStore* s, std::uint32_t id) {
    if (!(s->flags[id] & EntityIndexStore::kFiled)) return;
    // Fills the gap with the last id, which avoids shifting the list but changes its order;
    // searches sort their results afterwards.
    const auto drop = [id](std::vector<std::uint32_t>& list) {
        const auto at = std::find(list.begin(), list.end(), id);
        if (at != list.end()) {
            *at = list.back();
            list.pop_back();
        }
    };
    const EntityIndexStore::CellBox& g = s->filedUnder[id];
    // A first column greater than the last marks an entry held in the large list instead of in
    // cells.
    if (g[0] > g[2]) {
        drop(s->large);
    } else {
        for (std::int32_t cx = g[0]; cx <= g[2]; ++cx)
            for (std::int32_t cy = g[1]; cy <= g[3]; ++cy) {
                const auto cell = s->cells.find(CellKey(cx, cy));
                if (cell == s->cells.end()) continue;
                drop(cell->second);
                // Emptied cells are erased, so the map's size is the number of occupied cells, on
                // which the search's choice of method and the statistics both rely.
                if (cell->second.empty()) s->cells.erase(cell);
            }
    }
    s->flags[id] = static_cast<std::uint8_t>(s->flags[id] & ~EntityIndexStore::kFiled);
}

// Enters the id in each cell its box touches, or in the large list when there are too many. It
// records which was done, since Unfile depends on that.
void File(EntityIndexStore* s, std::uint32_t id) {
    const EntityIndexStore::Box& e = s->boxes[id];
    const std::int32_t x0 = Cell(e[0]), y0 = Cell(e[1]), x1 = Cell(e[3]), y1 = Cell(e[4]);
    // Counted in 64 bits because the product of two wide spans can exceed 32. Columns 0 to 2 and
    // rows 0 to 3 give 3 * 4 = 12 cells.
    const std::int64_t count =
        (static_cast<std::int64_t>(x1) - x0 + 1) * (static_cast<std::int64_t>(y1) - y0 + 1);
    if (count > kIndexLargeCells) {
        // The impossible span 1 to 0 is the mark that Unfile and Flush test for.
        s->filedUnder[id] = {1, 0, 0, 0};
        s->large.push_back(id);
    } else {
        s->filedUnder[id] = {x0, y0, x1, y1};
        for (std::int32_t cx = x0; cx <= x1; ++cx)
            for (std::int32_t cy = y0; cy <= y1; ++cy) s->cells[CellKey(cx, cy)].push_back(id);
    }
    s->flags[id] |= EntityIndexStore::kFiled;
}

// After updates, the grid follows the entries: one pass over them at the next query (an update only writes
// its box, so that a regeneration's many updates stay cheap); an entry that kept its cells stays filed.
void Flush(EntityIndexStore* s) {
    if (!s->changed) return;
    s->changed = false;
    const std::size_t n = s->boxes.size();
    for (std::uint32_t id = 0; id < n; ++id) {
        const std::uint8_t f = s->flags[id];
        // Skips ids that are neither live nor in the grid, such as entities that were never
        // indexed or whose removal has already been carried out.
        if (!(f & (EntityIndexStore::kLive | EntityIndexStore::kFiled))) continue;
        if ((f & EntityIndexStore::kLive) && (f & EntityIndexStore::kFiled)) {
            const EntityIndexStore::Box& e = s->boxes[id];
            const EntityIndexStore::CellBox& g = s->filedUnder[id];
            if (g[0] > g[2]) {
                // A large entry stays put while its new box is still over the limit, whatever
                // cells it covers now.
                const std::int64_t count = (static_cast<std::int64_t>(Cell(e[3])) - Cell(e[0]) + 1) *
                                           (static_cast<std::int64_t>(Cell(e[4])) - Cell(e[1]) + 1);
                if (count > kIndexLargeCells) continue;
            } else if (g[0] == Cell(e[0]) && g[1] == Cell(e[1]) && g[2] == Cell(e[3]) && g[3] == Cell(e[4])) {
                continue;
            }
        }
        // Must come before File, which overwrites the recorded cells that Unfile needs to find the
        // old places. A removed entry is only taken out.
        Unfile(s, id);
        if (f & EntityIndexStore::kLive) File(s, id);
    }
}

bool Meets(const EntityIndexStore::Box& a, const std::int32_t b[6]) {
    for (int i = 0; i < 3; ++i)
        if (a[i] > b[i + 3] || b[i] > a[i + 3]) return false;
    return true;
}

// The entity's world extents → false when it has none or does not open.
bool ExtentsOf(ObjectId entity, Point3 pair[2]) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, entity, kOpenForRead, 0) != kStatusOk || !object) return false;
    // Stays in force when the opened object is not an entity, so that case also answers false,
    // after the object has been closed.
    int status = kStatusNoExtents;
    if (const ApiEntity* e = KindCast<ApiEntity>(object)) status = ApiEntityGetExtents(e, pair);
    static_cast<void>(ObjectClose(object));
    return status == kStatusOk;
}

// Gives null when the space has no node, does not load, or has no attached entity list; the build
// then passes over that space.
EntityContainer* ListOf(ObjectId spaceId) {
    HandleNode* node = ObjectIdToNode(spaceId);
    ApiObject* space = nullptr;
    if (!node || ObjectLoad(node, &space) != kStatusOk || !space || !ObjectImpl(space)) return nullptr;
    EntityContainer* list = ObjectImpl(space)->EntityList();
    return list && list->Attached() ? list : nullptr;
}

const void* DrawingKey() {
    return CurrentDatabaseWrapper();
}

// Chains the viewports asked about through their regeneration links → the first.
Viewport* ChainViewports(Viewport* viewports) {
    for (Viewport* v = viewports; v; v = v->chainNext) v->regenNext = v->chainNext;
    return viewports;
}

// Answers 1 while results remain to be handed out, without advancing the position.
int Run(IndexQuery* query) {
    if (query->at >= query->found.size()) return 0;
    return 1;
}

}  // namespace

// ---- The store
// -----------------------------------------------------------------------------------------------

EntityIndexStore* EntityIndexStoreNew(int kind) {
    // The caller owns this store. It is not entered in the map, so the drawing's queries do not
    // see it, and EntityIndexStoreFree ends it.
    auto* s = new EntityIndexStore;
    s->kind = kind;
    return s;
}

// For stores from EntityIndexStoreNew only; those in the map are deleted by their unique_ptr, and
// freeing one here would delete it twice.
void EntityIndexStoreFree(EntityIndexStore* store) {
    delete store;
}

int EntityIndexKind(const EntityIndexStore* store) {
    return store ? store->kind : 0;
}

// Finds the store of the current database without creating one; null means that nothing is indexed
// yet.
EntityIndexStore* EntityIndexCurrent() {
    const auto found = g_stores.find(DrawingKey());
    if (found == g_stores.end()) return nullptr;
    // A store left by an ended drawing whose database the next one reuses is dropped.
    if (found->second->space != ModelSpaceId()) {
        g_stores.erase(found);
        return nullptr;
    }
    return found->second.get();
}

EntityIndexStore* EntityIndexBuild() {
    // An existing store is returned as it is, so repeated calls cost one lookup and the full scan
    // runs once until the store is discarded or dropped.
    if (EntityIndexStore* s = EntityIndexCurrent()) return s;
    if (!DrawingKey() || ModelSpaceId() == kNullObjectId) return nullptr;
    auto store = std::make_unique<EntityIndexStore>();
    store->space = ModelSpaceId();
    EntityIndexStore* s = store.get();
    // Moving the unique_ptr leaves the store at its address, so s remains valid for the scan.
    g_stores[DrawingKey()] = std::move(store);
    // Both spaces go into the same store, model space first.
    const ObjectId spaces[2] = {ModelSpaceId(), PaperSpaceId()};
    for (const ObjectId space : spaces) {
        EntityContainer* list = space ? ListOf(space) : nullptr;
        if (!list) continue;
        EntityReader reader;
        EntityReaderInit(&reader);
        EntityReaderStart(&reader, list);
        ObjectId id = kNullObjectId;
        while (EntityReaderStepChecked(&reader, list, 0, 1, &id) == kStatusOk && id != kNullObjectId) {
            Point3 pair[2];
            std::int32_t box[6];
            // Entities without usable extents, or outside the range that can be quantised, get no
            // entry and cannot be found by a query.
            if (ExtentsOf(id, pair) && EntityIndexBoxOf(s, pair, box)) EntityIndexStorePut(s, id, box);
        }
    }
    return s;
}

// Forgets the current drawing's store; the next query scans the drawing afresh. Pointers from
// EntityIndexCurrent are invalid afterwards.
void EntityIndexDiscard() {
    g_stores.erase(DrawingKey());
}

int EntityIndexBoxOf(const EntityIndexStore* store, const Point3 extents[2], std::int32_t box[6]) {
    if (!store) return 0;
    if (store->kind == kIndexKindWorld) {
        // Quantised over the origin -R and the range 2R: one unit is 2R / 2^32.
        const double unit = 2.0 * kIndexWorldHalfRange / 4294967296.0;
        const double lo[3] = {extents[0].x, extents[0].y, extents[0].z};
        const double hi[3] = {extents[1].x, extents[1].y, extents[1].z};
        for (int i = 0; i < 3; ++i) {
            // Written as a negated test so that NaN coordinates, which fail each comparison, are
            // refused along with reversed or out-of-range ones. On refusal, box may already hold
            // the earlier axes.
            if (!(lo[i] >= -kIndexWorldHalfRange && hi[i] <= kIndexWorldHalfRange && lo[i] <= hi[i]))
                return 0;
            // The low side rounds down and the high side up, so the integer box never becomes
            // smaller than the extents. With half range R, x = R/2 gives 2^30.
            box[i] =
                static_cast<std::int32_t>(std::clamp(std::floor(lo[i] / unit), -2147483648.0, 2147483647.0));
            // The clamp matters at the upper end: R itself divides to 2^31, one more than an int32
            // holds, and becomes 2147483647.
            box[i + 3] =
                static_cast<std::int32_t>(std::clamp(std::ceil(hi[i] / unit), -2147483648.0, 2147483647.0));
        }
        return 1;
    }
    // A screen rectangle of the current viewport.
    Viewport* const v = CurrentViewport;
    if (!v) return 0;
    std::int32_t pixels[4];
    // For a store not of the world kind the box is in pixels, so it depends on the view current at
    // the time of the call. Both z values are 0, which makes the z test pass between such boxes.
    ViewPixelBoxOf(v, extents, pixels);
    box[0] = pixels[0];
    box[1] = pixels[1];
    box[2] = 0;
    box[3] = pixels[2];
    box[4] = pixels[3];
    box[5] = 0;
    return 1;
}

// Entity ids index the store's arrays directly. Removing an unknown or already removed id changes
// nothing, so the live count falls once per entry.
void EntityIndexStoreRemove(EntityIndexStore* s, ObjectId entity) {
    if (!s || entity >= s->boxes.size()) return;
    std::uint8_t& f = s->flags[entity];
    if (!(f & EntityIndexStore::kLive)) return;
    f = static_cast<std::uint8_t>(f & ~EntityIndexStore::kLive);
    --s->live;
    ++s->removals;
    // The id remains in its cells until the next Flush.
    s->changed = true;
}

// Replaces the contents of out with the live entries whose boxes meet the given one; without a
// store, out is left empty.
void EntityIndexBoxFind(EntityIndexStore* s, const std::int32_t box[6], std::vector<ObjectId>* out) {
    out->clear();
    if (!s) return;
    Flush(s);
    ++s->queries;
    // An entity filed under several cells comes up several times. Marking it with this search's
    // number lets it be tested once, with no set to build or clear.
    const std::uint32_t stamp = ++s->stamp;
    const auto take = [&](std::uint32_t id) {
        if (s->stamps[id] == stamp) return;
        s->stamps[id] = stamp;
        if ((s->flags[id] & EntityIndexStore::kLive) && Meets(s->boxes[id], box)) out->push_back(id);
    };
    const std::int32_t x0 = Cell(box[0]), y0 = Cell(box[1]), x1 = Cell(box[3]), y1 = Cell(box[4]);
    const std::int64_t span =
        (static_cast<std::int64_t>(x1) - x0 + 1) * (static_cast<std::int64_t>(y1) - y0 + 1);
    // Visits whichever is fewer, the cells of the box or the occupied ones. A box of 100 by 100
    // cells over 300 occupied cells walks the 300, not 10000 lookups.
    if (span > static_cast<std::int64_t>(s->cells.size())) {
        for (auto& [key, list] : s->cells) {
            // Undoes CellKey; the casts back to int32 restore negative cell numbers.
            const std::int32_t cx = static_cast<std::int32_t>(key >> 32), cy = static_cast<std::int32_t>(key);
            if (cx < x0 || cx > x1 || cy < y0 || cy > y1) continue;
            for (const std::uint32_t id : list) take(id);
        }
    } else {
        for (std::int32_t cx = x0; cx <= x1; ++cx)
            for (std::int32_t cy = y0; cy <= y1; ++cy) {
                const auto cell = s->cells.find(CellKey(cx, cy));
                if (cell != s->cells.end())
                    for (const std::uint32_t id : cell->second) take(id);
            }
    }
    // Large entries are in no cell, so each search has to test them all.
    for (const std::uint32_t id : s->large) take(id);
    // Hash order and the swaps in Unfile would make the order arbitrary; sorting by sequence
    // number makes it repeatable.
    std::sort(out->begin(), out->end(), [s](ObjectId a, ObjectId b) { return s->seq[a] < s->seq[b]; });
}

// Reads the stored box directly, so an update is visible here even before the grid has been
// flushed.
int EntityIndexEntry(const EntityIndexStore* s, ObjectId entity, std::int32_t box[6]) {
    if (!s || entity >= s->boxes.size() || !(s->flags[entity] & EntityIndexStore::kLive)) return 0;
    std::memcpy(box, s->boxes[entity].data(), sizeof(EntityIndexStore::Box));
    return 1;
}

EntityIndexStats EntityIndexStatistics(EntityIndexStore* s) {
    EntityIndexStats st{};
    if (!s) return st;
    // Without this the cell and large-list counts would still describe the grid before the latest
    // updates.
    Flush(s);
    st.entries = s->live;
    st.cells = static_cast<std::int32_t>(s->cells.size());
    st.large = static_cast<std::int32_t>(s->large.size());
    for (const auto& [key, list] : s->cells)
        st.longestCell = std::max(st.longestCell, static_cast<std::int32_t>(list.size()));
    st.updates = s->updates;
    st.removals = s->removals;
    st.queries = s->queries;
    return st;
}

// ---- Access
// --------------------------------------------------------------------------------------------------

void EntityIndexUpdateFrom(EntityAccessRecord* access, ObjectId entity, const Point3 extents[2]) {
    EntityIndexStore* const s = EntityIndexCurrent();
    if (!s) return;
    std::int32_t box[6];
    if (!EntityIndexBoxOf(s, extents, box)) return;
    // The access record is optional; when given, it receives the same quantised box that is
    // stored.
    if (access) std::memcpy(access->data, box, sizeof box);
    EntityIndexStorePut(s, entity, box);
}

void EntityIndexUpdate(EntityAccessRecord* access, ObjectId entity) {
    if (!EntityIndexCurrent()) return;
    Point3 pair[2];
    if (ExtentsOf(entity, pair)) {
        EntityIndexUpdateFrom(access, entity, pair);
    } else {
        // An entity that no longer opens or has no extents loses its entry, so an old box cannot
        // keep answering queries.
        EntityIndexStoreRemove(EntityIndexCurrent(), entity);
    }
}

void EntityIndexRemove(EntityAccessRecord*, ObjectId entity) {
    EntityIndexStore* const s = EntityIndexCurrent();
    if (!s) return;
    EntityIndexStoreRemove(s, entity);
}

void CurrentEntityIndexUpdate() {
    if (!EntityIndexCurrent()) return;
    const ObjectId id = EntityState().CurrentEntityId;
    if (id == kNullObjectId) return;
    EntityIndexUpdate(&EntityState().AccessRecord, id);
}

// Takes the entity from the shared editing state and does nothing when no entity is current.
void CurrentEntityIndexRemove() {
    if (!EntityIndexCurrent()) return;
    const ObjectId id = EntityState().CurrentEntityId;
    if (id == kNullObjectId) return;
    EntityIndexRemove(&EntityState().AccessRecord, id);
}

void EntityIndexRefresh(ObjectId entity) {
    if (!EntityIndexCurrent()) return;
    // A throwaway record takes the box, so refreshing some other entity does not overwrite the
    // current entity's access record.
    EntityAccessRecord local{};
    EntityIndexUpdate(&local, entity);
}

// ---- Queries
// -------------------------------------------------------------------------------------------------

namespace {

// Hands out one entity per call. Once the list is used up it returns 0 and leaves both first and
// entity untouched.
int RegenStep(IndexQuery* query, Viewport* viewports, Viewport** first, ObjectId* entity) {
    const int result = Run(query);
    if (!result) return 0;
    *entity = query->found[query->at++];
    if (query->flags & kIndexQueryChain) *first = ChainViewports(viewports);
    return result;
}

// Stores the region and collects all results at once. Later changes to the index do not alter a
// query already under way. If no index can be built, the result list is empty and the first step
// returns 0.
int QuerySetUp(IndexQuery* query, const std::int32_t region[6]) {
    std::memcpy(query->box, region, sizeof query->box);
    query->at = 0;
    EntityIndexStore* const s = EntityIndexBuild();
    EntityIndexBoxFind(s, query->box, &query->found);
    return s ? 1 : 0;
}

}  // namespace

int IndexRegenQuery(IndexQuery* query, int option, const std::int32_t region[6], Viewport* viewports,
                    Viewport** first, ObjectId* entity) {
    query->flags = static_cast<std::uint16_t>((option ? kIndexQueryOption20 : 0) | kIndexQueryChain |
                                              kIndexQueryThroughIndex);
    QuerySetUp(query, region);
    return RegenStep(query, viewports, first, entity);
}

int IndexRegenQueryNext(IndexQuery* query, Viewport* viewports, Viewport** first, ObjectId* entity) {
    return RegenStep(query, viewports, first, entity);
}

int IndexViewportQuery(IndexQuery* query, int option, int option2, const std::int32_t region[6],
                       Viewport* viewports, Viewport** first, ObjectId* entity) {
    // option2 takes precedence: when it is set, option has no effect.
    std::uint16_t flags = option2 ? kIndexQueryOption80 : static_cast<std::uint16_t>(option ? 0x30 : 0x10);
    query->flags = static_cast<std::uint16_t>(flags | kIndexQueryChain);
    QuerySetUp(query, region);
    return RegenStep(query, viewports, first, entity);
}

namespace {

// Fills the caller's items from the front, one per result. With 5 results and 3 items, successive
// calls return 3, 2 and 0.
int PickStep(IndexQuery* query, PickQueryItem* items, int count, PickQueryItem** first,
             std::vector<ObjectId>* results) {
    results->clear();
    const int result = Run(query);
    if (!result) return 0;
    // One item per result, as many as the caller gave.
    PickQueryItem* head = nullptr;
    PickQueryItem** tail = &head;
    for (int i = 0; i < count && query->at < query->found.size(); ++i) {
        results->push_back(query->found[query->at++]);
        *tail = &items[i];
        // The chain is relinked on each call, because ending it after the last result cuts the
        // links behind it: 2 results in 3 items leave the second item's next null.
        tail = &items[i].next;
    }
    *tail = nullptr;
    if (query->flags & kIndexQueryChain) *first = head;
    return static_cast<int>(results->size());
}

}  // namespace

int IndexPickQuery(IndexQuery* query, int mode, int count, PickQueryItem* items, const std::int32_t box[6],
                   PickQueryItem** first, std::vector<ObjectId>* results) {
    // The items carry 2 when picking in the overall paper view of a layout that is not tiled, and
    // 1 otherwise.
    const std::uint8_t space = (!TiledLayout && CurrentViewport == &OverallPaperView) ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        items[i].next = i + 1 < count ? &items[i + 1] : nullptr;
        items[i].self = &items[i];
        items[i].flags[0] = items[i].flags[1] = items[i].flags[2] = 1;
        items[i].flags[3] = space;
    }
    query->flags = static_cast<std::uint16_t>((mode ? kIndexPickMode : kIndexPickPlain) | kIndexQueryChain);
    QuerySetUp(query, box);
    return PickStep(query, items, count, first, results);
}

// The items must be those prepared by IndexPickQuery, since self and flags are not set again here.
int IndexPickQueryNext(IndexQuery* query, PickQueryItem* items, int count, PickQueryItem** first,
                       std::vector<ObjectId>* results) {
    return PickStep(query, items, count, first, results);
}

// Takes the object out of both lists without freeing the node or the object. If the object is not
// in the result list, the caller's chain is not touched either.
void IndexResultUnlink(IndexResultNode** list, void** chain, void* object) {
    IndexResultNode** at = list;
    while (*at && (*at)->object != object) at = &(*at)->next;
    if (!*at) return;
    *at = (*at)->next;
    // The caller's chain runs through the first pointer field of each object.
    void** link = chain;
    while (*link && *link != object) link = static_cast<void**>(*link);
    // The successor is read from the object's own first field, so the object must still be intact
    // here.
    if (*link == object) *link = *static_cast<void**>(object);
}

// clear alone would keep the result buffer allocated; shrink_to_fit asks for its memory to be
// given back. A step after this returns 0.
void IndexQueryRelease(IndexQuery* query) {
    query->found.clear();
    query->found.shrink_to_fit();
    query->nodes.clear();
    query->primary = query->secondary = nullptr;
    query->at = 0;
}

// ---- The report
// ----------------------------------------------------------------------------------------------

void IndexStatisticsReport() {
    ConsolePrint("%s", Text(kIndexReportTitleItem, "Entity index\n"));
    EntityIndexStore* const s = EntityIndexCurrent();
    if (!s) {
        ConsolePrint("%s", Text(kIndexReportNoIndexItem, "The drawing has no entity index yet.\n"));
        return;
    }
    const EntityIndexStats st = EntityIndexStatistics(s);
    if (s->kind == kIndexKindCounted) {
        // The message text serves as the format string, so a replacement in the message file must
        // keep the same conversions in the same order.
        ConsolePrint(Text(kIndexReportKind7Item, "Entries counted: %d\n"), st.entries);
    } else if (st.entries != 0) {
        ConsolePrint(Text(kIndexReportEntriesItem, "Entries: %d\n"), st.entries);
    }
    // The user can stop the report between its parts; the remaining lines are then not printed.
    if (CheckUserBreak()) return;
    ConsolePrint(Text(kIndexReportCellsItem, "Grid cells in use: %d, the longest holds %d\n"), st.cells,
                 st.longestCell);
    ConsolePrint(Text(kIndexReportLargeItem, "Entries too large for the grid: %d\n"), st.large);
    if (CheckUserBreak()) return;
    ConsolePrint(Text(kIndexReportSpanItem, "Updates: %lld, removals: %lld, queries: %lld\n"),
                 static_cast<long long>(st.updates), static_cast<long long>(st.removals),
                 static_cast<long long>(st.queries));
}

void IndexReportFlagClear() {
    g_reportFlag = 0;
}

int IndexReportCommand() {
    // Building first means the report's no-index message appears here only when no store can be
    // built, as when no database is current.
    EntityIndexBuild();
    IndexStatisticsReport();
    return 0;
}

void EntityIndexInstall() {
    EntityIndexHooks hooks;
    // Whichever entity is passed, its box goes into the shared access record of the editing state;
    // EntityIndexRefresh avoids that.
    hooks.update = [](ObjectId entity) { EntityIndexUpdate(&EntityState().AccessRecord, entity); };
    hooks.remove = [](ObjectId entity) { EntityIndexRemove(&EntityState().AccessRecord, entity); };
    EntityIndexHooksSet(hooks);
}

}  // namespace drafter
