// Temporary entity chains: holders, lists, release, highlight with its redraw queue, preparation and the
// selection of the texts a chain's outline meets.
#include "editing/entity_chain.h"

#include <cmath>
#include <new>
#include <unordered_map>
#include <vector>

#include "database/api/api_annotation.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/selection_set.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "geometry/plane_helpers.h"
#include "geometry/scalar_math.h"
#include "geometry/tolerance.h"
#include "geometry/view_services.h"

namespace drafter {

namespace {

// The regeneration allocator's fatal message (its group and item).
constexpr int kRegenGroup = 485;
constexpr int kRegenNoMemory = 3;

// A record queued to be drawn highlighted again.
struct RehighlightNode {
    RehighlightNode* next;
    // Borrowed from its chain, so the record must not be freed before EntityChainFlushRedraw has
    // drained this queue.
    ChainRecord* record;
};

// The redraw queue is kept twice: as a linked list, which gives the order of drawing, and as the
// map queued, which finds duplicates. Both must hold the same entities, and redrawTail must be
// null whenever redraw is.
struct ChainModule {
    EntityChainHooks hooks;
    // Points at the command's own list head, not at a chain, so chains pushed later are seen too.
    // The head variable must outlive this pointer.
    EntityChain** highlighted = nullptr;  // the remembered list
    RedrawQueueNode* redraw = nullptr;
    RedrawQueueNode* redrawTail = nullptr;
    // The queued entities and their nodes, so that queueing stays constant-time per entity.
    std::unordered_map<ObjectId, RedrawQueueNode*> queued;
    RehighlightNode* rehighlight = nullptr;
    ChainRecord* beforeLast = nullptr;  // EntityChainLast's record before the last
    bool planeGiven = false;
    Vector3 planeNormal{0, 0, 1};
    Transform34 plane = [] {
        Transform34 t;
        TransformSetIdentity(&t);
        return t;
    }();
    SelectionSet* textSet = nullptr;
};

// The state is built on first use, so callers do not depend on the order in which static objects
// are initialised.
ChainModule& M() {
    static ChainModule m;
    return m;
}

int OutputOn() {
    return M().hooks.displayOutputOn ? M().hooks.displayOutputOn() : 0;
}

// The record-highlight routine: one piece drawn highlighted or normal.
int RecordHighlight(const ChainRecord* record, int on) {
    const EntityChainHooks& h = M().hooks;
    return h.pieceDraw ? h.pieceDraw(record, &M().plane, on) : 0;
}

// Loads the entity as the current entity and writes it back unchanged (closing it).
void WriteBackEntity(ObjectId entity) {
    // A load result of 0 means success; after a failed load nothing is written back, since the
    // current entity would not be this one.
    if (EntityLoadById(entity) == 0) EntityWriteBackA();
}

// The record-release routine: the temporary entity drawn for the piece written back and its source queued
// for redraw, while display output is on → 1 when that changed the display.
int RecordRelease(ChainRecord* record) {
    // While output is off the temporary id stays in the record, so a later call with output on can
    // still release it.
    if (record->temporary == kNullObjectId || !OutputOn()) return 0;
    WriteBackEntity(record->temporary);
    RedrawQueueAdd(record->source);
    record->temporary = kNullObjectId;
    return 1;
}

// The record-removal routine: record unlinked from the chain (previous is the record before it, or null)
// and freed → the record that followed it.
ChainRecord* RecordRemove(EntityChain* chain, ChainRecord* previous, ChainRecord* record) {
    // The successor is read before the record is freed. The caller keeps its own previous
    // unchanged after a removal, because that record now links straight to the returned one.
    ChainRecord* next = record->next;
    if (previous)
        previous->next = next;
    else
        chain->first = next;
    ChainRecordFree(record);
    return next;
}

void DrainIfChanged(int changed) {
    if (changed) EntityChainFlushRedraw(0);
}

// Sets up the module's plane: the given normal's plane, or the current user plane.
void PlaneSetUp() {
    // The plane is computed afresh at each call, so when no normal was given a change of the user
    // plane takes effect at the next highlight or text selection.
    ChainModule& m = M();
    if (m.planeGiven) {
        PlaneTransformOfNormal(&m.plane, &m.planeNormal);
        return;
    }
    const UcsTransformSet* u = UcsTransforms();
    ComposeTransforms(&m.plane, &u->userToWorld[0], &u->userToWorld[1]);
}

// Plane coordinates of the module's plane to the current user plane (the coordinates of point input).
Point3 ToUserPlane(const Point3& p) {
    // The conversion goes through world coordinates, and it uses the module's plane as last set
    // up, so PlaneSetUp has to run first.
    Point3 world, user;
    TransformPoint(&world, &p, &M().plane, 1);
    PointWorldToUcsPlane(&world, &user);
    return user;
}

// An answer of 0 means the vertex was accepted, so a missing hook answers 1, a refusal.
int PolygonVertex(int code, int mode, const Point3* point) {
    const EntityChainHooks& h = M().hooks;
    return h.polygonVertex ? h.polygonVertex(code, mode, point) : 1;
}

void ReplaySet(char replay, const char* text) {
    if (M().hooks.replaySet) M().hooks.replaySet(replay, text);
}

// An arc piece the polygon follows with chords: a real arc of positive radius.
bool Subdividable(const ChainRecord* r) {
    // Only a computed arc qualifies. A piece still marked kChainPieceArcUnswept gives just its
    // start point, like a line, which is why EntityChainPrepare should run before the text
    // selection. The finite checks keep NaN and infinity out of the chord arithmetic.
    return r->kind == kChainPieceArc && r->radius > 0.0 && std::isfinite(r->radius) && r->sweep != 0.0 &&
           std::isfinite(r->sweep);
}

int ChordCount(double radius, double sweep) {
    const EntityChainHooks& h = M().hooks;
    // Without a hook a quarter turn gives 0.25 * 32 = 8 chords, and a tenth of a turn gives 3.2,
    // rounded up to 4. The limits below apply to the hook's answer as well, and the minimum of 1
    // keeps the caller's division by the count valid.
    int n = h.chordCount ? h.chordCount(radius, sweep)
                         : static_cast<int>(std::ceil(AbsValue(sweep) / FullTurn * kChainChordsPerTurn));
    if (n > kChainChordsMax) n = kChainChordsMax;
    return n < 1 ? 1 : n;
}

// The polygon freed and the replay cleared.
void PolygonEnd() {
    PolygonVertex(0, kChainPolygonFree, nullptr);
    ReplaySet(0, nullptr);
}

bool IsText() {
    // Reads the current entity, so a successful EntityLoadById must come first. Text is either the
    // plain text type code or an object entity whose object casts to ApiMText.
    const LegacyEntityRecord& r = EntityRecord();
    if (r.TypeCode == kTypeCodeText) return true;
    return r.TypeCode == kTypeCodeObjectEntity && r.CurrentObject &&
           KindCast<ApiMText>(static_cast<ObjectBase*>(r.CurrentObject)) != nullptr;
}

}  // namespace

// ---- Records
// ------------------------------------------------------------------------------------------------

ChainRecord* ChainRecordNew() {
    void* block = MemAlloc(sizeof(ChainRecord));
    if (!block) return nullptr;
    // The empty braces zero every field, so a new record is a line piece with no successor, no
    // temporary entity and no command data.
    ChainRecord* r = new (block) ChainRecord{};
    return r;
}

void ChainRecordFree(ChainRecord* record) {
    // Only the record's own block is returned; whatever commandData points at remains the filling
    // command's to release.
    MemFree(record);
}

// ---- Holders and lists
// --------------------------------------------------------------------------------------

EntityChain* EntityChainCreate() {
    void* block = MemAlloc(sizeof(EntityChain));
    if (!block) return nullptr;
    EntityChain* chain = new (block) EntityChain{};
    EntityChainClear(chain);
    // Set after EntityChainClear, which resets the state to 0.
    chain->state = kChainCreated;
    return chain;
}

EntityChain* EntityChainClear(EntityChain* chain) {
    // Records still linked here are forgotten, not freed, so a chain that has any must be released
    // first. The command words keep their values.
    chain->next = nullptr;
    chain->first = nullptr;
    chain->flags = 0;
    chain->entity = kNullObjectId;
    chain->state = 0;
    return chain;
}

EntityChain* EntityChainSetFirst(EntityChain* chain, ChainRecord* record) {
    record->next = nullptr;
    chain->first = record;
    return chain;
}

void EntityChainAppend(EntityChain* chain, ChainRecord* record) {
    // A temporary entity set before the append would be lost here; assign it afterwards.
    record->temporary = kNullObjectId;
    record->next = nullptr;
    // Finding the end walks the whole chain, so each append costs time in proportion to the
    // records already there. It also overwrites the remembered beforeLast.
    ChainRecord* last = EntityChainLast(chain);
    if (last)
        last->next = record;
    else
        chain->first = record;
}

ChainRecord* EntityChainLast(EntityChain* chain) {
    ChainRecord* before = nullptr;
    ChainRecord* r = chain->first;
    if (!r) {
        M().beforeLast = nullptr;
        return nullptr;
    }
    while (r->next) {
        before = r;
        r = r->next;
    }
    // Stays null for a chain of one record. The value is shared by all chains and describes only
    // the latest call, so it has to be read before another chain is walked.
    M().beforeLast = before;
    return r;
}

// For records A, B, C this returns C, sets *previous to B and leaves B as the end. With A alone it
// returns A, sets *previous to null and empties the chain. The caller owns the returned record and
// gives it back with ChainRecordFree.
ChainRecord* EntityChainRemoveLast(EntityChain* chain, ChainRecord** previous) {
    ChainRecord* last = EntityChainLast(chain);
    ChainRecord* before = M().beforeLast;
    if (last) {
        RecordRelease(last);
        if (before)
            before->next = nullptr;
        else
            chain->first = nullptr;
    }
    if (previous) *previous = before;
    return last;
}

void EntityChainDropFirst(EntityChain* chain, int n) {
    // The range is checked before anything is freed. The loop below has no null test of its own,
    // so it relies on FatalReport not returning.
    if (n < 0 || n > EntityChainCount(chain))
        FatalReport("EntityChainDropFirst: %d records asked of a chain of %d", n, EntityChainCount(chain));
    for (int i = 0; i < n; ++i) {
        ChainRecord* r = chain->first;
        RecordRelease(r);
        chain->first = r->next;
        ChainRecordFree(r);
    }
}

int EntityChainCount(const EntityChain* chain) {
    int n = 0;
    for (const ChainRecord* r = chain->first; r; r = r->next) ++n;
    return n;
}

void EntityChainMoveRecords(EntityChain* from, EntityChain* to) {
    // Any records to already holds are not freed, so it should be empty. Flags and the owned
    // entity stay with from, and so does its state value.
    to->first = from->first;
    to->state = from->state;
    from->first = nullptr;
}

void EntityChainPush(EntityChain** list, EntityChain* chain) {
    // The chain's old link is overwritten, so it must not be in another list. New chains go to the
    // head, so walks over a list meet the newest first.
    chain->next = *list;
    *list = chain;
}

EntityChain* EntityChainPushNew(EntityChain** list) {
    EntityChain* chain = EntityChainCreate();
    if (chain) EntityChainPush(list, chain);
    return chain;
}

// ---- Release
// ------------------------------------------------------------------------------------------------

int EntityChainRelease(EntityChain* chain) {
    int changed = 0;
    if (chain->entity != kNullObjectId) {
        WriteBackEntity(chain->entity);
        chain->entity = kNullObjectId;
        changed = 1;
    }
    // The highlight has to be removed while the records still exist, because EntityChainHighlight
    // draws each of them again as normal.
    if (changed || (chain->flags & kChainHighlighted)) {
        EntityChainHighlight(0, chain);
        changed = 1;
    }
    for (ChainRecord* r = chain->first; r;) {
        // Taken before the record is freed, as its link cannot be read afterwards.
        ChainRecord* next = r->next;
        if (RecordRelease(r)) changed = 1;
        ChainRecordFree(r);
        r = next;
    }
    chain->first = nullptr;
    return changed;
}

int EntityChainFree(EntityChain** holder) {
    // A null *holder is accepted and reports no change. The holder is not unlinked from any list
    // here; EntityChainFreeAll and EntityChainDropFlagged do that before calling.
    EntityChain* chain = *holder;
    if (!chain) return 0;
    const int changed = EntityChainRelease(chain);
    MemFree(chain);
    *holder = nullptr;
    return changed;
}

void EntityChainFreeAll(EntityChain** list) {
    int changed = 0;
    while (*list) {
        // The chain leaves the list before it is freed and before the queue is drained. If this is
        // also the remembered list, the drain then walks only the chains still alive and never
        // reaches freed records. Since changed is not reset, every chain after the first change is
        // followed by a drain.
        EntityChain* chain = *list;
        *list = chain->next;
        if (EntityChainFree(&chain)) changed = 1;
        DrainIfChanged(changed);
    }
}

void EntityChainDropFlagged(EntityChain** list, std::uint32_t mask) {
    int changed = 0;
    // The leading chains that match, then any further on; the others keep their order.
    for (EntityChain** link = list; *link;) {
        EntityChain* chain = *link;
        if (chain->flags & mask) {
            *link = chain->next;
            if (EntityChainFree(&chain)) changed = 1;
        } else {
            link = &chain->next;
        }
    }
    DrainIfChanged(changed);
}

int EntityChainListHasTemporary(const EntityChain* list, ObjectId entity) {
    for (const EntityChain* c = list; c; c = c->next) {
        if (!c->first) return 0;
        for (const ChainRecord* r = c->first; r; r = r->next)
            if (r->temporary == entity) return 1;
    }
    return 0;
}

// ---- Highlight and the redraw queue
// -------------------------------------------------------------------------

int EntityChainHighlight(int on, EntityChain* chain) {
    if (!chain || !OutputOn()) return 0;
    // The plane is set up only for drawing highlighted. Drawing normal uses the plane as it was
    // last set, so it can cover the same place even if the user plane has changed since.
    if (on) PlaneSetUp();
    int result = 0;
    for (const ChainRecord* r = chain->first; r; r = r->next) result = RecordHighlight(r, on ? 1 : 0);
    if (on)
        chain->flags |= kChainHighlighted;
    else
        chain->flags &= ~kChainHighlighted;
    return result;
}

void EntityChainHighlightAll(int on, EntityChain** list) {
    // Remembered before any drawing, so a drain that happens while the chains are shown can
    // restore their highlights.
    if (on) M().highlighted = list;
    if (list)
        for (EntityChain* c = *list; c; c = c->next) EntityChainHighlight(on, c);
    if (!on) {
        // Drained before the list is forgotten, so highlighted chains in the remembered list can
        // still be restored. The loop above has already cleared the flags of this list's chains if
        // output is on, so their pieces are not highlighted again.
        EntityChainFlushRedraw(0);
        M().highlighted = nullptr;
    }
}

void EntityChainSetHighlightList(EntityChain** list) {
    M().highlighted = list;
}

RedrawQueueNode* RedrawQueueAdd(ObjectId entity) {
    if (entity == kNullObjectId) return nullptr;
    ChainModule& m = M();
    const auto found = m.queued.find(entity);
    // Queueing an entity again returns its existing node and leaves its place in the queue
    // unchanged.
    if (found != m.queued.end()) return found->second;
    void* block =
        m.hooks.queueAlloc ? m.hooks.queueAlloc(sizeof(RedrawQueueNode)) : MemAlloc(sizeof(RedrawQueueNode));
    // Nothing below handles a null block, so this relies on the fatal report not returning.
    if (!block) FatalReport("%s", MsgTextOr(kRegenGroup, kRegenNoMemory, "Out of memory for the display."));
    RedrawQueueNode* node = new (block) RedrawQueueNode{nullptr, entity};
    if (m.redrawTail)
        m.redrawTail->next = node;
    else
        m.redraw = node;
    m.redrawTail = node;
    // Added together with the list node; EntityChainFlushRedraw erases the two together as well.
    // Nodes are given back with MemFree, so queueAlloc has to supply memory that MemFree accepts.
    m.queued.emplace(entity, node);
    return node;
}

int RedrawQueueCount() {
    // The map's size equals the length of the queue, because each queued entity has exactly one
    // node.
    return static_cast<int>(M().queued.size());
}

void EntityChainFlushRedraw(int on) {
    if (on) return;
    ChainModule& m = M();
    // Starts from the end of whatever is already queued, so new nodes are appended and none are
    // lost.
    RehighlightNode** tail = &m.rehighlight;
    while (*tail) tail = &(*tail)->next;
    if (m.redraw) {
        // The pieces to draw again for each queued entity: those of the remembered list's chains that are
        // highlighted and not marked against it, in list and chain order (one pass over the records).
        std::unordered_map<ObjectId, std::vector<ChainRecord*>> pieces;
        if (m.highlighted) {
            // Gives every queued entity an empty entry first. The pass over the records can then
            // keep just the pieces whose source is queued, with one lookup per record instead of
            // one walk over the chains per entity.
            for (const RedrawQueueNode* q = m.redraw; q; q = q->next) pieces[q->entity];
            for (EntityChain* c = *m.highlighted; c; c = c->next) {
                if (!(c->flags & kChainHighlighted) || (c->flags & kChainNoRehighlight)) continue;
                for (ChainRecord* r = c->first; r; r = r->next) {
                    const auto it = pieces.find(r->source);
                    if (it != pieces.end()) it->second.push_back(r);
                }
            }
        }
        while (m.redraw) {
            RedrawQueueNode* node = m.redraw;
            // The node stays in the queue and the map during the hook. If the hook queues the same
            // entity again, the existing node is found and no second one is made; if it queues
            // another, that node is appended and reached by this loop, because next is read only
            // afterwards.
            if (m.hooks.entityRedraw) m.hooks.entityRedraw(node->entity);
            const auto it = pieces.find(node->entity);
            if (it != pieces.end())
                for (ChainRecord* r : it->second) {
                    void* block = MemAlloc(sizeof(RehighlightNode));
                    if (!block) break;  // no more records are collected for this entity
                    *tail = new (block) RehighlightNode{nullptr, r};
                    tail = &(*tail)->next;
                }
            m.redraw = node->next;
            m.queued.erase(node->entity);
            MemFree(node);
        }
        // The tail would otherwise still point at a freed node, and the next RedrawQueueAdd would
        // link to it.
        m.redrawTail = nullptr;
    }
    // Highlights wait until every entity has been redrawn, so the redraw of one entity cannot
    // paint over the highlight just restored on another.
    while (m.rehighlight) {
        RehighlightNode* node = m.rehighlight;
        RecordHighlight(node->record, 1);
        m.rehighlight = node->next;
        MemFree(node);
    }
}

// ---- Preparation and text selection
// -------------------------------------------------------------------------

EntityChain* EntityChainPrepare(EntityChain* chain) {
    ChainRecord* previous = nullptr;
    for (ChainRecord* r = chain->first; r;) {
        RecordRelease(r);
        // The last record wraps round to the first: pieces starting at A, B, C get the ends B, C,
        // A. A chain of one record follows itself, so its end equals its start and the piece is
        // dropped, leaving the chain empty.
        const ChainRecord* following = r->next ? r->next : chain->first;
        r->end = following->start;
        const double dx = r->end.x - r->start.x, dy = r->end.y - r->start.y;
        // Only x and y count, so a piece that differs in z alone is dropped too. The outline stays
        // joined in plan, because the next piece starts at the same x and y as the one removed.
        if (dx * dx + dy * dy == 0.0) {
            r = RecordRemove(chain, previous, r);
            continue;
        }
        if (r->kind == kChainPieceArcUnswept) r->kind = kChainPieceArc;
        if (r->kind == kChainPieceArc) {
            const double start[2] = {r->start.x, r->start.y};
            const double end[2] = {r->end.x, r->end.y};
            const double centre[2] = {r->centre.x, r->centre.y};
            // The old sweep serves only for its sign, which picks the direction: 1 for positive, 0
            // for negative or zero. A command that leaves an arc unswept must still give sweep the
            // right sign.
            r->sweep = ArcSweepBetween(start, end, r->radius, centre, r->sweep > 0.0 ? 1 : 0);
            if (AbsValue(r->sweep) < ChainSweepTolerance) {
                r->sweep = 0.0;
                r->kind = kChainPieceLine;
            }
        }
        // RecordRelease leaves the id in place while output is off, so it is cleared here for that
        // case.
        r->temporary = kNullObjectId;
        // Called last, when end, kind and sweep have their final values for the command to derive
        // from.
        if (M().hooks.recordDerive) M().hooks.recordDerive(r);
        previous = r;
        r = r->next;
    }
    chain->state = kChainPrepared;
    return chain;
}

// The result is null if no set could be made, so callers test it.
SelectionSet* EntityChainTextSet() {
    ChainModule& m = M();
    if (!m.textSet) m.textSet = SelSetNew();
    if (m.textSet && SelSetIsClosed(m.textSet)) SelSetCreate(m.textSet);
    return m.textSet;
}

int EntityChainSelectTexts(EntityChain* chain) {
    ChainModule& m = M();
    const EntityChainHooks& h = m.hooks;
    if (h.previousSelectionReset) h.previousSelectionReset();
    PlaneSetUp();
    if (!chain->first) return 0;
    ReplaySet(kChainReplayChar, kChainReplayText);
    PolygonVertex(0, kChainPolygonStart, nullptr);

    // Kept for closing the polygon after the loop, which puts its last vertex on the first one.
    const Point3 first = ToUserPlane(chain->first->start);
    for (const ChainRecord* r = chain->first; r; r = r->next) {
        if (!Subdividable(r)) {
            // Each piece contributes its start but not its end, since the next piece's start is
            // the same point once the chain has been prepared.
            const Point3 p = ToUserPlane(r->start);
            PolygonVertex(kChainPolygonCode, kChainPolygonVertex, &p);
            continue;
        }
        const Point3 centre = r->arcSource ? *r->arcSource : r->centre;
        const double a0 = AngleFromCoords(centre.x, centre.y, r->start.x, r->start.y);
        double a1 = AngleFromCoords(centre.x, centre.y, r->end.x, r->end.y);
        // The end angle on the sweep's side of the start angle.
        if (r->sweep < 0.0) {
            // Equal angles also move by a full turn, so an arc that ends where it began counts as
            // a whole circle. For a positive sweep from three quarters of a turn to one quarter,
            // a1 becomes one and a quarter turns and the difference is half a turn, which is 16
            // chords by the default rule.
            if (a1 >= a0) a1 -= FullTurn;
        } else if (a1 <= a0) {
            a1 += FullTurn;
        }
        const int n = ChordCount(r->radius, a1 - a0);
        const double step = (a1 - a0) / n;
        // Every chord turns by the same angle, so one sine and cosine serve the whole arc. The
        // signed step makes the rotation follow the sweep's direction.
        const double c = std::cos(step), s = std::sin(step);
        Point3 p = r->start;
        for (int i = 0; i < n; ++i) {
            if (i > 0) {
                // Rotates the previous point about the centre by one step. The offsets are saved
                // first because p.x is overwritten before p.y is computed. The first vertex is the
                // exact start point, without rotation.
                const double u = p.x - centre.x, v = p.y - centre.y;
                p.x = centre.x + u * c - v * s;
                p.y = centre.y + u * s + v * c;
            }
            const Point3 q = ToUserPlane(p);
            const int answer = PolygonVertex(kChainPolygonCode, kChainPolygonVertex, &q);
            if (answer != 0 && i < n - 1) {
                // Leaving early must also free the polygon already started and clear the stored
                // answer, or the replay would remain for a later selection.
                PolygonEnd();
                return 0;
            }
        }
    }
    PolygonVertex(kChainPolygonCode, kChainPolygonClose, &first);
    // The automatic-selection setting is 0 only during the selection; the former value is put back
    // straight afterwards.
    const int held = h.autoSelectSet ? h.autoSelectSet(0) : 0;
    if (h.selectObjects) h.selectObjects(kChainSelectFlags, kChainSelectOptions, 0);
    if (h.autoSelectSet) h.autoSelectSet(held);
    PolygonEnd();

    SelectionSet* previous = h.previousSet ? h.previousSet() : nullptr;
    if (previous && !SelSetIsClosed(previous)) {
        SelectionSet* texts = EntityChainTextSet();
        SelSetRewind(previous);
        SelectionMember member;
        while (SelSetReadNext(previous, &member) == 0) {
            // The load makes the member the current entity, which IsText then examines, so the
            // order of the two tests matters. Members that fail to load are passed over.
            if (EntityLoadById(member.entity) != 0 || !IsText()) continue;
            SelectionMember probe;  // the text set's members carry no pick information
            probe.entity = member.entity;
            // Texts gathered by earlier calls stay in the set, so this test keeps one found again
            // from being added twice.
            if (texts && !SelSetContains(texts, probe)) {
                SelSetAdd(texts, member.entity, nullptr, nullptr, 0);
                SelSetHighlightCurrentView(texts);
            }
        }
        SelSetRewind(previous);
    }
    return 1;
}

// ---- The module's plane
// -------------------------------------------------------------------------------------

void EntityChainPlaneSet(const Vector3* normal) {
    ChainModule& m = M();
    // The normal is copied, so the caller's vector need not outlive the call. With null the stored
    // normal is kept but ignored.
    m.planeGiven = normal != nullptr;
    if (normal) m.planeNormal = *normal;
    PlaneSetUp();
}

const Transform34& EntityChainPlaneTransform() {
    return M().plane;
}

// ---- Hooks
// --------------------------------------------------------------------------------------------------

EntityChainHooks EntityChainHooksInstall(const EntityChainHooks& hooks) {
    // Copied before being overwritten, so a caller can install its own hooks for a while and then
    // reinstall the returned ones.
    const EntityChainHooks old = M().hooks;
    M().hooks = hooks;
    return old;
}

const EntityChainHooks& EntityChainHooksGet() {
    // Refers to the module's own storage, so a reference kept by the caller shows the hooks of any
    // later install.
    return M().hooks;
}

void EntityChainReset() {
    ChainModule& m = M();
    // Queued entities are discarded without being redrawn; call EntityChainFlushRedraw(0) first if
    // the display still matters. The installed hooks are not reset.
    while (m.redraw) {
        RedrawQueueNode* n = m.redraw;
        m.redraw = n->next;
        MemFree(n);
    }
    m.redrawTail = nullptr;
    m.queued.clear();
    while (m.rehighlight) {
        RehighlightNode* n = m.rehighlight;
        m.rehighlight = n->next;
        MemFree(n);
    }
    m.highlighted = nullptr;
    m.beforeLast = nullptr;
    m.planeGiven = false;
    m.planeNormal = Vector3(0, 0, 1);
    TransformSetIdentity(&m.plane);
    if (m.textSet) {
        SelSetDelete(m.textSet);
        // Lets the next EntityChainTextSet make a new set. Pointers to the old one must not be
        // used after this.
        m.textSet = nullptr;
    }
}

}  // namespace drafter
