// Object selection and entity pick (object_select.h).
#include "input/object_select.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_container.h"
#include "database/core/handle_node.h"
#include "database/tables/legacy_table.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/layer_colours.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/pick_info.h"
#include "editing/undo_log.h"
#include "editing/viewport_sets.h"
#include "entities/entity_group.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "geometry/transform34.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

// Bit set consulted by SelectObjectsCore: while kSelectionGroupBit is on, a hit brings in the
// other members of its groups. The option letter 'g' clears the bit for one selection, and the old
// word is put back when that selection ends.
std::int16_t SelectionSettingWord = kSelectionGroupBit;
std::int16_t AutoSelectSetting = 0;
// Zero lets an interactive point pick replace or toggle the set; a nonzero value makes such picks
// add or remove instead. SelectionStepState holds the rule.
std::int16_t AutoWindowWord = 0;
// Nonzero only while ReadCorners waits for its corners: 2 for a crossing window, 1 for a box, 0
// for a plain window.
std::int16_t WindowStyleWord = 0;
// Read when a query of kind kPickKindProgramEntity builds its list, so it must be set before the
// first ResolvePick call on that query. A null id gives an empty list.
ObjectId ProgramPickEntity = kNullObjectId;
// Source of the kPickKindProgramSet kind. BuildList copies the member ids out and does not free
// the set, which stays with whoever set the pointer.
SelectionSet* ProgramPickSet = nullptr;

namespace {

// ---- Texts ------------------------------------------------------------------------------------------------

// Items of group 163.
constexpr int kMsgAddPrompt = 2;
constexpr int kMsgRemovePrompt = 3;
constexpr int kMsgNoPrevious = 5;
constexpr int kMsgNothingToUndo = 6;
constexpr int kMsgFound = 7;
constexpr int kMsgProcessed = 8;
constexpr int kMsgDuplicates = 9;
constexpr int kMsgRemoved = 10;
constexpr int kMsgPointPrompt = 12;
constexpr int kMsgEntityPrompt = 13;
constexpr int kMsgPickKeywords = 14;
constexpr int kMsgOptionKeywords = 15;
constexpr int kMsgGroupMembers = 36;
constexpr int kMsgGroupMember = 37;
constexpr int kMsgNonePrefilled = 38;
constexpr int kMsgAutoPrompt = 39;
constexpr int kMsgListLine = 40;
constexpr int kMsgSelected = 41;
constexpr int kMsgSelectTooDeep = 43;
// Items of group 164.
constexpr int kMsgRefused = 13;
constexpr int kMsgRefusedOne = 14;
constexpr int kMsgRefusedMany = 15;

const char* Text163(int item, const char* fallback) {
    return MsgTextOr(kSelectMessageGroup, item, fallback);
}
const char* Text164(int item, const char* fallback) {
    return MsgTextOr(kFilterMessageGroup, item, fallback);
}

// The order is a contract: PickEntityCore switches on the position in this list, so a text from
// the message file must keep the same ten words' order, or "Fence" would run another case. Fence
// is the seventh word and case 7 reads a fence.
const char* PickKeywords() {
    return Text163(kMsgPickKeywords, "Window View Crossing BOX ALL WPolygon Fence CPolygon Group Last");
}
// These follow the pick keywords in the combined list, and SelectObjectsCore switches on the
// position here. Previous is the fourth word, so it comes back from input as 10 + 4 = 14 and is
// stored as keyword 4.
const char* OptionKeywords() {
    return Text163(kMsgOptionKeywords, "Add Remove Multiple Previous Undo AUto SIngle");
}
// Must equal the number of words in PickKeywords: results above it are taken as the caller's
// keywords, numbered from 1.
constexpr int kPickKeywordCount = 10;

// Prints when prompts are echoed.
void Say(const char* text) {
    if (text && InputShouldEchoPrompts()) PromptOutput(text);
}
void SayInt(const char* format, int value) {
    char text[160];
    FormatToBufferN(text, sizeof text, format, value);
    Say(text);
}

// ---- Module state -----------------------------------------------------------------------------------------

SelectionStack g_stack;
// Used in the kSelectReplayChain mode, where PickEntityCore hands the text out once and answers
// every later read as empty, which ends the selection loop.
std::string g_replayText;  // the answer of a replayed selection
bool g_replayTaken = false;
// Explains a return of 0 from PickEntityCore: cancelled, empty, or a keyword number. It is cleared
// at the start of each pick, so a caller has to read it before picking again.
PickAnswer g_answer{};
SelectionOptionParser g_optionParser = nullptr;
GroupSelectionOptionFn g_groupOption = nullptr;
GroupMembersCollectFn g_groupMembersCollect = nullptr;
FilterSelectionStep g_filterStep = nullptr;

// ---- The filter table -------------------------------------------------------------------------------------

using FilterCheck = int (*)(PickInfo* pick, ObjectId entity, ObjectId outer);
// One acceptance rule. The index in g_filters is also the bit number in a filter mask, so entries
// cannot be reordered without changing the masks. The check returns nonzero to accept, and count
// gathers the refusals of the current step.
struct FilterEntry {
    int count;
    FilterCheck check;
    int item;  // the text's item of group 164
    const char* fallback;
};

// Inside a filter pass (LoadMemoScope) the current entity record still holds the entity loaded last: the
// checks of one entity ask for it several times, and loading it again would decode the same record. Only
// LoadType loads while a scope is open, so the record cannot change under it; the memo is forgotten when the
// outermost scope closes.
struct LoadMemo {
    int depth = 0;
    ObjectId entity = kNullObjectId;
    EntityTypeCode type = 0;
};
LoadMemo g_loadMemo;

class LoadMemoScope {
public:
    LoadMemoScope() { ++g_loadMemo.depth; }
    ~LoadMemoScope() {
        if (--g_loadMemo.depth == 0) g_loadMemo.entity = kNullObjectId;
    }
    LoadMemoScope(const LoadMemoScope&) = delete;
    LoadMemoScope& operator=(const LoadMemoScope&) = delete;
};

// The current entity loaded → its type code, or 0 when it does not load.
EntityTypeCode LoadType(ObjectId entity) {
    // The memo is trusted only inside a scope. Outside one, other code may have loaded a different
    // entity into the shared record, so each call loads again.
    LoadMemo& memo = g_loadMemo;
    if (memo.depth > 0 && entity != kNullObjectId && entity == memo.entity) return memo.type;
    // Forgotten before the load is tried, so that a failed load cannot leave the memo naming an
    // entity whose record has been overwritten.
    memo.entity = kNullObjectId;
    if (entity == kNullObjectId || EntityLoadById(entity) != 0) return 0;
    if (memo.depth > 0) {
        memo.entity = entity;
        memo.type = EntityRecord().TypeCode;
    }
    return EntityRecord().TypeCode;
}

int CheckPlane(PickInfo*, ObjectId entity, ObjectId) {
    return LoadType(entity) != 0 && EntityPlaneMatches();
}
int CheckCurve(PickInfo*, ObjectId entity, ObjectId) {
    switch (LoadType(entity)) {
        case kTypeCodeLine:
        case kTypeCodeOldLine:
        case kTypeCodeArc:
        case kTypeCodeCircle:
        case kTypeCodePolyline: return 1;
        default: return 0;
    }
}
int CheckPolyline(PickInfo*, ObjectId entity, ObjectId) {
    return LoadType(entity) == kTypeCodePolyline;
}
int CheckBlockReference(PickInfo*, ObjectId entity, ObjectId) {
    return LoadType(entity) == kTypeCodeBlockRef;
}
int CheckText(PickInfo*, ObjectId entity, ObjectId) {
    return LoadType(entity) == kTypeCodeText;
}
// The overall paper-space viewport (a viewport entity of status 1) is refused.
int CheckPaperViewport(PickInfo*, ObjectId entity, ObjectId) {
    // An entity that fails to load has type 0 and is accepted here, so callers that need a loaded
    // record must test LoadType as well, as FilterListCommand does.
    if (LoadType(entity) != kTypeCodeViewport) return 1;
    return EntityRecord().ViewportIndex == 1 ? 0 : 1;
}
int CheckDimension(PickInfo*, ObjectId entity, ObjectId) {
    return LoadType(entity) == kTypeCodeDimension;
}

// The layer's legacy flags (0 when it has none); fetched once per selection step.
std::vector<int> g_layerFlags;
// Looks a layer up through a cache in which -1 means not fetched yet. Asking for layer 5 with an
// empty cache makes six entries of -1 and fetches only the sixth. PickRejectionsReset empties the
// cache, so a layer that is locked or frozen between two steps is seen by the next one.
int LayerFlags(int layer) {
    if (layer < 0) return 0;
    if (static_cast<std::size_t>(layer) >= g_layerFlags.size()) g_layerFlags.resize(layer + 1, -1);
    int& flags = g_layerFlags[layer];
    if (flags < 0) {
        // Set before the fetch, so a layer that cannot be read is remembered as having no flags
        // and is not looked up again during the step.
        flags = 0;
        const LegacyTableHandle* handle = LegacyTableHandleOf(kLegacyTableLayer);
        if (handle && ObjectIdToNode(handle->tableId)) {
            auto* entry = new LegacyTableEntry{};
            if (LegacyTableFetchAltInTables(handle, layer, entry) == 0) flags = entry->flags;
            delete entry;
        }
    }
    return flags;
}
constexpr int kLayerFrozen = 0x1;
constexpr int kLayerLocked = 0x4;

int CheckUnlocked(PickInfo*, ObjectId entity, ObjectId outer) {
    // For a nested entity the layer of the outermost one decides; a null outer id means that the
    // entity stands by itself.
    const ObjectId top = outer != kNullObjectId ? outer : entity;
    if (LoadType(top) == 0) return 0;
    return (LayerFlags(EntityRecord().LayerIndex) & kLayerLocked) ? 0 : 1;
}
// The entity's owner chain reaches the current space.
int CheckCurrentSpace(PickInfo*, ObjectId entity, ObjectId outer) {
    const ObjectId top = outer != kNullObjectId ? outer : entity;
    if (LoadType(top) == 0) return 0;
    // Compared directly with the record's PaperSpace field, so the space has to be expressed as
    // exactly 0 or 1.
    const int paper = OverallPaperViewCurrent() ? 1 : 0;
    return EntityRecord().PaperSpace == paper ? 1 : 0;
}

// The entries beyond those listed are zero-initialised: their check is null, and both the
// acceptance test and the report pass over them.
FilterEntry g_filters[kFilterTableMax] = {
    {0, &CheckPlane, 1, "not parallel to the current plane"},
    {0, &CheckCurve, 2, "not a line, arc, circle or polyline"},
    {0, &CheckPolyline, 3, "not a polyline"},
    {0, &CheckBlockReference, 4, "not a block reference"},
    {0, &CheckText, 5, "not text"},
    {0, &CheckPaperViewport, 6, "the paper-space viewport"},
    {0, &CheckDimension, 7, "not a dimension"},
    {0, &CheckUnlocked, 8, "on a locked layer"},
    {0, &CheckCurrentSpace, 9, "not in the current space"},
};

// ---- The prepared pick query ------------------------------------------------------------------------------

struct Query {
    // Set only once a kind and its regions are complete. ResolvePick finds nothing while it is
    // false, which is how a cancelled or repeated pick yields no entities.
    bool prepared = false;
    int kind = 0;
    bool pointOnly = false;
    bool nested = false;
    std::vector<Point3> points;       // the picks (user coordinates), one region each
    // For point picks regions[i] is the pick box round points[i]. Windows and polygons use one
    // region and leave points out of the search.
    std::vector<PickRegion> regions;
    std::size_t region = 0;           // the region being walked
    EntityIndexBoxQuery box;
    // True while an index walk is under way. It lets a walk stop at a hit and resume in the next
    // call, and tells QueryBoxClose whether there is anything to release.
    bool boxOpen = false;
    bool pointHandedOut = false;
    // Used by the kinds that have no region: all, last, group, and the program's entity or set. It
    // is filled on the first resolve call, not when the pick is made.
    std::vector<ObjectId> list;       // the walked kinds: their entities
    std::size_t listAt = 0;
    bool listBuilt = false;
    std::vector<PickRecord> sorted;   // window polygons
    std::size_t sortedAt = 0;
    bool sortedBuilt = false;
};
Query g_query;
// While a selection step walks its query (StepHits), the path the resolve walk fills for each candidate;
// null otherwise.
NamePath* g_stepPath = nullptr;

// Can be called at any time, as the flag makes a second call do nothing. The release must come
// before a new walk starts in the same box object.
void QueryBoxClose() {
    if (g_query.boxOpen) EntityIndexBoxQueryRelease(&g_query.box);
    g_query.boxOpen = false;
}

// A user point → virtual pixels of the current viewport.
void PointPixel(const Point3& p, std::int32_t* x, std::int32_t* y) {
    Point3 eye;
    PointToEye(&p, &eye);
    int px = 0, py = 0;
    EyeToPixel(eye.x, eye.y, &px, &py);
    *x = px;
    *y = py;
}

// The half size of the pick box in virtual pixels.
std::int32_t PickBoxHalf() {
    // A driver factor of zero or less counts as 1, since otherwise the pick box would shrink to
    // nothing. The result is rounded up, so a half size of 7.2 becomes 8.
    const double factor = DisplayDriver().pixelFactor > 0 ? DisplayDriver().pixelFactor : 1.0;
    return static_cast<std::int32_t>(std::ceil(kPickBoxPixels * factor * InputVirtualPerScreenPixel()));
}

PickRegion PointRegion(const Point3& p) {
    std::int32_t x = 0, y = 0;
    PointPixel(p, &x, &y);
    // Held in 64 bits so that x - h and x + h cannot overflow before they are clamped. With x at
    // INT32_MIN and h at 8, the left edge stays at INT32_MIN.
    const std::int64_t h = PickBoxHalf();
    // A point far outside the view maps to the edge of the pixel range: the box stays inside it.
    const auto edge = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return PickRegionBox(kPickRegionCrossing, edge(x - h), edge(y - h), edge(x + h), edge(y + h));
}

bool IsPointKind(int kind) {
    return kind == kPickKindPoint || kind == kPickKindToggle || kind == kPickKindReplace ||
           kind == kPickKindReplayed || kind == kPickKindReplayToggle;
}

// The entities of the current space in drawing order.
std::vector<ObjectId> SpaceEntities() {
    // Stays empty when the space object cannot be loaded or has no attached entity list, so
    // callers treat that the same as an empty drawing.
    std::vector<ObjectId> out;
    const ObjectId spaceId = OverallPaperViewCurrent() ? PaperSpaceId() : ModelSpaceId();
    HandleNode* node = ObjectIdToNode(spaceId);
    ApiObject* space = nullptr;
    if (!node || ObjectLoad(node, &space) != kStatusOk || !space || !ObjectImpl(space)) return out;
    EntityContainer* list = ObjectImpl(space)->EntityList();
    if (!list || !list->Attached()) return out;
    EntityReader reader;
    EntityReaderInit(&reader);
    EntityReaderStart(&reader, list);
    for (;;) {
        ObjectId id = kNullObjectId;
        if (EntityReaderStepChecked(&reader, list, 0, 1, &id) != kStatusOk || id == kNullObjectId) break;
        out.push_back(id);
    }
    return out;
}

// The entities of a walked kind.
void BuildList() {
    Query& q = g_query;
    // Marked first, so that an empty result counts as built and the group hook is not asked again
    // on the next resolve call.
    q.listBuilt = true;
    q.list.clear();
    q.listAt = 0;
    switch (q.kind) {
        case kPickKindAll:
            for (ObjectId id : SpaceEntities()) {
                if (LoadType(id) == 0) continue;
                // LoadType has just loaded this entity, so EntityRecord refers to it. The layer
                // test has to follow the load directly, before another entity is loaded.
                if (SelectionStateWord(EntityRecord().LayerIndex) == kStateWordFrozen) continue;
                q.list.push_back(id);
            }
            break;
        case kPickKindLast: {
            // Walked from the back, because the list is in drawing order. Entities that do not
            // load or lie on a frozen layer are passed over, so the result is the last usable
            // entity and not simply the last one in the list.
            const std::vector<ObjectId> all = SpaceEntities();
            for (auto it = all.rbegin(); it != all.rend(); ++it) {
                if (LoadType(*it) == 0 || SelectionStateWord(EntityRecord().LayerIndex) == kStateWordFrozen)
                    continue;
                q.list.push_back(*it);
                break;
            }
            break;
        }
        case kPickKindGroup:
        case kPickKindProgramSet: {
            SelectionSet fromGroup{};
            SelectionSet* set = q.kind == kPickKindProgramSet ? ProgramPickSet : nullptr;
            if (q.kind == kPickKindGroup && g_groupOption) {
                SelSetCreate(&fromGroup);
                // When the hook returns false, set stays null and the list empty, but the
                // temporary set was created and is still freed below.
                if (g_groupOption(&fromGroup)) set = &fromGroup;
            }
            SelectionMember m;
            if (set)
                for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;) q.list.push_back(m.entity);
            // Only the temporary set is released. It was never created when the kind is the
            // program's set or no group hook is installed, hence the test.
            if (!SelSetIsClosed(&fromGroup)) SelSetFree(&fromGroup);
            break;
        }
        case kPickKindProgramEntity:
            if (ProgramPickEntity != kNullObjectId) q.list.push_back(ProgramPickEntity);
            break;
        default: break;
    }
}

