// The boundary pick loop and the island search.
#include "commands/hatch/boundary_pick.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/hatch/boundary_edges.h"
#include "commands/hatch/boundary_trace.h"
#include "commands/dialogs/dialog_fields.h"
#include "commands/hatch/hatch_state.h"
#include "display/display_list.h"
#include "display/screen_output.h"
#include "editing/entity_chain.h"
#include "editing/selection_set.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "input/object_select.h"

namespace drafter {

namespace {

// Asks for points in a loop, traces the closed outline around each one and appends it to the
// context's chain list; with island detection on, it then traces the loops lying inside that
// outline. A round runs in a fixed order: prompt, edge list, trace, duplicate check, numbering,
// island search. The edge lists and selection sets are module globals shared by all these steps,
// so a second loop cannot run inside the first. Each accepted chain carries its flags and pick
// number in its command words, and undo depends on both.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// The current and the saved list are owned here. A list moves from one to the other by pointer,
// and the side that gives it up is set to null, so that it is never freed twice.
BoundaryEdgeList* g_edges = nullptr;
BoundaryEdgeList* g_saved = nullptr;
SelectionSet* g_islands = nullptr;
SelectionSet* g_search = nullptr;
std::string g_error;
// BoundaryPickLoop fills this before every pick and both trace functions read it;
// BoundaryPickReset leaves it alone.
Point3 g_direction;

const char* Msg491(int item, const char* fallback) {
    return MsgTextOr(kPickGroup, item, fallback);
}
const char* Msg495(int item, const char* fallback) {
    return MsgTextOr(kTraceGroup, item, fallback);
}

// Returned by reference, so that callers can assign, set or mask the bits in place.
std::uintptr_t& Flags(EntityChain* chain) {
    return chain->commandWords[0];
}
std::uintptr_t& PickNumber(EntityChain* chain) {
    return chain->commandWords[1];
}

// Frees the chains of the list whose flags share a bit with mask; the others keep their order.
void DropChains(EntityChain** list, std::uintptr_t mask) {
    bool changed = false;
    // Walks the links rather than the chains, so removing the head needs no special case: *list
    // itself is rewritten.
    for (EntityChain** at = list; *at;) {
        EntityChain* chain = *at;
        if (chain->commandWords[0] & mask) {
            *at = chain->next;
            // The list already skips this chain; cutting its own link as well means that it stands
            // alone when it is freed.
            chain->next = nullptr;
            if (EntityChainFree(&chain)) changed = true;
        } else {
            at = &chain->next;
        }
    }
    // One redraw flush after all removals instead of one for each chain.
    if (changed) EntityChainFlushRedraw(0);
}

// A null pointer and an allocated list without edges count the same, so a list that passes this
// test may be dereferenced.
bool Empty(const BoundaryEdgeList* list) {
    return !list || !list->first;
}

// Empties the chain but keeps the chain object. BoundaryTraceIslands traces into the same object
// again after a rejected loop, and BoundaryPickLoop frees it when the pick fails.
void ReleaseChain(EntityChain* chain) {
    if (EntityChainRelease(chain)) EntityChainFlushRedraw(0);
    chain->first = nullptr;
}

// The trace failures: a dialog in dialog mode, else the message on the command line.
void Report(const HatchContext* c, int entry, EntityChain* chain, const Point3* point, int item,
            const char* fallback) {
    if (c->dialog)
        DialogRunWithPickEntry(entry, chain, point);
    else
        ConsolePrint("%s", Msg495(item, fallback));
}

void FreeSearch() {
    if (g_search) SelSetDelete(g_search);
    g_search = nullptr;
}

// The saved list becomes the current one when it has edges.
void RestoreSaved() {
    if (Empty(g_saved)) return;
    // The current list has to go before its pointer is overwritten, or its edges would be lost.
    BoundaryEdgeListFree(&g_edges);
    g_edges = g_saved;
    g_saved = nullptr;
}

// The current list is kept as the saved one when that one is empty; otherwise it is freed.
void SaveCurrent() {
    // Only the first call after a restore keeps the list. Later calls find the full list already
    // saved and free the narrowed one, so a reduced list never replaces the full one.
    if (Empty(g_saved)) {
        // The saved list may be allocated and still have no edges, so it is freed before the
        // pointer is replaced.
        BoundaryEdgeListFree(&g_saved);
        g_saved = g_edges;
        g_edges = nullptr;
    } else {
        BoundaryEdgeListFree(&g_edges);
    }
}

// The set the edge lists come from: the boundary set when it has members, else everything visible.
SelectionSet* BoundarySetOrNull() {
    // Null means that no boundary set limits the search. A set returned from here still belongs to
    // the hatch sets: callers copy it or test membership and do not delete it.
    SelectionSet* set = HatchSetsGet().boundary;
    return set && !SelSetIsClosed(set) && SelSetCount(set) > 0 ? set : nullptr;
}

int BuildFromView(BoundaryEdgeList** edges) {
    ConsolePrint("%s", Msg495(kTraceLooking, "Looking at everything visible...\n"));
    return BoundaryEdgesFromView(BoundarySetOrNull(), edges);
}

// ---- Polygons for the island search
// --------------------------------------------------------------------------

struct Q {
    double x, y;
};

// Turns the start vector about the centre by a fixed step, so sine and cosine are computed once
// per arc. The end point is not written: ObjectInside adds it, and in an outline the next record's
// start supplies it.
void ArcPoints(const Point3& start, const Point3& centre, double sweep, double radius, bool withStart,
               std::vector<Q>* out) {
    // The chord count follows the sweep: half a turn gives pi / (2 pi / 32) = 16 chords, a full
    // turn 32. The clamp below keeps a zero sweep at one chord, so the step never divides by zero.
    int n = static_cast<int>(std::ceil(std::fabs(sweep) / (kTwoPi / kPickChordsPerTurn)));
    n = std::clamp(n, 1, kPickChordsMax);
    (void)radius;
    // The step keeps the sign of the sweep, so clockwise arcs turn the right way without a
    // separate case.
    const double step = sweep / n;
    const double c = std::cos(step), s = std::sin(step);
    double u = start.x - centre.x, v = start.y - centre.y;
    if (withStart) out->push_back({start.x, start.y});
    for (int i = 1; i < n; ++i) {
        const double nu = u * c - v * s, nv = u * s + v * c;
        u = nu;
        v = nv;
        out->push_back({centre.x + u, centre.y + v});
    }
}

// Even-odd test with a ray towards +x. For the square (0,0), (4,0), (4,4), (0,4) and the point
// (1,1), only the side x = 4 lies to the right, so the flag flips once and the answer is true. An
// empty polygon gives false, since the loop body never runs.
bool InsidePolygon(const std::vector<Q>& poly, Q p) {
    bool inside = false;
    const std::size_t n = poly.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Q& a = poly[i];
        const Q& b = poly[j];
        // On an edge: not inside.
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double l2 = ex * ex + ey * ey;
        // A zero-length edge has no direction to project on, and it is passed over here.
        if (l2 > 0.0) {
            const double t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / l2, 0.0, 1.0);
            if (std::hypot(a.x + ex * t - p.x, a.y + ey * t - p.y) <= kPickPointTolerance) return false;
        }
        // One strict comparison for both ends counts a vertex shared by two edges once. It also
        // rejects horizontal edges, so the division by b.y - a.y never sees zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// Whether every piece of the object lies inside the polygon.
bool ObjectInside(ObjectId entity, const std::vector<Q>& poly) {
    BoundaryEdgeList* scratch = nullptr;
    if (BoundaryEdgeListAlloc(&scratch) != 0) return false;
    // The converter takes no list argument and works on the module's current one, so the scratch
    // list is made current for one call. The held list must be put back before the scratch list is
    // freed, or the current pointer would be left on a local variable.
    BoundaryEdgeList** held = BoundaryEdgeListCurrent();
    BoundaryEdgeListMakeCurrent(&scratch);
    BoundaryEntityConvert(entity);
    BoundaryEdgeListMakeCurrent(held);
    // An object that converts to no edges is not inside.
    bool inside = scratch->first != nullptr;
    std::vector<Q> samples;
    for (const BoundaryEdge* e = scratch->first; e && inside; e = e->next) {
        samples.clear();
        if (e->kind == kEdgeLine) {
            samples.push_back({e->start.x, e->start.y});
            samples.push_back({e->end.x, e->end.y});
        } else {
            // The bulge is the tangent of a quarter of the sweep: bulge 1 gives 4 atan(1) = pi,
            // half a turn, and a negative bulge gives a clockwise sweep.
            const double sweep = e->kind == kEdgeCircle ? kTwoPi : 4.0 * std::atan(e->bulge);
            ArcPoints(e->start, e->centre, sweep, e->radius, true, &samples);
            samples.push_back({e->end.x, e->end.y});
        }
        for (const Q& s : samples)
            if (!InsidePolygon(poly, s)) {
                inside = false;
                break;
            }
    }
    BoundaryEdgeListFree(&scratch);
    return inside;
}

bool InAnyChain(const HatchContext* c, ObjectId entity) {
    for (EntityChain* chain = c->chains; chain; chain = chain->next)
        for (const ChainRecord* r = chain->first; r; r = r->next) {
            const BoundaryEdge* e = BoundaryRecordEdge(r);
            // A polyline piece is known by its polyline as well as by its source, so both are
            // compared.
            if (r->source == entity || (e && e->polyline == entity)) return true;
        }
    return false;
}

// The source of the edge nearest the point (the polyline for a polyline piece), or null.
ObjectId NearestSource(BoundaryEdgeList* edges, const Point3& p) {
    ObjectId best = kNullObjectId;
    double bestD = 0.0;
    for (const BoundaryEdge* e = edges ? edges->first : nullptr; e; e = e->next) {
        double d = 0.0;
        if (e->kind == kEdgeLine) {
            const double ex = e->end.x - e->start.x, ey = e->end.y - e->start.y;
            const double l2 = ex * ex + ey * ey;
            const double t =
                l2 > 0.0 ? std::clamp(((p.x - e->start.x) * ex + (p.y - e->start.y) * ey) / l2, 0.0, 1.0)
                         : 0.0;
            d = std::hypot(e->start.x + ex * t - p.x, e->start.y + ey * t - p.y);
        } else {
            d = std::fabs(std::hypot(p.x - e->centre.x, p.y - e->centre.y) - e->radius);
        }
        // While best is still null, bestD holds no distance yet, so the edge is taken whatever its
        // distance.
        if (best == kNullObjectId || d < bestD) {
            best = e->origin == kEdgeFromPolyline ? e->polyline : e->source;
            bestD = d;
        }
    }
    return best;
}

void RemoveEntity(SelectionSet* set, ObjectId entity) {
    SelectionMember m;
    m.entity = entity;
    SelSetRemove(set, m, 0);
}

// Traces the islands among the objects inside the accepted chain.
int IslandSearch(HatchContext* c, EntityChain* chain) {
    // Texts and object entities touching the boundary go to the chain module's text set.
    EntityChainSelectTexts(chain);
    if (!chain->first) return 0;
    PreviousSelectionReset();
    if (!IslandCandidatesSelect(chain)) {
        AlertBox(Msg491(kPickNoPieces, "The boundary has no pieces."));
        return 0;
    }
    // Must be read after IslandCandidatesSelect, which deletes the previous set and makes a new
    // one.
    SelectionSet* current = g_islands;
    // Objects the hatch already has in its own selection are not looked at as islands.
    if (c->selection && !SelSetIsClosed(c->selection) && SelSetCount(c->selection) > 0)
        SelSetSubtract(current, current, c->selection);
    if (SelSetCount(current) == 0) return 0;
    PromptLineShow(Msg491(kPickIslandsLooking, "Looking for islands..."));
    BoundaryEdgeList* edges = nullptr;
    // The edge list is made afresh from the objects still in the set, so the next trace cannot
    // meet those already removed. It returns false, after an alert, when no list can be allocated.
    auto rebuild = [&]() {
        BoundaryEdgeListFree(&edges);
        if (BoundaryEdgeListAlloc(&edges) != 0) {
            AlertBox(
                Msg491(kPickIslandsNoMemory, "The islands cannot be traced: no memory for an edge list."));
            return false;
        }
        BoundaryEdgesBuild(current, &edges, 0, 0);
        return true;
    };
    if (!rebuild()) return 0;
    // With a zero direction the tracer aims at the curve nearest the pick point, so each round
    // starts from the nearest object left.
    const double none[2] = {0.0, 0.0};
    // Every round takes at least one object out of the set, so the search ends.
    while (SelSetCount(current) > 0) {
        EntityChain* island = EntityChainCreate();
        if (!island) {
            g_error = Msg491(kPickNoMemory, "No memory for a boundary.");
            BoundaryEdgeListFree(&edges);
            return -1;
        }
        const int r = BoundaryTrace(c->pickPoint, none, &edges, island, 1);
        if (r == kTraceOpen || r == kTraceNoEdge || r == kTraceOnEdge) {
            // The object the trace started from cannot make an island: it leaves the set.
            int removed = ChainEntitiesRemoveFromSet(current, island);
            const ObjectId start = NearestSource(edges, c->pickPoint);
            if (removed == 0 && start != kNullObjectId) {
                RemoveEntity(current, start);
                ++removed;
            }
            EntityChainFree(&island);
            // If nothing could be removed, the next round would repeat this one without end.
            if (removed == 0 || r == kTraceNoEdge) break;
            if (SelSetCount(current) > 0 && !rebuild()) break;
            continue;
        }
        // On success the island belongs to c->chains and must not be freed here; a duplicate is
        // not linked, so it is.
        if (BoundaryChainIsDuplicate(&c->chains, island) == -1) {
            EntityChainFree(&island);
            break;
        }
        EntityChainHighlight(1, island);
        // Without the first-of-pick flag, which BoundaryPickLoop gives only to the outer boundary.
        Flags(island) = kTraceChainHighlighted;
        // The same number as the outer boundary, whose pick was counted before this search began,
        // so one undo takes both away.
        PickNumber(island) = static_cast<std::uintptr_t>(c->pickCounter);
        const int removed = ChainEntitiesRemoveFromSet(current, island);
        if (removed == 0) break;
        if (SelSetCount(current) > 0 && !rebuild()) break;
    }
    BoundaryEdgeListFree(&edges);
    return 0;
}

}  // namespace

// Gives the address of the pointer, because the list behind it is replaced during picks.
// BoundaryTraceIslands also compares against this address to decide whether the saved list takes
// part.
BoundaryEdgeList** BoundaryPickEdges() {
    return &g_edges;
}

BoundaryEdgeList** BoundaryPickSavedEdges() {
    return &g_saved;
}

// The text lives in g_error, so the pointer holds only until the next loop or reset clears it.
const char* BoundaryPickError() {
    return g_error.c_str();
}

// Null until IslandCandidatesSelect has run. Each further run with a non-empty chain deletes the
// set, so do not keep the pointer.
SelectionSet* BoundaryIslandSelection() {
    return g_islands;
}

void BoundaryPickReset() {
    BoundaryEdgeListFree(&g_edges);
    BoundaryEdgeListFree(&g_saved);
    if (g_islands) SelSetDelete(g_islands);
    g_islands = nullptr;
    FreeSearch();
    g_error.clear();
}

// ---- Chains ---------------------------------------------------------------------------------------------

int BoundaryChainIsDuplicate(EntityChain** list, EntityChain* chain) {
    for (EntityChain* old = *list; old; old = old->next) {
        // Chains marked as dropped do not count, so an undone boundary can be picked again.
        if (Flags(old) & kTraceChainDropped) continue;
        if (!old->first || !chain->first) continue;
        // The same loop may begin at another record: old A B C D matches new C D A B when the
        // comparison starts at the old chain's third record.
        for (ChainRecord* from = old->first; from; from = from->next) {
            ChainRecord* o = from;
            bool same = true;
            for (const ChainRecord* n = chain->first; n; n = n->next) {
                const BoundaryEdge* oe = BoundaryRecordEdge(o);
                const BoundaryEdge* ne = BoundaryRecordEdge(n);
                const double ob = oe ? oe->bulge : 0.0, nb = ne ? ne->bulge : 0.0;
                // Only start points are compared, since in a closed loop each end is the next
                // record's start. The bulge tells apart arcs that share their ends and is ignored
                // for lines.
                if (o->kind != n->kind ||
                    std::hypot(o->start.x - n->start.x, o->start.y - n->start.y) > kPickPointTolerance ||
                    (n->kind != kChainPieceLine && std::fabs(ob - nb) > kPickBulgeTolerance)) {
                    same = false;
                    break;
                }
                o = o->next ? o->next : old->first;  // the walk goes round the old chain
            }
            if (same) return -1;
        }
    }
    // Any old link is cut first, so that the chain becomes the true end of the list.
    chain->next = nullptr;
    EntityChain** tail = list;
    while (*tail) tail = &(*tail)->next;
    *tail = chain;
    return 0;
}

int ChainEntitiesRemoveFromSet(SelectionSet* set, EntityChain* chain) {
    if (!set || !chain) return 0;
    int removed = 0;
    for (const ChainRecord* r = chain->first; r; r = r->next) {
        const BoundaryEdge* e = BoundaryRecordEdge(r);
        const ObjectId id = e && e->origin == kEdgeFromPolyline ? e->polyline : r->source;
        SelectionMember m;
        m.entity = id;
        // Null sources are skipped and only removals that succeed are counted. Callers take zero
        // to mean that the set did not shrink and stop on it.
        if (id != kNullObjectId && SelSetRemove(set, m, 0) >= 0) ++removed;
    }
    return removed;
}

int IslandCandidatesSelect(EntityChain* chain) {
    if (!chain || !chain->first) return 0;
    std::vector<Q> poly;
    for (const ChainRecord* r = chain->first; r; r = r->next) {
        // A line or a nearly flat arc adds only its start; the next record adds its end, and the
        // polygon closes from the last point to the first.
        if (r->kind == kChainPieceLine || std::fabs(r->sweep) < 1e-9)
            poly.push_back({r->start.x, r->start.y});
        else
            ArcPoints(r->start, r->centre, r->sweep, r->radius, true, &poly);
    }
    if (g_islands) SelSetDelete(g_islands);
    g_islands = SelSetNew();
    const HatchContext& c = HatchContextGet();
    SelectionSet* boundary = BoundarySetOrNull();
    std::vector<ObjectId> objects;
    BoundarySpaceObjects(&objects);
    for (ObjectId id : objects) {
        // The boundary's own objects fail here too, because points on the outline count as not
        // inside.
        if (!ObjectInside(id, poly)) continue;
        // From the second pick on, objects that already form a chain are not offered again as
        // islands.
        if (c.pickCounter > 1 && InAnyChain(&c, id)) continue;
        if (boundary) {
            SelectionMember m;
            m.entity = id;
            if (!SelSetContains(boundary, m)) continue;
        }
        SelSetAdd(g_islands, id, nullptr, nullptr, 0);
    }
    // 1 says only that the outline had records; the set may still be empty, which the caller
    // checks by its count.
    return 1;
}

// ---- One pick ---------------------------------------------------------------------------------------------

int BoundaryTraceSimple(HatchContext* c, Point3* point, int flag, BoundaryEdgeList** edges,
                        EntityChain* chain) {
    (void)point;
    const int answer = BoundaryPointPrompt();
    if (answer != 0) return answer;
    // Built only when there are no edges yet, so later picks reuse the list of the first.
    if (Empty(*edges)) {
        const int built = BuildFromView(edges);
        // A user break turns into a cancel, which is negative and ends the loop. Other failures
        // return kPickNothing, and the user is asked again.
        if (built == kEdgeUserBreak) return kPickCancel;
        if (built != 0) {
            if (c->dialog) DialogRunWithPickEntry(kPickDialogNoEdges, nullptr, nullptr);
            return kPickNothing;
        }
    }
    const double dir[2] = {g_direction.x, g_direction.y};
    const int r = BoundaryTrace(c->pickPoint, dir, edges, chain, flag);
    switch (r) {
        case kTraceOnEdge:
            Report(c, kPickDialogOnEdge, nullptr, &c->pickPoint, kTraceOnEdgeText,
                   "The point lies on a boundary object.\n");
            ReleaseChain(chain);
            return kPickNothing;
        case kTraceOutside:
            Report(c, kPickDialogOutside, chain, &c->pickPoint, kTraceOutsideText,
                   "The point lies outside the boundary.\n");
            // Released only after the report, because the dialog is given the chain.
            ReleaseChain(chain);
            return kPickNothing;
        case kTraceOpen:
            Report(c, kPickDialogOpen, chain, &c->pickPoint, kTraceOpenText,
                   "The boundary does not close.\n");
            ReleaseChain(chain);
            return kPickNothing;
        case kTraceNoEdge:
            Report(c, kPickDialogNoEdges, nullptr, nullptr, kTraceNoEdgeText,
                   "No boundary can be found around the point.\n");
            ReleaseChain(chain);
            return kPickNothing;
        default:
            return kPickTraced;
    }
}

int BoundaryTraceIslands(HatchContext* c, Point3* point, int flag, BoundaryEdgeList** edges,
                         EntityChain* chain) {
    (void)point;
    const int answer = BoundaryPointPrompt();
    if (c->pickCounter == 0 && answer == 0) c->referencePoint = c->pickPoint;
    if (answer != 0) {
        // The list is set aside on undo, and the next answered pick gets it back through
        // RestoreSaved.
        if (answer == kPickUndo && Empty(g_saved) && edges == &g_edges) SaveCurrent();
        return answer;
    }
    // The previous pick may have left a list without the objects of rejected loops; this pick
    // starts from the full one again. A list passed in by another caller is left as it is.
    if (edges == &g_edges) RestoreSaved();
    if (Empty(*edges)) {
        const int built = BuildFromView(edges);
        if (built == kEdgeUserBreak) return kPickCancel;
        if (built != 0) {
            DialogRunWithPickEntry(kPickDialogNoEdges, nullptr, nullptr);
            return kPickNothing;
        }
    }
    // The search set: the boundary set, else what the view gave.
    FreeSearch();
    g_search = SelSetNew();
    SelectionSet* from = BoundarySetOrNull();
    if (!from) from = BoundaryViewSelection();
    // A copy, because rejected loops take members out of it and the boundary set must stay whole.
    if (from) SelSetCopy(g_search, from);
    const double dir[2] = {g_direction.x, g_direction.y};
    for (;;) {
        const int r = BoundaryTrace(c->pickPoint, dir, edges, chain, flag);
        if (r == kTraceOnEdge) {
            Report(c, kPickDialogOnEdge, nullptr, &c->pickPoint, kTraceOnEdgeText,
                   "The point lies on a boundary object.\n");
            ReleaseChain(chain);
            FreeSearch();
            return kPickNothing;
        }
        if (r == kTraceNoEdge) {
            Report(c, kPickDialogIslandsNoEdge, nullptr, nullptr, kTraceNoEdgeText,
                   "No boundary can be found around the point.\n");
            if (edges == &g_edges) RestoreSaved();
            ReleaseChain(chain);
            FreeSearch();
            return kPickNothing;
        }
        if (r == kTraceOutside || r == kTraceOpen) {
            // The loop found does not hold the point: its objects leave the search and the rest is traced
            // again.
            if (edges == &g_edges)
                SaveCurrent();
            else
                BoundaryEdgeListFree(edges);
            const int removed = ChainEntitiesRemoveFromSet(g_search, chain);
            // Every further round needs a smaller set; otherwise the same loop would be traced
            // again forever.
            if (removed == 0 || SelSetCount(g_search) == 0) {
                Report(c, kPickDialogIslandsNoEdge, nullptr, nullptr, kTraceNoEdgeText,
                       "No boundary can be found around the point.\n");
                if (edges == &g_edges) RestoreSaved();
                ReleaseChain(chain);
                FreeSearch();
                return kPickNothing;
            }
            ReleaseChain(chain);
            // A new list is needed, as the old one has just been saved or freed.
            if (BoundaryEdgeListAlloc(edges) != 0) {
                AlertBox(Msg495(kTraceSetNoMemory, "No memory for a boundary set."));
                FreeSearch();
                return kPickNothing;
            }
            BoundaryEdgesBuild(g_search, edges, kEdgeBuildDropRestored | 0x800, 0);
            continue;
        }
        // If a loop was rejected, the saved list already holds every edge, and the narrowed list
        // must not take its place.
        if (edges == &g_edges && Empty(g_saved)) {
            // Kept for the next pick, which starts from everything again.
            BoundaryEdgeListFree(&g_saved);
            BoundaryEdgeListAlloc(&g_saved);
            for (const BoundaryEdge* e = (*edges)->first; e; e = e->next) BoundaryEdgeAppend(g_saved, *e);
        }
        FreeSearch();
        return kPickTraced;
    }
}

// ---- The loop ---------------------------------------------------------------------------------------------

int BoundaryPickLoop(HatchContext* c, int directionIndex) {
    g_error.clear();
    if (c->selection && !SelSetIsClosed(c->selection) && SelSetCount(c->selection) > 0)
        SelSetHighlightCurrentView(c->selection);
    for (EntityChain* chain = c->chains; chain; chain = chain->next) {
        EntityChainHighlight(1, chain);
        // Bits outside the kept mask, left from earlier work on these chains, are cleared before
        // the first pick.
        Flags(chain) &= kTraceChainKept;
    }
    const bool islands = HatchIslandDetection() != 0;
    int result = 0;
    // Only the end and cancel answers are negative; a failed pick and an undo are positive and
    // lead to another prompt.
    while (result >= 0) {
        EntityChain* chain = EntityChainCreate();
        if (!chain) {
            g_error = Msg491(kPickNoMemory, "No memory for a boundary.");
            return -1;
        }
        if (islands) {
            RayDirectionGet(directionIndex, &g_direction);
            result = BoundaryTraceIslands(c, &c->pickPoint, 1, &g_edges, chain);
        } else {
            if (RayDirectionIndex() != directionIndex) HatchDialogStateGet().directionIndex = directionIndex;
            RayDirectionGet(RayDirectionIndex(), &g_direction);
            result = BoundaryTraceSimple(c, &c->pickPoint, 1, &g_edges, chain);
        }
        // From here on the chain exists only for a traced pick; the other branches must not touch
        // it.
        if (result != kPickTraced) EntityChainFree(&chain);
        if (result == kPickUndo) {
            if (c->pickCounter > 0) {
                // Everything made by the last pick goes together: if pick 3 gave a boundary and
                // two islands, all three chains carry number 3, and the counter returns to 2.
                for (EntityChain* old = c->chains; old; old = old->next)
                    if (PickNumber(old) == static_cast<std::uintptr_t>(c->pickCounter) &&
                        !(Flags(old) & kTraceChainDropped)) {
                        Flags(old) |= kTraceChainDropped;
                        EntityChainHighlight(0, old);
                    }
                DropChains(&c->chains, kTraceChainDropped);
                --c->pickCounter;
            } else {
                ConsolePrint("%s", Msg491(kPickNothingToUndo, "Nothing to undo.\n"));
            }
            continue;
        }
        if (result != kPickTraced) continue;
        if (BoundaryChainIsDuplicate(&c->chains, chain) == -1) {
            if (c->dialog)
                DialogRunWithPickEntry(kPickDialogDuplicate, chain, nullptr);
            else
                ConsolePrint("%s", Msg491(kPickDuplicate, "That boundary is already chosen.\n"));
            EntityChainFree(&chain);
            continue;
        }
        // Counted only after the duplicate check, so a refused pick uses no number, and before the
        // island search, which reads the counter.
        ++c->pickCounter;
        // The first pick's point is the hatch's internal point (the island search sets it as it reads it).
        if (c->pickCounter == 1 && !islands) c->referencePoint = c->pickPoint;
        EntityChainHighlight(1, chain);
        Flags(chain) = kTraceChainHighlighted | kTraceChainFirstOfPick;
        PickNumber(chain) = static_cast<std::uintptr_t>(c->pickCounter);
        if (islands && IslandSearch(c, chain) < 0) return -1;
    }
    DropChains(&c->chains, kTraceChainDropped);
    // A normal end leaves the chosen boundaries highlighted; a cancel takes the highlight off
    // every chain that carries the flag.
    const std::uintptr_t unlit = result == kPickEnd ? kTraceChainDropped : kTraceChainHighlighted;
    for (EntityChain* chain = c->chains; chain; chain = chain->next)
        if (Flags(chain) & unlit) EntityChainHighlight(0, chain);
    // Only the current list is freed. The saved one stays for a later loop, or until
    // BoundaryPickReset.
    BoundaryEdgeListFree(&g_edges);
    return result;
}

}  // namespace drafter
