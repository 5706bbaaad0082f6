// Hatch from traced boundaries: polylines from chains, the boundary groups and the hatch of a context.
#include "commands/hatch/hatch_from_chains.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "commands/hatch/boundary_edges.h"
#include "commands/dialogs/dialog_fields.h"
#include "commands/common/entity_prep.h"
#include "commands/hatch/hatch_assoc.h"
#include "commands/hatch/hatch_pattern.h"
#include "commands/hatch/hatch_state.h"
#include "commands/modify/insert_support.h"
#include "commands/draw/polyline_commands.h"
#include "database/tables/header_vars.h"
#include "display/entity_redraw.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_chain.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "entities/ext_data.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "input/input_services.h"
#include "input/line_input.h"
#include "input/object_select.h"

namespace drafter {

namespace {

constexpr double kPi = 3.14159265358979323846;
// A piece turning further than this is split in two, so that no vertex carries a full turn.
constexpr double kChainHalfTurnSplit = kPi + 1.0e-9;

// Head of the one list of groups. BoundaryGroupNew appends to it, BoundaryGroupRemove unlinks and
// frees, and HatchFromContext empties it at its start and on both of its exits, so a pointer to a
// group must not be held across that call.
BoundaryGroup* g_groups = nullptr;
// Ids of the polylines that PolylineEnd has finished, in the order made. HatchFromContext notes
// the length on entry and treats the ids from that index on as its own, so nothing may be inserted
// or removed before it during the call.
std::vector<ObjectId> g_made;
ObjectId g_reference = kNullObjectId;

const char* Msg495(int item, const char* fallback) {
    return MsgTextOr(kHatchChainsGroup, item, fallback);
}

// The first command word of a chain holds its trace flags, tested here against
// kTraceChainIslandStyle and kTraceChainFirstOfPick.
std::uintptr_t ChainFlags(const EntityChain* chain) {
    return chain->commandWords[0];
}

int LinetypeGeneration() {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy && copy->values[kHeaderPosPolylineLinetypeGen] != 0 ? 1 : 0;
}

// Called right after a successful append, when the reader's current entity is the one just added;
// a later load or append would change the answer.
ObjectId ReaderId() {
    return EntityReaderCurrent(&GlobalEntityReader());
}

// A record's bulge: the piece's own, else from its sweep.
double RecordBulge(const ChainRecord* r) {
    // The bulge is the tangent of a quarter of the turn: a quarter circle gives tan(pi/8) = 0.414
    // and a half circle gives 1. Near a full turn the tangent grows without bound, which is why
    // RecordVertices halves such pieces and does not use this value for them.
    if (r->kind == kChainPieceLine) return 0.0;
    // An arc edge already carries its bulge, so that is taken unchanged, but just for a turn below
    // the split limit. A record without an edge falls through to the sweep.
    if (const BoundaryEdge* e = BoundaryRecordEdge(r))
        if (e->kind == kEdgeArc && std::fabs(r->sweep) < kChainHalfTurnSplit) return e->bulge;
    return std::tan(r->sweep / 4.0);
}

Point3 Map(const HatchChainMapping& m, const Point3& p) {
    Point3 out;
    TransformPoint(&out, &p, &m.transform, 1);
    return out;
}

// One vertex at the plane point with its bulge (and the arc's drawing values).
ObjectId VertexAdd(const HatchChainMapping& m, const Point3& at, double bulge, const ChainRecord* arc) {
    // The type is set first, as this starts the current record that the lines below fill in; the
    // append then writes it out.
    EntityNewOfType(kTypeCodeVertex);
    LegacyEntityRecord& r = EntityRecord();
    const Point3 p = Map(m, at);
    // The mapped height goes into Elevation and the point itself is kept flat, in the object
    // coordinates of the plane's normal.
    r.Elevation = p.z;
    r.P2 = Point3(p.x, p.y, 0.0);
    r.VertexFlags = 0;
    r.VertexStartWidth = 0.0;
    r.VertexEndWidth = 0.0;
    // A positive bulge bows to one side of the direction of travel. When the mapping mirrors the
    // plane the sides change places, so the sign must change too or the arcs would bow the wrong
    // way.
    r.Bulge = (m.flags & kChainMappingMirrors) ? -bulge : bulge;
    // The angles are measured between points that are already mapped, so a turned or mirrored
    // plane needs no further correction. The radius is copied as it stands, which relies on the
    // mapping keeping lengths.
    if (arc) {
        const Point3 c = Map(m, arc->centre);
        const Point3 e = Map(m, arc->end);
        r.Center = Point3(c.x, c.y, 0.0);
        r.Radius = arc->radius;
        r.StartAngle = std::atan2(p.y - c.y, p.x - c.x);
        r.EndAngle = std::atan2(e.y - c.y, e.x - c.x);
    }
    if (EntityAppendAndDraw() < 0) return kNullObjectId;
    return ReaderId();
}

// The vertices of one record: a piece that turns further than a half turn gives two.
bool RecordVertices(const HatchChainMapping& m, const ChainRecord* r) {
    // Each record gives its start point but not its end, because the next record's start, or the
    // closing of the polyline, supplies it. A caller that makes an open polyline has to add the
    // last end itself.
    const double bulge = RecordBulge(r);
    if (r->kind != kChainPieceLine && std::fabs(r->sweep) >= kChainHalfTurnSplit) {
        // A sweep of 3*pi/2 gives half = 3*pi/4, a middle point that far round from the start, and
        // two vertices with bulge tan(3*pi/16) = 0.668. A full circle gives two half circles of
        // bulge 1. A negative sweep gives a negative half, so the middle point and the bulge both
        // follow the clockwise direction.
        const double half = r->sweep / 2.0;
        const double a0 = std::atan2(r->start.y - r->centre.y, r->start.x - r->centre.x) + half;
        const Point3 mid(r->centre.x + r->radius * std::cos(a0), r->centre.y + r->radius * std::sin(a0),
                         r->start.z);
        const double b = std::tan(half / 4.0);
        return VertexAdd(m, r->start, b, r) != kNullObjectId && VertexAdd(m, mid, b, r) != kNullObjectId;
    }
    return VertexAdd(m, r->start, bulge, r->kind == kChainPieceLine ? nullptr : r) != kNullObjectId;
}

// The header of a new polyline at the plane point → its id, null when refused. The elevation is pushed
// for the polyline's length (PolylineEnd pops it).
ObjectId PolylineBegin(const HatchChainMapping& m, const Point3& first) {
    const Point3 p = Map(m, first);
    ElevationPush(p.z);
    EntityNewOfType(kTypeCodePolyline);
    LegacyEntityRecord& h = EntityRecord();
    h.Elevation = p.z;
    h.P2 = Point3(p.x, p.y, 0.0);
    h.EntitiesFollow = 1;
    // The linetype flag is fixed here from the drawing's header value. PolylineEnd later adds the
    // closed bit with an OR, so this one survives.
    h.PolylineFlags = LinetypeGeneration() ? kPlineRecordLinetypeGen : 0;
    h.DefaultStartWidth = h.DefaultEndWidth = 0.0;
    h.MeshCountM = h.MeshCountN = h.SmoothCountM = h.SmoothCountN = 0;
    // On refusal the caller returns without calling PolylineEnd, so the elevation pushed above has
    // to be popped here to keep the pushes and pops paired.
    if (EntityAppendAndDraw() < 0) {
        ElevationPop();
        return kNullObjectId;
    }
    return ReaderId();
}

// Must follow each successful PolylineBegin exactly once: it writes the end of the sequence, pops
// the elevation and records the id in g_made.
void PolylineEnd(ObjectId header, bool closed) {
    EntityNewOfTypeRaw(kTypeCodeSeqEnd);
    IgnoreResult(EntityAppendAndDraw());
    // By now the current record is the sequence end, so the header is loaded again by its id
    // before its flags can be changed, then committed and released.
    if (closed && EntityLoadById(header) == 0) {
        EntityRecord().PolylineFlags =
            static_cast<std::int16_t>(EntityRecord().PolylineFlags | kPlineRecordClosed);
        IgnoreResult(CurrentObjectCommit());
        IgnoreResult(CurrentObjectRelease());
    }
    ElevationPop();
    g_made.push_back(header);
}

// Erases a made polyline from the screen and the drawing.
void EraseMade(ObjectId id) {
    EntityErase(id);
    if (EntityLoadById(id) != 0) return;
    CurrentEntityDbErase();
    IgnoreResult(CurrentObjectRelease());
}

bool IsMade(ObjectId id) {
    for (ObjectId m : g_made)
        if (m == id) return true;
    return false;
}

bool SetHas(SelectionSet* set, ObjectId id) {
    // A closed set is not searched and counts as not holding the entity, the same as a null one.
    if (!set || SelSetIsClosed(set)) return false;
    SelectionMember m;
    m.entity = id;
    return SelSetContains(set, m) != 0;
}

bool HasMembers(SelectionSet* set) {
    return set && !SelSetIsClosed(set) && SelSetCount(set) > 0;
}

// Copies the ids out, so that callers may change sets or load entities while they go through the
// result. A null, closed or empty set gives an empty vector, and null ids are dropped.
std::vector<ObjectId> Members(SelectionSet* set) {
    std::vector<ObjectId> out;
    if (!HasMembers(set)) return out;
    SelectionMember m;
    for (std::int32_t cursor = -1; SelSetNext(set, &cursor, &m) == 0;)
        if (m.entity != kNullObjectId) out.push_back(m.entity);
    return out;
}

bool InAnyGroup(ObjectId entity) {
    for (const BoundaryGroup* g = g_groups; g; g = g->next)
        for (const BoundaryGroupMember* m = g->members; m; m = m->next)
            if (m->entity == entity) return true;
    return false;
}

bool InGroup(const BoundaryGroup* g, ObjectId entity) {
    for (const BoundaryGroupMember* m = g->members; m; m = m->next)
        if (m->entity == entity) return true;
    return false;
}

// Appends at the tail, so members keep the order in which they were added. Without a handle from
// the caller the bytes are derived from the entity's id. Returns 1, or 0 when memory runs out;
// duplicates are the callers' concern.
int MemberAppend(BoundaryGroup* group, const std::uint8_t* handle, ObjectId entity) {
    void* block = MemAlloc(sizeof(BoundaryGroupMember));
    if (!block) return 0;
    auto* m = static_cast<BoundaryGroupMember*>(block);
    m->next = nullptr;
    m->entity = entity;
    if (handle)
        std::memcpy(m->handle, handle, sizeof m->handle);
    else
        ExtDataHandleBytesOfId(entity, m->handle);
    BoundaryGroupMember** tail = &group->members;
    while (*tail) tail = &(*tail)->next;
    *tail = m;
    ++group->count;
    return 1;
}

// The validity test of a reused source: the object still opens as a live entity.
bool SourceValid(ObjectId id) {
    // The comma expression releases the object that the load has just opened and then yields true.
    // When the load fails, && stops before the release, so nothing is released that was not
    // opened.
    return id != kNullObjectId && EntityLoadById(id) == 0 && (IgnoreResult(CurrentObjectRelease()), true);
}

// The drawing's current pattern settings from the context's (the dialog chose them): the name upper-cased
// and cut at ",", the suffix of styles 1 and 2.
}  // namespace

void HatchPatternSettingsApply(const HatchPatternSettings& p) {
    HatchSettings& s = HatchSettingsGet();
    char name[kPatternNameStored + 1] = {};
    int n = 0;
    // The limit leaves room for the two characters of the style suffix: at most kPatternNameStored
    // - 2 letters, then "," and a letter, with the terminator in the extra element of the buffer.
    // "ansi31" with the outer style becomes "ANSI31,O".
    for (const char* c = p.name; *c && *c != ',' && n < kPatternNameStored - 2; ++c)
        name[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (p.style == kHatchStyleOuter || p.style == kHatchStyleIgnore) {
        const char* keywords = MsgTextOr(kHatchPatternGroup, kPatternStyleKeywords, "Normal Outer Ignore");
        // The first letter of the style's keyword (the second or third word).
        int word = 0;
        // The fallback letter stays when the keyword text has too few words. Otherwise the loop
        // counts word starts from 0, so in "Normal Outer Ignore" style 1 stops at "O" and style 2
        // at "I".
        char letter = p.style == kHatchStyleOuter ? 'O' : 'I';
        for (const char* c = keywords; *c; ++c) {
            if (*c != ' ' && (c == keywords || c[-1] == ' ')) {
                if (word == p.style) {
                    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
                    break;
                }
                ++word;
            }
        }
        name[n++] = ',';
        name[n++] = letter;
    }
    name[n] = '\0';
    std::memcpy(s.name, name, sizeof s.name);
    s.scale = p.scale;
    s.angle = p.angle;
    s.spacing = p.spacing;
    s.doubleHatch = static_cast<std::int16_t>(p.doubleHatch ? 1 : 0);
}

namespace {

// The groups of the chains: the source objects of each chain's records, a polyline's pieces giving the
// polyline once.
void ChainGroups(HatchContext* c) {
    for (EntityChain* chain = c->chains; chain; chain = chain->next) {
        if (!chain->first) continue;
        // The group is made before its members are known; a chain whose records yield no new
        // object has it removed again below.
        BoundaryGroup* g = BoundaryGroupNew(kBoundaryGroupTraced);
        if (!g) return;
        ObjectId lastPolyline = kNullObjectId;
        for (const ChainRecord* r = chain->first; r; r = r->next) {
            const BoundaryEdge* e = BoundaryRecordEdge(r);
            // A single piece with this flag turns association off for the whole hatch, not just
            // for its chain. HatchFromContext reads c->associative after this call for that
            // reason.
            if (e && (e->flags & kEdgeNoAssociation)) c->associative = 0;
            ObjectId id = r->source;
            if (e && e->origin == kEdgeFromPolyline) {
                // Skips the further pieces of a polyline met in one run. The reset in the other
                // branch ends the run; if the chain comes back to the same polyline,
                // GroupMemberAddUnique refuses it.
                if (e->polyline == lastPolyline) continue;
                lastPolyline = e->polyline;
                id = e->polyline;
            } else {
                lastPolyline = kNullObjectId;
            }
            if (id == kNullObjectId) continue;
            if (e && (e->flags & kEdgeReuseSource) && !SourceValid(id)) continue;
            GroupMemberAddUnique(g, nullptr, id);
        }
        if (g->count == 0) BoundaryGroupRemove(g);
    }
}

}  // namespace

// ---- Groups
// -------------------------------------------------------------------------------------------------

BoundaryGroup*& BoundaryGroupList() {
    return g_groups;
}

// The new group is already linked at the end of the list when it is returned, and the list owns
// it. Discard it with BoundaryGroupRemove rather than by freeing the block.
BoundaryGroup* BoundaryGroupNew(std::int32_t flags) {
    void* block = MemAlloc(sizeof(BoundaryGroup));
    if (!block) return nullptr;
    auto* g = static_cast<BoundaryGroup*>(block);
    g->next = nullptr;
    g->flags = flags;
    g->count = 0;
    g->members = nullptr;
    BoundaryGroup** tail = &g_groups;
    while (*tail) tail = &(*tail)->next;
    *tail = g;
    return g;
}

// Refuses an entity that is in any group, so an object shared by two chains is listed with the
// first one alone. Returns 1 when added, 0 for a null group, a duplicate or a failed allocation.
int GroupMemberAddUnique(BoundaryGroup* group, const std::uint8_t* handle, ObjectId entity) {
    if (!group || InAnyGroup(entity)) return 0;
    return MemberAppend(group, handle, entity);
}

// Looks for a duplicate in this group alone, so the same entity may stand in several groups,
// unlike with GroupMemberAddUnique.
int GroupMemberAdd(BoundaryGroup* group, const std::uint8_t* handle, ObjectId entity) {
    if (!group || InGroup(group, entity)) return 0;
    return MemberAppend(group, handle, entity);
}

// Walks the links rather than the nodes, so the first group needs no special case. The group is
// unlinked before its members and its block are freed; a null group, or one not in the list,
// changes nothing.
void BoundaryGroupRemove(BoundaryGroup* group) {
    for (BoundaryGroup** at = &g_groups; *at; at = &(*at)->next) {
        if (*at != group) continue;
        *at = group->next;
        for (BoundaryGroupMember* m = group->members; m;) {
            BoundaryGroupMember* next = m->next;
            MemFree(m);
            m = next;
        }
        MemFree(group);
        return;
    }
}

void BoundaryGroupsFree() {
    while (g_groups) BoundaryGroupRemove(g_groups);
}

int BoundaryGroupCount() {
    int n = 0;
    for (const BoundaryGroup* g = g_groups; g; g = g->next) ++n;
    return n;
}

// ---- Polylines from chains
// ----------------------------------------------------------------------------------

void HatchChainMappingGet(HatchChainMapping* out) {
    // Chain plane → world → the object coordinates of the current user plane's normal.
    Vector3 z(0.0, 0.0, 1.0), normal;
    // The direction of the user plane's z axis in the world fixes the object coordinates in which
    // the polylines are stored.
    VectorUcsToWorld(&z, &normal);
    Transform34 toPlane;
    TransformToNormal(&toPlane, &normal);
    ComposeTransforms(&out->transform, &EntityChainPlaneTransform(), &toPlane);
    const Transform34& t = out->transform;
    // The sign of the plane's 2 by 2 determinant tells whether orientation is kept: a mapping that
    // turns x into -x and keeps y gives -1 and sets the flag, while a plain rotation gives +1.
    const double det = t.m[0][0] * t.m[1][1] - t.m[0][1] * t.m[1][0];
    out->flags = det < 0.0 ? kChainMappingMirrors : 0;
}

// Makes one closed polyline of the whole chain and stores its id in chain->entity. Four lines of a
// square give four vertices, the closing flag supplying the last side. Returns -1, with the chain
// untouched, when the chain is empty or the header is refused.
int BoundaryPolylineFromChain(EntityChain* chain) {
    if (!chain || !chain->first) return -1;
    HatchChainMapping m;
    HatchChainMappingGet(&m);
    const ObjectId header = PolylineBegin(m, chain->first->start);
    if (header == kNullObjectId) return -1;
    for (const ChainRecord* r = chain->first; r; r = r->next)
        if (!RecordVertices(m, r)) break;
    PolylineEnd(header, true);
    chain->entity = header;
    return 0;
}

// Splits the chain into runs. Two lines, three pieces of polyline P and an arc give an open
// polyline with three vertices, P itself, and an open polyline with two vertices; all three go
// into the set. Returns -1 for an empty chain or a refused header.
int BoundaryPolylinesFromChain(EntityChain* chain, SelectionSet* set) {
    if (!chain || !chain->first) return -1;
    HatchChainMapping m;
    HatchChainMappingGet(&m);
    ObjectId any = kNullObjectId;
    for (const ChainRecord* r = chain->first; r;) {
        const BoundaryEdge* e = BoundaryRecordEdge(r);
        if (e && e->origin == kEdgeFromPolyline && e->polyline != kNullObjectId) {
            // The existing polyline serves; its following pieces are skipped.
            const ObjectId polyline = e->polyline;
            // The chain may meet the same polyline in two separate runs, so the set is asked
            // first.
            if (set && !SetHas(set, polyline)) SelSetAdd(set, polyline, nullptr, nullptr, 0);
            // Keeps the first polyline of the chain, existing or new. It reaches chain->entity at
            // the end just when its id is in g_made.
            if (any == kNullObjectId) any = polyline;
            while (r) {
                const BoundaryEdge* f = BoundaryRecordEdge(r);
                if (!f || f->origin != kEdgeFromPolyline || f->polyline != polyline) break;
                r = r->next;
            }
            continue;
        }
        // A run of other records: one open polyline ending where the run ends.
        const ObjectId header = PolylineBegin(m, r->start);
        if (header == kNullObjectId) return -1;
        const ChainRecord* last = r;
        while (r) {
            const BoundaryEdge* f = BoundaryRecordEdge(r);
            // The run must stop on the same conditions that the test at the top of the outer loop
            // uses, so that the next pass takes this record as an existing polyline.
            if (f && f->origin == kEdgeFromPolyline && f->polyline != kNullObjectId) break;
            if (!RecordVertices(m, r)) break;
            last = r;
            r = r->next;
        }
        // An open polyline has no closing side, so the end of the last record needs a vertex of
        // its own. Its bulge is 0, as no segment follows it.
        VertexAdd(m, last->end, 0.0, nullptr);
        PolylineEnd(header, false);
        if (set) SelSetAdd(set, header, nullptr, nullptr, 0);
        if (any == kNullObjectId) any = header;
    }
    // The chain is marked built; its own polyline, when made, is the first.
    chain->entity = IsMade(any) ? any : kNullObjectId;
    return 0;
}

int HatchMadePolylineCount() {
    return static_cast<int>(g_made.size());
}

ObjectId HatchMadePolylineAt(int i) {
    return i >= 0 && i < static_cast<int>(g_made.size()) ? g_made[i] : kNullObjectId;
}

// Forgets the ids; the polylines themselves stay in the drawing.
void HatchMadePolylinesClear() {
    g_made.clear();
}

// ---- The hatch of a context
// -----------------------------------------------------------------------------------

int HatchFromContext(HatchContext* c, int preview) {
    HatchSets& sets = HatchSetsGet();
    SelectionSet* work = SelSetNew();
    const std::vector<ObjectId> selected = Members(c->selection);
    for (ObjectId id : selected) SelSetAdd(work, id, nullptr, nullptr, 0);
    // Marks where this call's polylines begin in g_made, so the cleanup in step 6 leaves those
    // made earlier alone.
    const std::size_t madeBefore = g_made.size();
    BoundaryGroupsFree();

    // 2. The polylines of the chains.
    bool islandBuilt = false;
    ObjectId reference = kNullObjectId;
    for (EntityChain* chain = c->chains; chain; chain = chain->next) {
        // A chain that already has its polyline is not built a second time.
        if (!chain->first || chain->entity != kNullObjectId) continue;
        int code = 0;
        // An island-style chain may reuse existing polylines and give several open ones, all put
        // in the work set by the callee. Any other chain gives one closed polyline, which is added
        // here.
        if (ChainFlags(chain) & kTraceChainIslandStyle) {
            code = BoundaryPolylinesFromChain(chain, work);
            islandBuilt = true;
        } else {
            code = BoundaryPolylineFromChain(chain);
            if (code == 0) {
                SelSetAdd(work, chain->entity, nullptr, nullptr, 0);
                if ((ChainFlags(chain) & kTraceChainFirstOfPick) && reference == kNullObjectId)
                    reference = chain->entity;
            }
        }
        if (code != 0) {
            if (c->dialog)
                DialogRunWithPickEntry(kHatchBuildFailedDialog, nullptr, nullptr);
            else
                ConsolePrint("%s\n", Msg495(kHatchNotMadeText, "No hatch was made."));
            BoundaryGroupsFree();
            SelSetDelete(work);
            return code;
        }
    }
    // Set even when null, so a reference left from an earlier hatch does not survive into this
    // one.
    HatchReferenceBoundarySet(reference);

    // 3. The groups.
    if (!selected.empty()) {
        BoundaryGroup* g = BoundaryGroupNew(kBoundaryGroupSelected);
        for (ObjectId id : selected) {
            const ObjectId source = MadePolylineSource(id);
            // When a selected polyline has a source object recorded, the source is grouped in its
            // place, so the association later goes to that object.
            GroupMemberAddUnique(g, nullptr, source != kNullObjectId ? source : id);
        }
        if (g && g->count == 0) BoundaryGroupRemove(g);
    }
    if (c->keepBoundaries) {
        // The kept-boundary routine keeps polylines of either kind (see HatchKeptBoundaries).
        if (islandBuilt || HatchObjectKind() == 0) HatchKeptBoundaries(work);
        for (ObjectId id : Members(work)) {
            // The selected objects are in the work set too and already have their group, so here
            // each remaining polyline gets a group of its own.
            if (InAnyGroup(id)) continue;
            BoundaryGroup* g = BoundaryGroupNew(kBoundaryGroupTraced);
            GroupMemberAddUnique(g, nullptr, id);
        }
    } else {
        ChainGroups(c);
    }

    // 4. The dialog's pattern settings become the drawing's.
    if (c->dialog && c->pattern) HatchPatternSettingsApply(*c->pattern);

    // 5. The hatch.
    if (sets.redraw && !SelSetIsClosed(sets.redraw))
        for (ObjectId id : selected) SelSetAdd(sets.redraw, id, nullptr, nullptr, 0);
    // HatchCreate is passed flags and nothing else, so the boundaries and the pattern settings
    // have to be in program-wide state before it is called.
    PreviousSelectionReset();
    SelSetCopy(SelectionPreviousSet(), work);
    // Read after the groups are built, because ChainGroups may have cleared it.
    const int associative = c->associative;
    const std::int64_t made =
        HatchCreate(associative ? kHatchReportNothing : kHatchReportNothing | kHatchNotAssociative);
    // A positive result is the id of the hatch; zero or a negative value means none was made.
    c->hatch = made > 0 ? static_cast<ObjectId>(made) : kNullObjectId;
    if (made <= 0) ConsolePrint("%s\n", Msg495(kHatchNotMadeText, "No hatch was made."));

    // 6. The boundaries, the explode request, the links.
    if (c->hatch != kNullObjectId) {
        if (!c->keepBoundaries) {
            for (std::size_t i = madeBefore; i < g_made.size(); ++i) {
                const ObjectId id = g_made[i];
                // An object the user selected is never erased, even if its id lies in this call's
                // part of the list.
                if (std::find(selected.begin(), selected.end(), id) != selected.end()) continue;
                EraseMade(id);
            }
            // The chains would otherwise still name polylines that have just been erased, and a
            // later call would skip them as already built.
            for (EntityChain* chain = c->chains; chain; chain = chain->next) chain->entity = kNullObjectId;
            g_made.resize(madeBefore);
        }
        const char* current = HatchSettingsGet().name;
        if (InputStateGet().interpreterCommandMode && current[0] == '*' && c->pattern)
            c->pattern->explode = 1;
        if (HatchExplodeRequested()) {
            // A "*" pattern put its pieces in the drawing itself: there is no hatch to explode or link.
            c->hatch = kNullObjectId;
            if (c->pattern) c->pattern->explode = 0;
        } else if (c->pattern && c->pattern->explode && !preview) {
            // A preview keeps the hatch whole and leaves the explode request standing for the real
            // run. After an explode the id is nulled, which also skips the redraw below.
            IgnoreResult(BlockExplode(c->hatch, nullptr));
            c->pattern->explode = 0;
            c->hatch = kNullObjectId;
        } else if (c->associative) {
            // Each grouped object is linked to the hatch, so that the hatch can be found from its
            // boundary. This needs the groups, which is why they are not freed until step 7.
            for (const BoundaryGroup* g = g_groups; g; g = g->next)
                for (const BoundaryGroupMember* m = g->members; m; m = m->next)
                    IgnoreResult(ObjectHatchLinkAdd(m->entity, kNullObjectId, c->hatch, kHatchLinkBoundary));
            if (c->keepBoundaries) {
                const std::vector<ObjectId> kept = Members(work);
                if (!islandBuilt && HatchObjectKind() == 1) {
                    for (ObjectId id : kept)
                        IgnoreResult(ObjectHatchLinkAdd(id, kNullObjectId, c->hatch, kHatchLinkKeptKind));
                } else if (!kept.empty()) {
                    for (ObjectId id : kept)
                        IgnoreResult(ObjectHatchLinkAdd(id, kNullObjectId, c->hatch, kHatchLinkKept));
                    // Object kind 1 can reach this branch only when an island-style chain was
                    // built, since the branch above takes the other case; the message tells the
                    // user that polylines were kept instead.
                    if (InputShouldEchoPrompts() && HatchObjectKind() == 1)
                        ConsolePrint("%s\n",
                                     Msg495(kHatchKeptKindText, "Island boundaries are kept as polylines."));
                }
            }
            HatchAssocWrite(c->hatch, c, c->referencePoint);
        }
        if (c->hatch != kNullObjectId) EntityRedraw(c->hatch);
    }

    // 7.
    BoundaryGroupsFree();
    SelSetDelete(work);
    return 0;
}

void HatchAssociationsRemove() {
    const ObjectId hatch = ReaderId();
    if (hatch == kNullObjectId) return;
    std::uint8_t handle[8];
    // The handle and the boundary objects are gathered while the hatch still exists. The links are
    // removed after the erase, by the saved handle, so they no longer depend on the hatch being
    // readable.
    ExtDataHandleBytesOfId(hatch, handle);
    SelectionSet* members = SelSetNew();
    IgnoreResult(HatchBoundaryObjectsCollect(members, nullptr, kHatchAssocHatch, 0));
    EntityErase(hatch);
    if (EntityLoadById(hatch) == 0) {
        CurrentEntityDbErase();
        IgnoreResult(CurrentObjectRelease());
    }
    for (ObjectId id : Members(members)) IgnoreResult(ObjectHatchLinkRemove(id, handle));
    SelSetDelete(members);
    BoundaryGroupsFree();
}

void HatchKeptBoundaries(SelectionSet* work) {
    (void)work;
}

ObjectId HatchReferenceBoundary() {
    return g_reference;
}

void HatchReferenceBoundarySet(ObjectId polyline) {
    g_reference = polyline;
}

// Drops the module's state without touching the drawing: polylines already made stay where they
// are.
void HatchFromChainsReset() {
    BoundaryGroupsFree();
    g_made.clear();
    g_reference = kNullObjectId;
}

}  // namespace drafter