// Fills the record for an entity found with the path its candidate test gave.
void Fill(PickRecord* record, int kind, ObjectId candidate, const NamePath* path, int flags, const Point3* point) {
    // outer keeps the top-level candidate, while entity may be moved to the innermost one below.
    // Filters and duplicate checks on outer therefore see the whole insert even when a nested part
    // was picked.
    record->kind = kind;
    record->outer = candidate;
    record->entity = candidate;
    // Nesting is the default. kResolveNoNesting turns it off, and kResolveGroupNested turns it on
    // again even when both are given. A path shorter than two names has no inner entity, so entity
    // then stays equal to outer.
    const bool descend = (flags & kResolveGroupNested) || !(flags & kResolveNoNesting);
    if (descend && path && NamePathLength(path) >= 2) {
        const ObjectId inner = NamePathEntityAt(path, -1);
        if (inner != kNullObjectId && inner != kNamePathNoEntity) record->entity = inner;
    }
    record->viewports = ViewportSetCurrentOnly();
    record->point = (flags & kResolveFillPoint) && point ? *point : PointUnset();
    record->path = nullptr;
    // The pick information made here passes to the record's receiver, who must hand it to
    // PickInfoRelease. Without the flag the path is null and nothing is allocated.
    if (flags & kResolveBuildPath) {
        PickData data{point ? *point : PointUnset()};
        PickInfo* pick = PickInfoSetData(PickInfoCreate(kPickAtPoint), &data);
        record->path = path && NamePathLength(path) >= 2 ? PickInfoNested(pick, path) : pick;
    }
}

// The next candidate of the current region that passes the test, or null.
ObjectId NextInRegion(NamePath* path) {
    // Works as a resumable walk over all regions. A hit returns with the index query still open,
    // so the next call continues after that entity; an exhausted region closes its query and moves
    // on to the next region.
    Query& q = g_query;
    while (q.region < q.regions.size()) {
        const PickRegion& region = q.regions[q.region];
        ObjectId id;
        if (!q.boxOpen) {
            id = EntityIndexBoxQueryFirst(&q.box, region.box);
            q.boxOpen = true;
        } else {
            id = EntityIndexBoxQueryNext(&q.box);
        }
        for (; id != kNullObjectId; id = EntityIndexBoxQueryNext(&q.box)) {
            // Emptied for each candidate, so that the path returned belongs to the accepted entity
            // and holds no names from one that failed the test.
            NamePathReset(path);
            if (PickCandidateTest(&region, id, path)) return id;
        }
        QueryBoxClose();
        ++q.region;
    }
    return kNullObjectId;
}

// The key of a window-polygon result: the squared distance of its first vector end from the polygon's
// first vertex, so that results come in the order the polygon was drawn round them.
double PolygonKey(ObjectId entity) {
    const PickRegion& r = g_query.regions.empty() ? PickRegion{} : g_query.regions[0];
    std::int32_t x = 0, y = 0;
    // An entity without a first pixel gets key 0, the smallest key possible. For one at (103, 104)
    // and a first vertex at (100, 100), the key is 9 + 16 = 25; the root is left out because it
    // would not change the order.
    if (!PickEntityFirstPixel(entity, &x, &y)) return 0.0;
    const double dx = static_cast<double>(x) - (r.vertices.empty() ? 0 : r.vertices[0].x);
    const double dy = static_cast<double>(y) - (r.vertices.empty() ? 0 : r.vertices[0].y);
    return dx * dx + dy * dy;
}

// Gives one result per call and returns its kind, or 0 when the query is used up. Callers loop
// until 0. The position is kept in g_query, so nothing may start another query between the calls
// unless it saves and restores this one.
int ResolveUnsorted(PickRecord* record, int flags, std::uint32_t mask, int) {
    Query& q = g_query;
    if (!q.prepared) return 0;
    const std::uint32_t checks = mask | kFilterPrint;
    if (q.pointOnly) {
        // A point-only query does no search: it hands out the first point with null entities. It
        // does so once, unless kResolveKeepQuery is given, which leaves it available to every
        // later call.
        if (q.pointHandedOut || q.points.empty()) return 0;
        if (!(flags & kResolveKeepQuery)) q.pointHandedOut = true;
        *record = PickRecord{q.kind, kNullObjectId, kNullObjectId, nullptr, q.points[0], nullptr, 0};
        return q.kind;
    }
    switch (q.kind) {
        case kPickKindAll:
        case kPickKindLast:
        case kPickKindGroup:
        case kPickKindProgramSet:
        case kPickKindProgramEntity: {
            if (!q.listBuilt) BuildList();
            while (q.listAt < q.list.size()) {
                const ObjectId id = q.list[q.listAt++];
                // A refused entity is skipped and the walk goes on, so a return of 0 means that no
                // entity is left and not that one was refused.
                if (!PickAcceptanceCheck(checks, nullptr, id, id)) continue;
                Fill(record, q.kind, id, nullptr, flags, nullptr);
                return q.kind == kPickKindReplayToggle ? kPickKindToggle : q.kind;
            }
            return 0;
        }
        default: break;
    }
    const bool point = IsPointKind(q.kind);
    // A step's walk lends its path (StepHits): it is only emptied here, not made and freed for each result.
    NamePath own{};
    // Bound either to the path lent by StepHits or to the local one. Only the local path is freed
    // below, as the lent one is used again for the next result and freed by StepHits.
    NamePath& path = g_stepPath ? *g_stepPath : own;
    NamePathReset(&path);
    int result = 0;
    while (q.region < q.regions.size()) {
        const std::size_t at = q.region;
        const ObjectId id = NextInRegion(&path);
        if (id == kNullObjectId) break;
        if (!PickAcceptanceCheck(checks, nullptr, id, id)) continue;
        const Point3* p = point && at < q.points.size() ? &q.points[at] : nullptr;
        Fill(record, q.kind, id, &path, flags, p);
        // A point pick finds one entity: the next call goes on with the next point (unless kept).
        if (point && !(flags & kResolveKeepQuery)) {
            QueryBoxClose();
            ++q.region;
        }
        result = q.kind == kPickKindReplayToggle ? kPickKindToggle : q.kind;
        break;
    }
    if (&path == &own) NamePathFree(&own);
    return result;
}

// ---- Selection steps --------------------------------------------------------------------------------------

// The members of the groups that contain the entity, into out (each group once per step).
void GroupMembers(ObjectId entity, std::unordered_set<ObjectId>* groupsSeen, std::vector<ObjectId>* out) {
    ByteBuffer* ids = nullptr;
    if (ObjectGroupsCollect(entity, &ids) != kStatusOk || !ids) {
        MemFree(ids);
        return;
    }
    ByteBufferRewind(ids);
    ObjectId groupId = kNullObjectId;
    while (ByteBufferRead(ids, &groupId, sizeof groupId) == 0) {
        // An entity can belong to several groups, and several hits can share one. With hits A and
        // B both in group G, G is opened for A and skipped for B.
        if (!groupsSeen->insert(groupId).second) continue;
        ApiObject* object = nullptr;
        if (ObjectOpenTyped(&object, groupId, kOpenForRead, 0, GroupObjectImplClassDesc()) != kStatusOk) continue;
        if (EntityGroupImpl* g = EntityGroupImplOf(object)) {
            ByteBuffer* list = g->State()->members;
            for (std::uint32_t i = 0; i < EntityGroupItemCount(list); ++i) {
                const std::uint8_t* item = EntityGroupItemAt(list, i);
                // Erased items keep their place in the list with a flag, so they are stepped over
                // rather than ending the walk.
                if (EntityGroupItemFlags(item) & kGroupItemErased) continue;
                ObjectId member = kNullObjectId;
                if (g->ItemId(item, &member) == kStatusOk && member != kNullObjectId) out->push_back(member);
            }
        }
        (void)ObjectClose(object);
    }
    MemFree(ids);
}

// The step list mixes real members with markers, which are members whose entity field holds a
// small kSelStep value instead of an id. The list is thus a flat log that can be cut back one step
// at a time.
SelectionMember Marker(ObjectId value) {
    return SelSetMemberMake(nullptr, value, nullptr);
}

bool InSet(SelectionSet* set, ObjectId id) {
    return SelSetFind(set, SelSetMemberMake(nullptr, id, nullptr)) >= 0;
}

// The access record's flag 8 keeps an entity out of a selection.
constexpr std::uint8_t kAccessNoSelect = 0x8;
bool AccessRefuses(ObjectId id) {
    // An entity that does not load is refused, because its access flags could not be read from the
    // current entity state.
    if (LoadType(id) == 0) return true;
    return (EntityState().AccessRecord.flags & kAccessNoSelect) != 0;
}

// The entities a step has met: an open-addressed table of ids (0 marks a free bucket and is kept aside),
// sized for the step's hits, so that a window of many entities makes no allocation per entity.
class IdSet {
public:
    explicit IdSet(std::size_t expected) {
        // The size doubles from 16 until the expected ids fill at most three quarters of it. For
        // 100 ids, 128 * 3 = 384 is below 400, so the table gets 256 buckets. Starting at 16 and
        // doubling keeps it a power of two, which Bucket needs for its mask.
        std::size_t size = 16;
        while (size * 3 < expected * 4) size *= 2;
        buckets_.assign(size, kNullObjectId);
    }
    // → true when the id was not in the set yet.
    bool Insert(ObjectId id) {
        if (id == kNullObjectId) return !std::exchange(zero_, true);
        // Keeps at least a quarter of the buckets free, so the probe in Bucket is sure to meet an
        // empty one and end. With 16 buckets the twelfth id still fits (48 against 48) and the
        // thirteenth makes the table grow.
        if ((used_ + 1) * 4 > buckets_.size() * 3) Grow();
        ObjectId* b = Bucket(id);
        if (*b == id) return false;
        *b = id;
        ++used_;
        return true;
    }
    bool Contains(ObjectId id) { return id == kNullObjectId ? zero_ : *Bucket(id) == id; }

private:
    // The id's bucket, or the free bucket where it would go.
    ObjectId* Bucket(ObjectId id) {
        // Works as a modulo because the size is a power of two. The multiplication spreads
        // neighbouring ids, and a collision moves on to the next bucket, wrapping at the end.
        const std::size_t mask = buckets_.size() - 1;
        for (std::size_t i = (id * 0x9E3779B1u) & mask;; i = (i + 1) & mask)
            if (buckets_[i] == id || buckets_[i] == kNullObjectId) return &buckets_[i];
    }
    void Grow() {
        // After the swap old holds the previous ids and buckets_ the larger empty table, so Bucket
        // below already places each id by the new mask. used_ does not change, as the same ids are
        // put back.
        std::vector<ObjectId> old(buckets_.size() * 2, kNullObjectId);
        old.swap(buckets_);
        for (ObjectId id : old)
            if (id != kNullObjectId) *Bucket(id) = id;
    }
    std::vector<ObjectId> buckets_;
    std::size_t used_ = 0;
    bool zero_ = false;
};

// found counts hits with repeats, processed the distinct entities including group members, and
// duplicates those already in the set. Hits A, A, B with B in the set give found 3, processed 2
// and duplicates 1.
struct StepCounts {
    int found = 0;
    int processed = 0;
    int duplicates = 0;
    int removed = 0;
    int groupMembers = 0;
    int added = 0;
};

// Processes one step's hits in a state (steps 4 and 6 of the selection).
StepCounts ProcessStep(int level, int state, const std::vector<ObjectId>& hits, std::uint32_t mask,
                       bool groups) {
    // Works in four stages: make the hits distinct and widen them by groups, split off those
    // already in the set, choose removals and additions by state, then change the set and log each
    // change in steps. The log is what SelSetUndoStep later receives, so every change to the set
    // here must be recorded in it.
    SelectionStack& s = g_stack;
    SelectionSet* set = &s.sets[level];
    SelectionSet* steps = &s.steps[level];
    const int highlight = s.highlight[level];
    StepCounts c;
    c.found = static_cast<int>(hits.size());
    std::vector<ObjectId> all;
    // Lives through the whole step: it removes repeats among the hits, then among the group
    // members, and finally tells the replace state which old members were hit again.
    IdSet seen(hits.size());
    all.reserve(hits.size());
    for (ObjectId id : hits)
        if (seen.Insert(id)) all.push_back(id);
    if (groups) {
        std::unordered_set<ObjectId> groupsSeen;
        std::vector<ObjectId> members;
        // With the hook installed the group code chooses the members; without it GroupMembers
        // takes all that are not erased. Both ways end in the same list, so the removal of repeats
        // below serves either.
        if (g_groupMembersCollect) {
            // The group command's collection: eligible members of selectable groups only.
            SelectionSet* found = SelSetNew();
            if (found) {
                for (ObjectId id : hits) IgnoreResult(g_groupMembersCollect(id, found, 0, 0));
                std::int32_t cursor = -1;
                SelectionMember member;
                while (SelSetNext(found, &cursor, &member) == 0) members.push_back(member.entity);
                SelSetDelete(found);
            }
        } else {
            for (ObjectId id : hits) GroupMembers(id, &groupsSeen, &members);
        }
        for (ObjectId id : members)
            if (seen.Insert(id)) {
                all.push_back(id);
                ++c.groupMembers;
            }
    }
    c.processed = static_cast<int>(all.size());
    std::vector<ObjectId> fresh;
    fresh.reserve(all.size());
    for (ObjectId id : all) {
        if (InSet(set, id))
            ++c.duplicates;
        else
            fresh.push_back(id);
    }
    std::vector<ObjectId> removals;
    bool add = false;
    switch (state) {
        case kStepAdd: add = true; break;
        case kStepRemove:
            for (ObjectId id : all)
                if (InSet(set, id)) removals.push_back(id);
            break;
        // Members that were not hit go, members that were hit again stay, and new ones come in: a
        // set of A, B and hits B, C give B, C. With no hits at all the set is emptied.
        case kStepReplace: {
            SelectionMember m;
            for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;)
                if (!seen.Contains(m.entity)) removals.push_back(m.entity);
            add = true;
            break;
        }
        case kStepToggle:
            // Toggling treats the hits as a whole: it removes them only if all are already in the
            // set. With A in the set, hitting A removes it, while hitting A and B together adds B
            // and leaves A selected.
            if (fresh.empty()) {
                for (ObjectId id : all)
                    if (InSet(set, id)) removals.push_back(id);
            } else {
                add = true;
            }
            break;
        default: break;
    }
    // Written even when the step changes nothing, so each processed step has one begin and one end
    // marker. The log reads: begin, an optional removed block, an optional added block, end.
    SelSetAppend(steps, Marker(kSelStepBegin));
    if (!removals.empty()) {
        SelSetAppend(steps, Marker(kSelStepRemovedBegin));
        for (ObjectId id : removals) {
            // The stored member is read before its removal and logged as it was, with whatever it
            // carries besides the id. The slot is looked up for each id because the set changes
            // during the loop.
            const std::int32_t slot = SelSetFind(set, SelSetMemberMake(nullptr, id, nullptr));
            SelectionMember m;
            if (slot < 0 || SelSetReadEntry(set, slot, &m) != 0) continue;
            SelSetAppend(steps, m);
            SelSetRemoveAt(set, slot, highlight);
            ++c.removed;
        }
        SelSetAppend(steps, Marker(kSelStepRemovedEnd));
    }
    if (add && !fresh.empty()) {
        const std::int32_t adding = static_cast<std::int32_t>(fresh.size());
        SelSetReserve(set, adding);
        SelSetReserve(steps, adding);
        SelSetAppend(steps, Marker(kSelStepAddedBegin));
        for (ObjectId id : fresh) {
            // Access is tested first, then the filters, which count a refusal for Report instead
            // of printing one line for each entity. A window over a hundred locked objects thus
            // yields a single phrase.
            const bool accepted = [&] {
                LoadMemoScope loaded;  // the entity is loaded once for the access flag and every filter
                return !AccessRefuses(id) && PickAcceptanceCheck(mask | kFilterCount, nullptr, id, id);
            }();
            if (!accepted) continue;
            // A member carries viewports only if this level highlights. SelectObjectsCore relies
            // on that when it copies members to the previous set.
            ViewportSetNode* const viewports = highlight ? ViewportSetCurrentOnly() : nullptr;
            const std::int32_t slot = SelSetAdd(set, id, viewports, nullptr, highlight);
            // The step records the member as the set holds it: the member SelSetAdd made.
            if (slot >= 0) SelSetAppend(steps, SelSetMemberMake(viewports, id, nullptr));
            ++c.added;
        }
        SelSetAppend(steps, Marker(kSelStepAddedEnd));
    }
    SelSetAppend(steps, Marker(kSelStepEnd));
    return c;
}

void Report(const StepCounts& c) {
    if (g_stack.replay || !InputShouldEchoPrompts()) return;
    SayInt(Text163(kMsgFound, "%d found"), c.found);
    // The parts make up one line, each shown only when it says something: two different hits, one
    // of them already selected, read "2 found, 1 duplicate" and then any refusals. The newline
    // comes last for that reason.
    if (c.processed != c.found) SayInt(Text163(kMsgProcessed, " (%d in all)"), c.processed);
    if (c.duplicates) SayInt(Text163(kMsgDuplicates, ", %d duplicate"), c.duplicates);
    if (c.removed) SayInt(Text163(kMsgRemoved, ", %d removed"), c.removed);
    if (c.groupMembers == 1) Say(Text163(kMsgGroupMember, ", 1 group member"));
    if (c.groupMembers > 1) SayInt(Text163(kMsgGroupMembers, ", %d group members"), c.groupMembers);
    PickRejectionsReport();
    Say("\n");
}

// The entities a step's kind finds (the resolve walk over the prepared query).
std::vector<ObjectId> StepHits(int search) {
    // Runs a prepared query to its end and releases it, so the query cannot be resolved a second
    // time afterwards. An unprepared query gives an empty list.
    std::vector<ObjectId> hits;
    PickRecord record{};
    NamePath path{};
    NamePath* const saved = g_stepPath;
    // Lends one path to every resolve call in the loop. The former pointer is put back afterwards,
    // and it must be, since the path is a local that is freed here.
    g_stepPath = &path;
    // The mask is 0 because no filter is meant to run yet: ProcessStep applies the caller's mask
    // once the hits are distinct and can count the refusals there.
    while (ResolvePick(&record, search, 0, 0) != 0) {
        hits.push_back(record.entity);
        PickInfoRelease(record.path);
    }
    g_stepPath = saved;
    NamePathFree(&path);
    PickQueryRelease();
    return hits;
}

// Leaves out the markers, whose values reach up to kSelStepRemovedEnd, so that only real ids are
// returned.
std::vector<ObjectId> SetEntities(SelectionSet* set) {
    std::vector<ObjectId> out;
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;)
        if (m.entity > kSelStepRemovedEnd) out.push_back(m.entity);
    return out;
}

// The keyword list of a selection pass: the option keywords and the caller's.
std::string OptionList(const char* extra) {
    // The caller's words come after the seven option keywords, so the first of them is reported as
    // keyword 8 and reaches the default case of SelectObjectsCore.
    std::string list = OptionKeywords();
    if (extra && *extra) list += std::string(" ") + extra;
    return list;
}

// Accepts the marker only as a whole word between spaces or the ends of the text. A match inside a
// longer keyword is passed over and the search goes on behind it.
bool HasMarker(const char* extra) {
    if (!extra) return false;
    const std::size_t n = std::strlen(kAutoWindowMarker);
    for (const char* p = extra; (p = std::strstr(p, kAutoWindowMarker)) != nullptr; p += n) {
        const bool startOk = p == extra || p[-1] == ' ';
        const bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

// Whether the pick box at a point finds no entity of the current space (the query is left with its options
// and points, no region).
bool PickFindsNothing(const Point3& p) {
    // StepHits releases the query and so resets it. What PickEntityCore has already put in it is
    // copied first and restored afterwards; the trial region is gone by then, leaving room for the
    // corners of the box.
    Query& q = g_query;
    const bool nested = q.nested, pointOnly = q.pointOnly;
    const std::vector<Point3> points = q.points;
    q.regions.push_back(PointRegion(p));
    q.kind = kPickKindReplace;
    q.prepared = true;
    const bool nothing = StepHits(kSearchPlain).empty();
    q.nested = nested;
    q.pointOnly = pointOnly;
    q.points = points;
    return nothing;
}

// Reads two corners into a region → the kind (-1 or -3), 0 on a cancel (answer set), -4 when they failed.
int ReadCorners(int keyword, bool boxOption, bool forceCrossing, const Point3& lastPick) {
    InputRequest request{};
    int style = 0;
    if (keyword == 3) {
        request.flags = kPickCornerFlags;
        style = 2;
    } else if (keyword == 4) {
        request.flags = boxOption ? kPickBoxLastCornerFlags : kPickBoxCornerFlags;
        style = 1;
    } else {
        request.flags = boxOption ? kPickBoxLastCornerFlags : kPickCornerFlags;
    }
    request.flags |= kPickCornerExtra;
    // The base point for the input is the last point, so it has to be set before the window is
    // read.
    if (request.flags & kInputBasePoint) InputLastPointSet(lastPick);
    WindowStyleWord = static_cast<std::int16_t>(style);
    Point3 a, b;
    const int result = InputGetWindow(&request, &a, &b);
    WindowStyleWord = 0;
    if (result == kInputCancel) {
        g_answer.cancelled = 1;
        return 0;
    }
    // Any failure other than a cancel takes this kind as its answer, and the selection loop then
    // simply prompts again.
    if (result != kInputOk) return kPickKindProgramPoint;
    std::int32_t ax = 0, ay = 0, bx = 0, by = 0;
    PointPixel(a, &ax, &ay);
    PointPixel(b, &bx, &by);
    int kind = kPickKindWindow;
    if (keyword == 3 || forceCrossing) kind = kPickKindCrossing;
    // For a box the direction decides: the second corner to the right of the first gives a window,
    // anything else a crossing. From x 100 to 250 is a window, to 40 a crossing, and equal x
    // values count as crossing. This overrides forceCrossing.
    if (keyword == 4) kind = bx > ax ? kPickKindWindow : kPickKindCrossing;
    if (kind == kPickKindCrossing) {
        // The stretch command moves what lies inside the last crossing window: kept in eye coordinates.
        Point3 ea, eb;
        PointToEye(&a, &ea);
        PointToEye(&b, &eb);
        // The extent is stored in eye coordinates, but lowerLeft in the user coordinates of the
        // corners with the z of the first. polygonMode 0 tells readers to use the box and not an
        // older polygon.
        StretchWindowRecord& w = StretchWindow();
        w.xmin = std::min(ea.x, eb.x);
        w.ymin = std::min(ea.y, eb.y);
        w.xmax = std::max(ea.x, eb.x);
        w.ymax = std::max(ea.y, eb.y);
        w.lowerLeft = Point3(std::min(a.x, b.x), std::min(a.y, b.y), a.z);
        w.polygonMode = 0;
    }
    g_query.regions.push_back(
        PickRegionBox(kind == kPickKindWindow ? kPickRegionWindow : kPickRegionCrossing, ax, ay, bx, by));
    return kind;
}

// Reads a selection polygon (type 6, 7, 8) into a region → its kind, -19 when it has no edge, 0 on a cancel.
int ReadPolygon(int type) {
    std::vector<PolygonEdge> edges;
    int count = 0;
    const int result = SelectionPolygonInput(type, &edges, &count);
    if (result == kInputCancel) {
        g_answer.cancelled = 1;
        return 0;
    }
    // Without an edge there is no outline to search, so the pick is repeated instead of ending the
    // selection.
    if (result == 0 || edges.empty()) return kPickKindAgain;
    std::vector<PixelPoint> vertices;
    // Each edge adds its end point to the start of the first one, so n edges give n + 1 vertices.
    // A closed triangle gives four, the last equal to the first, and is cut back to three.
    vertices.push_back(PixelPoint{edges[0].x1, edges[0].y1});
    for (const PolygonEdge& e : edges) vertices.push_back(PixelPoint{e.x2, e.y2});
    // A closed outline repeats its first vertex: the region closes itself.
    if (vertices.size() > 2 && vertices.back().x == vertices.front().x && vertices.back().y == vertices.front().y)
        vertices.pop_back();
    int kind = kPickKindWindowPolygon, regionKind = kPickRegionWindowPolygon;
    if (type == 7) kind = kPickKindFence, regionKind = kPickRegionFence;
    if (type == 8) {
        kind = kPickKindCrossingPolygon, regionKind = kPickRegionCrossingPolygon;
        StretchWindowRecord& w = StretchWindow();
        w.polygonMode = 1;
        w.polygon = vertices;
    }
    g_query.regions.push_back(PickRegionPolygon(regionKind, vertices));
    return kind;
}

}  // namespace

// ---- Module access ----------------------------------------------------------------------------------------

StretchWindowRecord& StretchWindow() {
    // One record serves the whole program and is created on first use. It keeps the last crossing
    // window or crossing polygon until another one or a reset replaces it.
    static StretchWindowRecord window;
    return window;
}

void StretchWindowReset() {
    StretchWindowRecord& w = StretchWindow();
    w = StretchWindowRecord{};
    w.polygon.reserve(16);
}

SelectionStack& SelectionStackGet() {
    return g_stack;
}

// Clearing the taken flag arms the text for one answer. A null text is stored as empty, and in the
// chain mode that ends the selection at once.
void SelectionReplaySet(char replay, const char* text) {
    g_stack.replay = replay;
    g_replayText = text ? text : "";
    g_replayTaken = false;
}

const PickAnswer& PickAnswerGet() {
    return g_answer;
}

SelectionSet* SelectionPreviousSet() {
    return InputPreviousSet();
}

// Folds layer state and colour into one word: a frozen layer reports kStateWordFrozen whatever its
// colour is. A negative layer number gets the default colour without a lookup.
std::int16_t SelectionStateWord(int layer) {
    if (layer < 0) return kLayerColourDefault;
    if (LayerFlags(layer) & kLayerFrozen) return kStateWordFrozen;
    return static_cast<std::int16_t>(LayerColourOf(layer));
}

// Remove mode wins over every kind. In add mode windows and lists add, and only point picks depend
// on the settings: interactive with autoWindowWord 0, a plain pick replaces the set and a toggle
// pick toggles; otherwise a plain pick adds and a toggle pick removes.
int SelectionStepState(int mode, int kind, int autoWindowWord, int interactive) {
    if (mode == kSelectModeRemove) return kStepRemove;
    const bool toggleKind = kind == kPickKindToggle;
    const bool replaceKind = kind == kPickKindReplace || kind == kPickKindReplayed;
    if (!toggleKind && !replaceKind) return kStepAdd;
    if (autoWindowWord == 0 && interactive) return toggleKind ? kStepToggle : kStepReplace;
    return toggleKind ? kStepRemove : kStepAdd;
}

// ---- Picking one entity -------------------------------------------------------------------------------------

void PickQueryRelease() {
    // Must run before a query is dropped: the index walk and the paths in sorted are resources
    // that assigning a fresh Query would not release. Results already handed out left a null path
    // behind, so they are not released twice.
    QueryBoxClose();
    for (PickRecord& r : g_query.sorted) PickInfoRelease(r.path);
    g_query = Query{};
}

std::vector<ObjectId> PickEntitiesAtPoint(const Point3& point) {
    // Sets the query in progress aside, so that this search can be made in the middle of another
    // pick, and moves it back at the end.
    Query saved = std::move(g_query);
    g_query = Query{};
    g_query.points.push_back(point);
    g_query.regions.push_back(PointRegion(point));
    g_query.kind = kPickKindReplace;
    g_query.prepared = true;
    std::vector<ObjectId> hits;
    PickRecord record{};
    // kResolveKeepQuery changes a point pick from one entity per point to every entity under the
    // point, because the region is not left after a hit. Each outer entity is listed once, in the
    // order found.
    while (ResolvePick(&record, kResolveNoNesting | kResolveKeepQuery, 0, 0) != 0) {
        PickInfoRelease(record.path);
        if (std::find(hits.begin(), hits.end(), record.outer) == hits.end()) hits.push_back(record.outer);
    }
    PickQueryRelease();
    g_query = std::move(saved);
    return hits;
}

int PickEntity(const char* prompt, const char* options, int count, const char* extraKeywords) {
    return PickEntityCore(prompt, options, count, extraKeywords, 0);
}

// Reads one pick and turns it into a prepared query, returning the kind; ResolvePick then delivers
// the entities. A return of 0 means there is no query and PickAnswerGet tells why. count 1 stops
// at the first point, a larger count at that many, and 0 reads points until another answer comes.
int PickEntityCore(const char* prompt, const char* options, int count, const char* keywords, int flags) {
    PickQueryRelease();
    g_answer = PickAnswer{};
    const char* o = options ? options : "";
    Query& q = g_query;
    q.nested = std::strchr(o, '#') != nullptr;
    q.pointOnly = std::strchr(o, '.') != nullptr;
    const bool forceCrossing = std::strchr(o, 'C') != nullptr;
    const bool boxOption = std::strchr(o, 'B') != nullptr;

    std::string list = PickKeywords();
    if (keywords && *keywords) list += std::string(" ") + keywords;
    const char* shown = prompt && *prompt ? prompt
                                          : Text163(q.pointOnly ? kMsgPointPrompt : kMsgEntityPrompt,
                                                    q.pointOnly ? "Select a point: " : "Select objects: ");
    InputRequest request{};
    // kInputKeywords lets the words of the list end the read with their position as result, which
    // the branches below depend on.
    request.flags = kPickPointFlags | kInputKeywords | kInputCallerPrompt;
    if (flags & 0x8) {
        request.rubberBandKind = 13;
    } else {
        request.flags |= 0x80000;
        request.rubberBandKind = 9;
    }
    if (flags & kSelectBackslash) request.flags |= kInputBackslashEmpty;
    if (flags & kSelectAnyText) request.flags |= kInputAnyText;
    request.keywords = list.c_str();
    request.prompt = shown;

    // A command's own answer: taken once from the command-line buffer, then the selection ends.
    if (g_stack.replay == kSelectReplayChain) {
        // The second read in a chain is answered as empty, and the selection loop takes that as
        // its normal end. Without this check the same text would be selected over and over.
        if (g_replayTaken || g_replayText.empty()) {
            g_answer.empty = 1;
            return 0;
        }
        g_replayTaken = true;
        InputState& line = InputStateGet();
        // Cut to the size of the line buffer. The flag set next tells the point reader that its
        // input is already in the buffer.
        std::snprintf(line.line, sizeof line.line, "%s", g_replayText.c_str());
        request.flags |= kInputLineInBuffer;
    }
    int result = kInputOk;
    for (;;) {
        Point3 p;
        // Cleared before each read so that the flags tested after the loop describe the last read
        // and not an earlier point.
        request.resultFlags = 0;
        result = InputGetPoint(&request, &p);
        if (result != kInputOk) break;
        q.points.push_back(p);
        // With a count of 0 neither condition holds, so only an answer that is not a point ends
        // the loop. Three points followed by an empty answer leave all three to be searched.
        if (count == 1 || (count > 1 && static_cast<int>(q.points.size()) >= count)) break;
    }
    Point3 lastPick = q.points.empty() ? InputLastPoint() : q.points[0];
    int kind = 0;
    // One point picked with the pointer in a set selection: when its pick box finds nothing, a box starts
    // there and its other corner follows the pointer.
    const bool boxFromPick = count == 1 && q.points.size() == 1 && (flags & kPickBoxOnEmpty) &&
                             (request.resultFlags & kResultPick) && !q.pointOnly &&
                             PickFindsNothing(q.points[0]);
    if (boxFromPick) {
        kind = ReadCorners(4, true, forceCrossing, lastPick);
    } else if (!q.points.empty()) {
        // One region for each point in the same order, so that several picks can each find an
        // entity of their own.
        for (const Point3& p : q.points) q.regions.push_back(PointRegion(p));
        // Every point pick, several points or one, a typed point or one picked, is -10 with the toggle
        // key's result flag and -11 without: the query then finds the entity under each point.
        kind = (request.resultFlags & kPickResultToggle) ? kPickKindToggle : kPickKindReplace;
        q.kind = kind;
        q.prepared = true;
        return kind;
    } else if (result >= 1 && result <= kPickKeywordCount) {
        switch (result) {
            case 1: kind = ReadCorners(1, boxOption, forceCrossing, lastPick); break;
            case 2: {
                std::int32_t box[4];
                // No box means no view to select from, so the prompt is repeated and the query
                // stays unprepared.
                if (!InputViewportVirtualBox(box)) return kPickKindAgain;
                q.regions.push_back(PickRegionBox(kPickRegionWindow, box[0], box[1], box[2], box[3]));
                kind = kPickKindView;
                break;
            }
            case 3: kind = ReadCorners(3, boxOption, forceCrossing, lastPick); break;
            case 4: kind = ReadCorners(4, boxOption, forceCrossing, lastPick); break;
            case 5: kind = kPickKindAll; break;
            case 6: kind = ReadPolygon(6); break;
            case 7: kind = ReadPolygon(7); break;
            case 8: kind = ReadPolygon(8); break;
            case 9: kind = kPickKindGroup; break;
            case 10: kind = kPickKindLast; break;
            default: break;
        }
    } else if (result > kPickKeywordCount) {
        // Counted from the caller's first word: result 13 is the third word after the ten pick
        // keywords, which in a selection is Multiple.
        g_answer.keyword = result - kPickKeywordCount;
        return 0;
    } else if (result == kInputEmpty) {
        g_answer.empty = 1;
        return 0;
    } else if (result == kInputCancel) {
        g_answer.cancelled = 1;
        return 0;
    } else if (result == kInputText) {
        char output[256] = {};
        switch (SelectionOptionParse(output, sizeof output, InputStateGet().line, 0)) {
            case -14: return kPickKindEnd;
            case -13: InputPrintMessage(shown, 0); return kPickKindAgain;
            case -9: kind = kPickKindProgramSet; break;
            default: return kPickKindAgain;
        }
    } else if (result == kPickKindSingle || result == kPickKindProgramEntity ||
               result == kPickKindProgramPoint) {
        kind = result;
    } else {
        return kPickKindAgain;
    }
    // These kinds leave the query unprepared, so a resolve call after them finds nothing. The
    // answer or the returned kind tells the caller whether to stop or to ask again.
    if (kind == 0 || kind == kPickKindAgain || kind == kPickKindProgramPoint) {
        if (kind == kPickKindProgramPoint) q.regions.clear();
        return kind;
    }
    q.kind = kind;
    q.prepared = true;
    return kind;
}

int ResolvePick(PickRecord* record, int flags, std::uint32_t mask, int extra) {
    // Only window polygons need all results gathered and put in order first; every other kind is
    // delivered as it is found.
    if (g_query.kind == kPickKindWindowPolygon) return ResolvePickSorted(record, flags, mask);
    return ResolveUnsorted(record, flags, mask, extra);
}

int ResolvePickDefault(PickRecord* record, int flags) {
    return ResolvePick(record, flags, kSelectDefaultMask, 0);
}

int ResolvePickWithKinds(PickRecord* record, int flags, std::uint32_t mask) {
    return ResolvePick(record, flags, mask | kSelectDefaultMask, 0);
}

namespace {
PickSubentityFn g_pickSubentity = nullptr;
}  // namespace

// Returns the former hook so that the caller can put it back later. A null hook switches the
// subentity search off.
PickSubentityFn PickSubentityHookSet(PickSubentityFn hook) {
    const PickSubentityFn previous = g_pickSubentity;
    g_pickSubentity = hook;
    return previous;
}

// The point is requested because the hook needs the place of the pick to choose a subentity.
// subEntity stays 0 when nothing was found or no hook is installed.
int ResolvePickSubentity(PickRecord* record, std::uint32_t kinds) {
    const int found = ResolvePick(record, kResolveNoNesting | kResolveFillPoint, kSelectDefaultMask, 0);
    record->subEntity = 0;
    if (found != 0 && record->entity != kNullObjectId && g_pickSubentity)
        record->subEntity = g_pickSubentity(record->entity, &record->point, kinds);
    return found;
}

// The first call runs the whole search, stores the results and sorts them; later calls hand them
// out one at a time. The flags and mask of that first call therefore decide what is in the list,
// and afterwards only kResolveBuildPath still has an effect.
int ResolvePickSorted(PickRecord* record, int flags, std::uint32_t mask) {
    Query& q = g_query;
    if (!q.prepared) return 0;
    if (!q.sortedBuilt) {
        // Set before the search, so that a polygon that finds nothing is not searched again on the
        // next call.
        q.sortedBuilt = true;
        q.sorted.reserve(16);
        PickRecord r{};
        while (ResolveUnsorted(&r, flags | kResolveBuildPath, mask, 0) != 0) {
            // The result's key rides on an area pick of its own.
            PickInfo* keyed = PickInfoCreate(kPickArea);
            PickData data{r.point};
            PickInfoAddKeyed(keyed, PolygonKey(r.outer), &data);
            PickInfoRelease(r.path);
            r.path = keyed;
            q.sorted.push_back(r);
        }
        // A stable sort keeps results that compare equal in the order the search found them, so
        // the same polygon gives the same sequence each time.
        std::stable_sort(q.sorted.begin(), q.sorted.end(), [](const PickRecord& a, const PickRecord& b) {
            return PickResultCompare(a.path, b.path) < 0;
        });
    }
    if (q.sortedAt >= q.sorted.size()) return 0;
    PickRecord& next = q.sorted[q.sortedAt++];
    *record = next;
    if (!(flags & kResolveBuildPath)) {
        PickInfoRelease(next.path);
        record->path = nullptr;
    }
    // The path now belongs to the caller or has been released above. Clearing it here keeps
    // PickQueryRelease from releasing it again.
    next.path = nullptr;
    return record->kind;
}

// ---- Filters ------------------------------------------------------------------------------------------------

int PickAcceptanceCheck(std::uint32_t mask, PickInfo* pickInfo, ObjectId entity, ObjectId outer) {
    LoadMemoScope loaded;  // each filter's load of the same entity after the first is the memo
    int answer = 1;
    for (int i = 0; i < kFilterTableMax; ++i) {
        // Bit i of the mask switches on entry i, and a mask without entry bits accepts everything.
        // The first refusal ends the loop, so an entity is counted under one reason only: a line
        // on a locked layer, with bits 4 and 7 set, is refused as "not text" and not as locked.
        if (!(mask & kFilterEntryBits & (1u << i)) || !g_filters[i].check) continue;
        answer = g_filters[i].check(pickInfo, entity, outer);
        if (answer) continue;
        if (mask & kFilterCount) ++g_filters[i].count;
        if (mask & kFilterPrint) {
            char text[256];
            FormatToBufferN(text, sizeof text, Text164(kMsgRefused, "The object is %s.\n"),
                            Text164(g_filters[i].item, g_filters[i].fallback));
            Say(text);
        }
        break;
    }
    return answer;
}

void PickRejectionsReset() {
    // Called before each selection step, so the counts that Report prints belong to that step
    // alone.
    for (FilterEntry& e : g_filters) e.count = 0;
    g_layerFlags.clear();
}

void PickRejectionsReport() {
    for (const FilterEntry& e : g_filters) {
        // Each phrase starts with a comma, as it continues the line begun by Report. The counts
        // are not cleared here, so PickRejectionCount can still read them afterwards.
        if (!e.check || e.count == 0) continue;
        char text[256];
        const char* reason = Text164(e.item, e.fallback);
        if (e.count == 1)
            FormatToBufferN(text, sizeof text, Text164(kMsgRefusedOne, ", 1 was %s"), reason);
        else
            FormatToBufferN(text, sizeof text, Text164(kMsgRefusedMany, ", %d were %s"), e.count, reason);
        Say(text);
    }
}

int PickRejectionCount(int entry) {
    return entry >= 0 && entry < kFilterTableMax ? g_filters[entry].count : 0;
}

// Judges the entity in the current record, so the caller must have loaded it, as CheckPlane and
// PickPathOpen do through LoadType.
int EntityPlaneMatches() {
    const LegacyEntityRecord& r = EntityRecord();
    Point3 origin(0, 0, 0), up(0, 0, 1), o, u;
    PointUcsPlaneToWorld(&origin, &o);
    PointUcsPlaneToWorld(&up, &u);
    // The difference of two converted points is the plane's direction, free of the plane's origin.
    // With the origin at (5, 0, 0) and no rotation, the points become (5, 0, 0) and (5, 0, 1),
    // which leaves (0, 0, 1).
    const Vector3 plane(u.x - o.x, u.y - o.y, u.z - o.z);
    const Vector3 normal(r.Normal[0], r.Normal[1], r.Normal[2]);
    switch (r.TypeCode) {
        case kTypeCodeLine:
        case kTypeCodePoint:
        case kTypeCodeOldLine:
            // Without thickness a line or point has no extrusion whose direction could disagree
            // with the plane, so its normal is not compared.
            return r.Thickness == 0.0 || SameNormalFrame(&normal, &plane);
        case kTypeCodePolyline:
            return (r.PolylineFlags & 0x58) || SameNormalFrame(&normal, &plane);
        case kTypeCodeObjectEntity:
            return (normal.x == 0 && normal.y == 0 && normal.z == 0) || SameNormalFrame(&normal, &plane);
        case kTypeCodeBlockBegin:
        case kTypeCodeBlockEnd:
        case kTypeCodeSeqEnd:
        case kTypeCodeAttribute:
        case kTypeCodeAttributeDef:
        case kTypeCodeFace: return 1;
        default: return SameNormalFrame(&normal, &plane);
    }
}

int PickPathOpen(int which, ObjectId entity, ObjectId outer) {
    // Only the two low bits of which matter: 2 tests the outer entity, any other value the entity
    // itself.
    const ObjectId id = (which & 3) == 2 ? outer : entity;
    if (LoadType(id) == 0) return 0;
    return EntityPlaneMatches();
}

// ---- The previous set -------------------------------------------------------------------------------------

void PreviousSelectionReset() {
    // The undo marker is recorded before the set is touched. A closed set is created first,
    // because the call after it works on an open one.
    UndoRecordMarker();
    SelectionSet* previous = InputPreviousSet();
    if (SelSetIsClosed(previous)) SelSetCreate(previous);
    SelSetFreeRestore(previous, 0);
}

void PreviousSelectionUnhighlight(int flag) {
    // A flag outside the range of levels is not an error and falls back to level 0.
    const int level = flag >= 0 && flag < kSelectionLevels ? flag : 0;
    if (!g_stack.highlight[level]) return;
    SelectionSet* previous = InputPreviousSet();
    if (!SelSetIsClosed(previous)) SelSetForEach(previous, kSelSetOpUnhighlight, 0);
}

// Goes through every nested level up to the current one and not just the innermost, since an outer
// selection may still show its members. Levels that do not highlight and closed sets are skipped.
void SelectionRehighlight() {
    for (int level = 0; level <= g_stack.level && level < kSelectionLevels; ++level)
        if (g_stack.highlight[level] && !SelSetIsClosed(&g_stack.sets[level]))
            SelSetForEach(&g_stack.sets[level], kSelSetOpHighlight, 0);
    SelectionSet* spare = InputSpareSet();
    if (!SelSetIsClosed(spare)) SelSetForEach(spare, kSelSetOpHighlight, 0);
}

// Returns 1 without prompting when an embedded item is selected and the highlight control reports
// no set of its own. Otherwise the selection runs and keeps its highlight for the caller.
int SelectUnlessPickFirst() {
    if (InputEmbeddedItemSelected() && !InputHighlightControl('Q', nullptr, nullptr)) return 1;
    return SelectObjects(kSelectKeepHighlight, nullptr);
}

void PreviousSelectionCommit(SelectionSet* commandSet) {
    UndoRecordMarker();
    SelectionSet* previous = InputPreviousSet();
    // SetEntities returns a copy of the ids, so the commits in the loop do not walk the set
    // itself. Entities that no longer load are skipped.
    for (ObjectId id : SetEntities(previous))
        if (EntityLoadById(id) == 0) IgnoreResult(CurrentEntityCommit());
    IgnoreResult(CurrentObjectRelease());
    SelSetMove(commandSet, previous);
    // Created again after the move, so that the previous set is open for the selections that
    // follow.
    SelSetCreate(previous);
}

// ---- The filter module's commands ---------------------------------------------------------------------

int FilterListCommand() {
    // Both counters run over listed entities only: listed numbers the lines and is returned, while
    // line starts again after each page of kFilterListPage to time the pause.
    int listed = 0;
    int line = 0;
    for (ObjectId id : SpaceEntities()) {
        if (CheckUserBreak()) break;
        if (!CheckPaperViewport(nullptr, id, id)) continue;
        if (LoadType(id) == 0) continue;
        char text[200];
        FormatToBufferN(text, sizeof text, Text163(kMsgListLine, "%d: type %d, layer %d\n"), listed + 1,
                        static_cast<int>(EntityRecord().TypeCode), static_cast<int>(EntityRecord().LayerIndex));
        Say(text);
        ++listed;
        if (++line >= kFilterListPage) {
            line = 0;
            InputScreenPauseIfNeeded();
        }
    }
    IgnoreResult(CurrentObjectRelease());
    return listed;
}

FilterSelectionStep FilterSelectionStepSet(FilterSelectionStep step) {
    const FilterSelectionStep previous = g_filterStep;
    g_filterStep = step;
    return previous;
}

int FilterSelectCommand() {
    const int n = SelectObjectsEx(0, nullptr, kFilterModuleMask);
    if (n <= 0) return n;
    // The members are taken from the previous set because a successful selection leaves its result
    // there. The step hook replaces the count message; it does not add to it.
    if (g_filterStep)
        g_filterStep(InputPreviousSet());
    else
        SayInt(Text163(kMsgSelected, "%d selected.\n"), n);
    return n;
}

// ---- Interpreter services --------------------------------------------------------------------------------

int SelectionOptionParse(char* output, int size, const char* text, int flags) {
    // With no parser installed the output is emptied and -13 returned, on which PickEntityCore
    // prints its prompt and asks again. -14 is the answer that ends a selection.
    if (g_optionParser) return g_optionParser(output, size, text, flags);
    if (output && size > 0) output[0] = '\0';
    return -13;
}

SelectionOptionParser SelectionOptionParserSet(SelectionOptionParser parser) {
    const SelectionOptionParser previous = g_optionParser;
    g_optionParser = parser;
    return previous;
}

GroupMembersCollectFn GroupMembersCollectHookSet(GroupMembersCollectFn fn) {
    const GroupMembersCollectFn previous = g_groupMembersCollect;
    g_groupMembersCollect = fn;
    return previous;
}

GroupSelectionOptionFn GroupSelectionOptionSet(GroupSelectionOptionFn fn) {
    const GroupSelectionOptionFn previous = g_groupOption;
    g_groupOption = fn;
    return previous;
}

// ---- Selecting objects ----------------------------------------------------------------------------------

int SelectObjects(int flags, const char* prompt) {
    // The default mask decides which filters new members must pass; SelectObjectsEx is the same
    // call with a mask of the caller's choice.
    return SelectObjectsCore(flags, nullptr, kSelectDefaultMask, prompt, nullptr, nullptr);
}

int SelectObjectsEx(int flags, const char* prompt, std::uint32_t mask) {
    return SelectObjectsCore(flags, nullptr, mask, prompt, nullptr, nullptr);
}

// Runs a whole selection on its own stack level: optional pre-fill, then a loop of pick, find,
// process and report, then the hand-over to the previous set. Returns how many members were moved
// beyond the pre-filled ones, or 0 on a cancel. All ways out of the loop meet at the end, where
// the level is taken down.
int SelectObjectsCore(int flags, const char* options, std::uint32_t mask, const char* addPrompt,
                      const char* removePrompt, const char* extraKeywords) {
    SelectionStack& s = g_stack;
    const char* opts = options ? options : "";
    const std::string keywords = OptionList(extraKeywords);
    const bool marker = HasMarker(extraKeywords);
    const std::int16_t savedSetting = SelectionSettingWord;
    // Changes the shared setting for the time of this selection only. The saved word is restored
    // at the end, so no return may be added in between without restoring it.
    if (std::strchr(opts, 'g')) SelectionSettingWord = static_cast<std::int16_t>(SelectionSettingWord & ~kSelectionGroupBit);

    // Checked before the level is raised, so the arrays of the stack are not indexed past their
    // end.
    if (s.level + 1 >= kSelectionLevels)
        FatalErrorExit("%s", Text163(kMsgSelectTooDeep, "Object selection nested too deep."));
    const int level = ++s.level;
    SelectionSet* set = &s.sets[level];
    SelectionSet* steps = &s.steps[level];
    if (SelSetIsClosed(set)) SelSetCreate(set);
    if (SelSetIsClosed(steps)) SelSetCreate(steps);
    s.highlight[level] = InputHighlighting();
    const int highlight = s.highlight[level];
    s.mode = (flags & kSelectPrefillRemove) ? kSelectModeRemove : kSelectModeAdd;

    // Pre-fill from the pick-first list.
    int prefilled = 0;
    const bool prefill = (flags & (kSelectPrefillRemove | kSelectPrefill)) != 0;
    if (prefill) {
        PickRejectionsReset();
        for (const PickFirstRecord& r : s.pickFirst) {
            if (r.flags & kPickFirstSkip) continue;
            Handle64 handle;
            // The eight bytes are stored with the highest first. The bytes 0 0 0 0 0 0 1 2A (hex)
            // give high 0 and low 12A, which is 298.
            handle.high = (std::uint32_t{r.handle[0]} << 24) | (std::uint32_t{r.handle[1]} << 16) |
                          (std::uint32_t{r.handle[2]} << 8) | r.handle[3];
            handle.low = (std::uint32_t{r.handle[4]} << 24) | (std::uint32_t{r.handle[5]} << 16) |
                         (std::uint32_t{r.handle[6]} << 8) | r.handle[7];
            ObjectId id = kNullObjectId;
            // A handle listed twice is added once, and a handle that no longer leads to an object
            // is passed over without ending the pre-fill.
            if (!ObjectIdFromHandle(handle, &id) || id == kNullObjectId || InSet(set, id)) continue;
            if (LoadType(id) == 0 || EntityRecord().TypeCode < 0) continue;
            if ((LayerFlags(EntityRecord().LayerIndex) & kLayerLocked) ||
                (EntityState().AccessRecord.flags & kAccessNoSelect))
                continue;
            // Added without highlight; the whole set is highlighted in one go after the loop.
            SelSetAdd(set, id, nullptr, nullptr, 0);
            ++prefilled;
        }
        if (highlight) SelSetHighlightCurrentView(set);
        if (prefilled == 0 && !s.replay) Say(Text163(kMsgNonePrefilled, "No object named before the command could be selected.\n"));
    }
    if (flags & kSelectClearFirst) SelSetFreeRestore(set, highlight);

    const char* prompts[2] = {
        addPrompt ? addPrompt : Text163(kMsgAddPrompt, "Select objects: "),
        removePrompt ? removePrompt : Text163(kMsgRemovePrompt, "Remove objects: ")};
    const int search = (flags & kSelectNested) ? kSearchNested : kSearchPlain;
    int pickFlags = 0;
    if (flags & kSelectBackslash) pickFlags |= kSelectBackslash;
    if (flags & kSelectAnyText) pickFlags |= kSelectAnyText;
    bool cancelled = false;
    bool single = false;
    bool multiple = false;
    bool first = true;
    int automaticNext = 0;
    for (;;) {
        // Automatic mode comes from the setting, but only for interactive input without a replay,
        // or from the AUto keyword. The keyword holds for one pass, as automaticNext is cleared on
        // the next line.
        s.automatic = ((AutoSelectSetting && InputSourceIsEditor() && !s.replay) || automaticNext) ? 1 : 0;
        automaticNext = 0;
        std::vector<ObjectId> hits;
        int kind = 0;
        bool endAfter = false;
        PickRejectionsReset();
        // Asked only on the first pass: objects highlighted before the command can start it, but
        // cannot come in again later.
        const bool highlighted = first && InputHighlightControl('Q', nullptr, nullptr);
        if (highlighted && InputSourceIsEditor() && !s.replay) {
            hits = SetEntities(InputHighlightSet());
            InputHighlightControl('Z', nullptr, nullptr);
            kind = kPickKindWindow;
            // A set chosen beforehand is the whole answer, so the loop ends after this step. If it
            // is empty, the next pass prompts as usual.
            endAfter = !hits.empty();
        } else {
            if (highlighted) InputHighlightControl('Z', nullptr, nullptr);
            // Outside the automatic mode (whose empty picks have rules of their own) a click on empty space
            // starts a box.
            kind = PickEntityCore(prompts[s.mode == kSelectModeRemove ? 1 : 0], opts, multiple ? 0 : 1,
                                  keywords.c_str(), pickFlags | (s.automatic ? 0 : kPickBoxOnEmpty));
            multiple = false;
        }
        first = false;
        if (kind == 0 && hits.empty()) {
            // Copied because a later pick clears the shared answer.
            const PickAnswer answer = g_answer;
            if (answer.cancelled) {
                cancelled = true;
                break;
            }
            if (answer.empty || answer.keyword == 0) break;
            switch (answer.keyword) {
                case 1: s.mode = kSelectModeAdd; continue;
                case 2: s.mode = kSelectModeRemove; continue;
                // The next pass reads with count 0 and so collects points until another answer,
                // searching them together as one step.
                case 3: multiple = true; continue;
                case 4: {
                    SelectionSet* previous = InputPreviousSet();
                    hits = SetEntities(previous);
                    if (hits.empty()) {
                        Say(Text163(kMsgNoPrevious, "There is no previous selection.\n"));
                        continue;
                    }
                    // Any kind that is not a point pick will do here: the hits are already known,
                    // and SelectionStepState then gives a plain add, or a remove in remove mode.
                    kind = kPickKindWindow;
                    break;
                }
                case 5:
                    if (SelSetUndoStep(set, steps, highlight) != 0)
                        Say(Text163(kMsgNothingToUndo, "Everything has been undone.\n"));
                    // Undo returns to add mode whether or not a step was left to undo.
                    s.mode = kSelectModeAdd;
                    continue;
                case 6: automaticNext = 1; continue;
                case 7: single = true; continue;
                default: {
                    char output[256] = {};
                    const int parsed = SelectionOptionParse(output, sizeof output, InputStateGet().line, 0);
                    // Leaves only the switch. As hits is empty at this point, the test after the
                    // switch then ends the loop.
                    if (parsed == -14) break;
                    continue;
                }
            }
            if (hits.empty()) break;
        }
        if (kind == kPickKindEnd) break;
        if (kind == kPickKindAgain || kind == kPickKindProgramPoint) continue;
        int state = SelectionStepState(s.mode, kind, AutoWindowWord, InputIsInteractive());
        // The test for empty hits keeps the entities taken from the previous or highlighted set,
        // which were found without a query.
        if (hits.empty() && g_query.prepared) hits = StepHits(search);
        const bool pointKind = kind == kPickKindToggle || kind == kPickKindReplace || kind == kPickKindReplayed;
        if (s.automatic && marker && pointKind && hits.empty()) {
            // Nothing under the pick: no step is recorded; one more single pick follows.
            const int again = PickEntity(Text163(kMsgAutoPrompt, "Select one more object: "), opts, 1,
                                         keywords.c_str());
            if (again == 0) {
                if (g_answer.cancelled) cancelled = true;
                break;
            }
            hits = StepHits(search);
            // A second pick on empty space in this state clears the selection, because a replace
            // step without hits removes every member.
            if (hits.empty() && s.mode == kSelectModeAdd && AutoWindowWord == 0 && InputIsInteractive())
                state = kStepReplace;
        }
        const bool groups = (SelectionSettingWord & kSelectionGroupBit) && s.replay != 'X';
        const StepCounts c = ProcessStep(level, state, hits, mask, groups);
        Report(c);
        // SIngle waits for a step that really added something: a pick that misses or is refused
        // leaves the loop running.
        if (endAfter || kind == kPickKindSingle || (single && c.added > 0)) break;
    }
    PickQueryRelease();

    int result = 0;
    const int members = SelSetCount(set);
    if (members > 0 || cancelled) {
        // A cancel, or input still pending, drops the selection: the highlight is taken off, the
        // previous set keeps its old contents, and 0 is returned even if members were chosen.
        if (cancelled || InputStateGet().inputPending) {
            if (highlight) SelSetForEach(set, kSelSetOpUnhighlight, 0);
            result = 0;
        } else {
            SelectionSet* previous = InputPreviousSet();
            UndoRecordMarker();
            if (SelSetIsClosed(previous)) SelSetCreate(previous);
            SelSetFreeRestore(previous, 0);
            // Room for all members is reserved once, before the loop appends them one at a time.
            SelSetReserve(previous, members);
            SelectionMember m;
            int moved = 0;
            // Unless kept, every member's highlight goes as the members move, in the one pass that reads
            // them: the set is freed below, so its members need not be taken out one by one.
            const bool unhighlight = !(flags & kSelectKeepHighlight) && highlight;
            for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;) {
                if (unhighlight) SelSetMemberUnhighlight(m);
                if (m.entity >= kSelStepBegin && m.entity <= kSelStepRemovedBegin) continue;
                SelectionMember kept = m;
                if (unhighlight && SelSetMemberViewports(m)) {
                    // The member's highlight was just removed, so the copy must not go on naming
                    // viewports where it is shown.
                    kept.viewports = 0;
                } else if (!highlight) {
                    // Without highlighting the members were stored with no viewports, so the
                    // current one is filled in here and the pick information is carried over.
                    kept = SelSetMemberMake(ViewportSetCurrentOnly(), m.entity, SelSetMemberPick(m));
                }
                SelSetAppend(previous, kept);
                ++moved;
            }
            // Pre-filled members are not counted as new: 5 moved with 3 pre-filled give 2. Some of
            // them may have been removed in the meantime, and 1 moved with 3 pre-filled would give
            // -2, so the result is held at 0.
            result = std::max(0, moved - prefilled);
        }
    } else if (!(flags & kSelectKeepTypeahead)) {
        InputFlushTypeahead();
    }
    // The sets of this level are freed before the level is lowered, and the next selection at this
    // depth finds them closed and creates them again.
    SelSetFree(set);
    SelSetFree(steps);
    s.highlight[level] = 0;
    --s.level;
    SelectionSettingWord = savedSetting;
    IgnoreResult(CurrentObjectRelease());
    return result;
}

void ObjectSelectReset() {
    // The query goes first, while its index walk and paths can still be released.
    PickQueryRelease();
    for (int i = 0; i < kSelectionLevels; ++i) {
        if (!SelSetIsClosed(&g_stack.sets[i])) SelSetFree(&g_stack.sets[i]);
        if (!SelSetIsClosed(&g_stack.steps[i])) SelSetFree(&g_stack.steps[i]);
    }
    // The sets had to be freed above, since this assignment overwrites the entries through which
    // they are reached. The installed hooks are not part of the stack and stay in place.
    g_stack = SelectionStack{};
    g_replayText.clear();
    g_replayTaken = false;
    g_answer = PickAnswer{};
    g_layerFlags.clear();
    PickRejectionsReset();
    SelectionSettingWord = kSelectionGroupBit;
    AutoSelectSetting = 0;
    AutoWindowWord = 0;
    WindowStyleWord = 0;
    ProgramPickEntity = kNullObjectId;
    ProgramPickSet = nullptr;
}

}  // namespace drafter
