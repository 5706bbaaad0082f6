// Collection orders, the entity list cache, the face iterator and the colour-tag walks.
#include "modelling/display/entity_lists.h"

#include <cstdio>
#include <vector>

#include "modelling/kernel/attributes.h"

namespace drafter {
namespace {

using Topo = KernelTopology;

// Runs ahead of the checks in the collectors, so without append a collection that then fails
// leaves the array empty instead of holding the previous result.
void Start(PtrArray* out, int append) {
    // Emptied with its storage kept for the next collection (a reset would free the block and zero a new
    // one, a fresh page fault every few hundred items of a large body).
    if (!append) out->count = 0;
}

// For the ring and loop walks, which don't know beforehand how many handles they will find, so the
// array makes room push by push.
void Push(PtrArray* out, KernelEntity* entity) {
    PtrArrayPush(out, entity);
}

// Pushes at most a known number of handles: the room is made at the first push (trailing nulls trimmed
// then, as PtrArrayPush trims them), and each push after it is a store.
class Pusher {
public:
    // most has to be a true upper bound on the pushes that follow: room is made once for that
    // number, and the later stores don't check it.
    Pusher(PtrArray* out, std::size_t most) : out_(out), most_(static_cast<std::int32_t>(most)) {}
    void operator()(KernelEntity* entity) {
        if (!ready_) {
            // Trims before growing, because the room is counted from the last real item. With 5
            // items of which the last 2 are null and most 10, the count drops to 3 and room is
            // made for 13.
            if (out_->count > 0 && !out_->items[out_->count - 1]) PtrArrayTrim(out_);
            PtrArrayGrow(out_, out_->count + most_);
            ready_ = true;
        }
        out_->items[out_->count++] = entity;
    }

private:
    PtrArray* out_;
    std::int32_t most_;
    bool ready_ = false;
};

// The closure of each wire's coedges from its first one (next, previous and partner, each once), in the
// order of the walk. Partners on faces are left out: a wire never reaches into a face's loops.
void WireClosure(const Topo& t, std::vector<int>* order) {
    // One table for all wires, so a coedge already reached from one wire is not listed again from
    // another.
    std::vector<char> seen(t.coedges.size(), 0);
    for (const Topo::Wire& wire : t.wires) {
        if (wire.coedgeCount == 0) continue;
        const std::size_t begin = order->size();
        auto add = [&](int c) {
            // A negative index means no such neighbour. A coedge whose run has no wire belongs to
            // a face loop, and stopping here keeps the closure from spreading through the faces.
            if (c < 0 || seen[static_cast<std::size_t>(c)] || t.coedgeRuns[static_cast<std::size_t>(c)].wire < 0)
                return;
            seen[static_cast<std::size_t>(c)] = 1;
            order->push_back(c);
        };
        add(wire.firstCoedge);
        // The order doubles as the work queue: add appends while the loop runs, so the size is
        // read again at each step and items are reached by index, since push_back may move the
        // storage. Starting at begin skips what earlier wires queued. From coedge 4 with next 5,
        // no previous and partner 9, the queue becomes 4, 5, 9, and then the neighbours of 5 are
        // tried.
        for (std::size_t i = begin; i < order->size(); ++i) {
            const std::size_t c = static_cast<std::size_t>((*order)[i]);
            add(t.coedges[c].next);
            add(t.coedgeRuns[c].previous);
            add(t.coedges[c].partner);
        }
    }
}

}  // namespace

// --- Collectors ----------------------------------------------------------------------------------------

int BodyFaces(KernelBody* body, PtrArray* out, int append) {
    Start(out, append);
    const Topo* t = KernelTopologyOf(body);
    if (!t) return kModelFailed;
    Pusher push(out, t->faces.size());
    for (const Topo::Face& f : t->faces) push(f.handle);
    return kModelOk;
}

int BodyFaceEdges(KernelBody* body, PtrArray* out, int append) {
    Start(out, append);
    const Topo* t = KernelTopologyOf(body);
    if (!t) return kModelFailed;
    // Faces, loops and each loop's ring from its first coedge lie in that order in the coedge array.
    Pusher push(out, t->edges.size());
    for (const Topo::Loop& loop : t->loops)
        for (int c = loop.firstCoedge; c < loop.firstCoedge + loop.coedgeCount; ++c) {
            const Topo::Edge& e =
                t->edges[static_cast<std::size_t>(t->coedges[static_cast<std::size_t>(c)].edge)];
            // An edge shared by several coedges is taken at one of them, which lists it once
            // without a table of edges seen. An edge with coedges 3 and 12 whose first is 3 is
            // pushed at 3 and passed over at 12. This also keeps the pushes within the room asked
            // for.
            if (e.firstCoedge == c) push(e.handle);
        }
    return kModelOk;
}

int BodyWireEdges(KernelBody* body, PtrArray* out, int append) {
    Start(out, append);
    const Topo* t = KernelTopologyOf(body);
    if (!t) return kModelFailed;
    std::vector<int> order;
    WireClosure(*t, &order);
    Pusher push(out, t->edges.size());
    for (int c : order) {
        const Topo::Edge& e =
            t->edges[static_cast<std::size_t>(t->coedges[static_cast<std::size_t>(c)].edge)];
        // The closure holds wire coedges alone, so an edge whose first coedge lies on a face is
        // not taken here. BodyFaceEdges has already listed it, and the two collections don't
        // overlap.
        if (e.firstCoedge == c) push(e.handle);
    }
    return kModelOk;
}

int BodyEdges(KernelBody* body, PtrArray* out, int append) {
    const int status = BodyFaceEdges(body, out, append);
    // The wire pass must append, or it would empty the array of the face edges just collected.
    // Running it second gives wire edges the indices after the face edges, which the edge ids rely
    // on.
    return status == kModelOk ? BodyWireEdges(body, out, 1) : status;
}

int BodyVertices(KernelBody* body, PtrArray* out, int append) {
    Start(out, append);
    const Topo* t = KernelTopologyOf(body);
    if (!t) return kModelFailed;
    // Shared by the loop pass and the wire pass, so a vertex where a wire touches a face keeps the
    // place it got from the face.
    std::vector<char> seen(t->vertices.size(), 0);
    Pusher push(out, t->vertices.size());
    auto add = [&](int v) {
        if (v < 0 || seen[static_cast<std::size_t>(v)]) return;
        seen[static_cast<std::size_t>(v)] = 1;
        push(t->vertices[static_cast<std::size_t>(v)].handle);
    };
    for (const Topo::Loop& loop : t->loops)
        for (int c = loop.firstCoedge; c < loop.firstCoedge + loop.coedgeCount; ++c)
            add(t->coedgeRuns[static_cast<std::size_t>(c)].startVertex);
    std::vector<int> order;
    WireClosure(*t, &order);
    for (int c : order) {
        add(t->coedgeRuns[static_cast<std::size_t>(c)].startVertex);
        // A wire can be open, and the vertex at its far end is then the start of no coedge. Loops
        // need no such step, as a coedge there ends where the next one starts.
        add(t->coedgeRuns[static_cast<std::size_t>(c)].endVertex);
    }
    return kModelOk;
}

int EdgeFaces(KernelEntity* edge, PtrArray* out, int append) {
    Start(out, append);
    // The kind is tested first because the index is a position within the entity's own kind: a
    // face's index used in the edge array would pick an unrelated edge.
    const int e = KernelEntityKindOf(edge) == kKernelKindEdge ? KernelTopologyIndex(edge) : -1;
    if (e < 0) return kModelFailed;
    const Topo& t = *KernelTopologyOf(KernelEntityBody(edge));
    const int first = t.edges[static_cast<std::size_t>(e)].firstCoedge;
    int c = first;
    // Follows the partner ring until it returns to the first coedge or a coedge has no partner.
    // The test comes last so that an edge with a single coedge is still visited once.
    do {
        const Topo::Coedge& coedge = t.coedges[static_cast<std::size_t>(c)];
        // A coedge of a wire has no loop and so adds no face; an edge used by wires alone gives an
        // empty result and still succeeds.
        if (coedge.loop >= 0)
            Push(out, t.faces[static_cast<std::size_t>(t.loops[static_cast<std::size_t>(coedge.loop)].face)]
                          .handle);
        c = coedge.partner;
    } while (c >= 0 && c != first);
    return kModelOk;
}

namespace {

// The caller owns seen, which is indexed by the body's edge number. That lets FaceEdges carry it
// from loop to loop.
void LoopEdges(const Topo& t, int loop, PtrArray* out, std::vector<char>* seen) {
    const Topo::Loop& l = t.loops[static_cast<std::size_t>(loop)];
    for (int c = l.firstCoedge; c < l.firstCoedge + l.coedgeCount; ++c) {
        const int e = t.coedges[static_cast<std::size_t>(c)].edge;
        const Topo::Edge& edge = t.edges[static_cast<std::size_t>(e)];
        // Edges without a curve are left out here, while BodyFaceEdges keeps them. A position in
        // this result is therefore not the index of a SubentityId.
        if (!edge.hasCurve || (*seen)[static_cast<std::size_t>(e)]) continue;
        (*seen)[static_cast<std::size_t>(e)] = 1;
        Push(out, edge.handle);
    }
}

}  // namespace

int FaceLoopEdgesAt(KernelEntity* face, KernelEntity* edge, PtrArray* out, int append) {
    Start(out, append);
    if (!face || !edge) return kModelOk;
    const int f = KernelEntityKindOf(face) == kKernelKindFace ? KernelTopologyIndex(face) : -1;
    const int e = KernelEntityKindOf(edge) == kKernelKindEdge ? KernelTopologyIndex(edge) : -1;
    // Face and edge numbers mean something only within one body. Without the body test, face 2 of
    // another body would match face 2 of this one.
    if (f < 0 || e < 0 || KernelEntityBody(face) != KernelEntityBody(edge)) return kModelFailed;
    const Topo& t = *KernelTopologyOf(KernelEntityBody(edge));
    const int first = t.edges[static_cast<std::size_t>(e)].firstCoedge;
    int c = first;
    do {
        const Topo::Coedge& coedge = t.coedges[static_cast<std::size_t>(c)];
        // The first coedge in the ring that lies on the face decides the loop. If the edge occurs
        // in the face more than once, later occurrences are not looked at.
        if (coedge.loop >= 0 && t.loops[static_cast<std::size_t>(coedge.loop)].face == f) {
            // Needed even for a single loop, since a loop can pass along the same edge twice, as
            // at the seam of a cylinder.
            std::vector<char> seen(t.edges.size(), 0);
            LoopEdges(t, coedge.loop, out, &seen);
            return kModelOk;
        }
        c = coedge.partner;
    } while (c >= 0 && c != first);
    return kModelFailed;
}

int FaceEdges(KernelEntity* face, PtrArray* out, int append) {
    Start(out, append);
    if (!face) return kModelOk;
    const int f = KernelEntityKindOf(face) == kKernelKindFace ? KernelTopologyIndex(face) : -1;
    if (f < 0) return kModelFailed;
    const Topo& t = *KernelTopologyOf(KernelEntityBody(face));
    const Topo::Face& tf = t.faces[static_cast<std::size_t>(f)];
    // Spans all loops of the face, so an edge met in two of them is listed at its first
    // occurrence.
    std::vector<char> seen(t.edges.size(), 0);
    for (int l = tf.firstLoop; l < tf.firstLoop + tf.loopCount; ++l) LoopEdges(t, l, out, &seen);
    return kModelOk;
}

// --- Face iterator -------------------------------------------------------------------------------------

void BodyFaceIteratorInit(BodyFaceIterator* iterator, KernelBody* body) {
    iterator->body = body;
    iterator->face = nullptr;
    iterator->counter = -1;
}

KernelEntity* BodyFaceIteratorNext(BodyFaceIterator* iterator) {
    if (!iterator->body) {
        std::printf("face iterator without a body\n");
        return nullptr;
    }
    const Topo* t = KernelTopologyOf(iterator->body);
    const int next = iterator->counter + 1;
    // With 3 faces the calls give positions 0, 1 and 2; the next one finds 3, returns null and
    // sets the counter back to -1, so the call after that starts at face 0 again. The topology is
    // fetched anew on each call, so the iterator holds no pointer into it.
    if (!t || next >= static_cast<int>(t->faces.size())) {
        iterator->face = nullptr;
        iterator->counter = -1;
        return nullptr;
    }
    iterator->counter = next;
    iterator->face = t->faces[static_cast<std::size_t>(next)].handle;
    return iterator->face;
}

// --- Entity list cache ---------------------------------------------------------------------------------

void EntityListCacheInit(EntityListCache* cache, KernelBody* body) {
    *cache = EntityListCache();
    // Has to follow the assignment above, which clears the body along with everything else.
    cache->body = body;
}

void EntityListCacheFree(EntityListCache* cache) {
    KernelEntityListDelete(cache->vertexList);
    KernelEntityListDelete(cache->edgeList);
    KernelEntityListDelete(cache->faceList);
    // Saved before the reset wipes it: the cache stays bound to its body, and the next lookup
    // builds fresh lists for it.
    KernelBody* body = cache->body;
    *cache = EntityListCache();
    cache->body = body;
}

void EntityListCacheSetBody(EntityListCache* cache, KernelBody* body) {
    // Compares the pointer only. A body altered in place looks the same here, so its owner must
    // call EntityListCacheFree or the old numbering stays in use.
    if (cache->body == body) return;
    EntityListCacheFree(cache);
    cache->body = body;
}

namespace {

using Collect = int (*)(KernelBody*, PtrArray*, int);

// Member pointers to the fields of one kind, so that lookup, numbering and cursor code is written
// once for faces, edges and vertices.
struct KindSlot {
    KernelEntityList* EntityListCache::*list;
    int EntityListCache::*count;
    int EntityListCache::*cursor;
    Collect collect;
};

// By SubentityId kind 1 face, 2 edge, 3 vertex.
const KindSlot kSlots[] = {
    {&EntityListCache::faceList, &EntityListCache::faceCount, &EntityListCache::faceCursor, BodyFaces},
    {&EntityListCache::edgeList, &EntityListCache::edgeCount, &EntityListCache::edgeCursor, BodyEdges},
    {&EntityListCache::vertexList, &EntityListCache::vertexCount, &EntityListCache::vertexCursor,
     BodyVertices},
};

const KindSlot* SlotOf(int kind) {
    // The table is indexed by kind - 1, so its rows must stay in the order of the kind constants:
    // 1 gives the face row, 3 the vertex row. Kind 0, the null id, has no row.
    return kind >= kSubentityFace && kind <= kSubentityVertex ? &kSlots[kind - 1] : nullptr;
}

// The list of the kind, built when absent.
KernelEntityList* ListOf(EntityListCache* cache, const KindSlot& slot) {
    // Lists are built on first use and kept, so looking up faces alone never collects edges or
    // vertices.
    if (cache->*slot.list) return cache->*slot.list;
    PtrArray items;
    slot.collect(cache->body, &items, 0);
    KernelEntityList* list = KernelEntityListNew();
    for (int i = 0; i < items.count; ++i)
        KernelEntityListAdd(list, static_cast<KernelEntity*>(items.items[i]));
    cache->*slot.list = list;
    // Stored with the list for EntityListCacheNextId, which compares its cursor against it. List,
    // count and cursor are set together so that they describe the same collection.
    cache->*slot.count = items.count;
    cache->*slot.cursor = 0;
    return list;
}

}  // namespace

KernelEntity* EntityListCacheEntityOf(EntityListCache* cache, const SubentityId& id) {
    const KindSlot* slot = SlotOf(id.kind);
    if (!cache->body || !slot) return nullptr;
    // Ids count from 1 and list items from 0, so index 1 is item 0.
    return KernelEntityListItem(ListOf(cache, *slot), id.index - 1);
}

SubentityId EntityListCacheIdOf(EntityListCache* cache, KernelEntity* entity) {
    if (!cache->body || !entity) return SubentityId();
    int kind = 0;
    switch (KernelEntityKindOf(entity)) {
        case kKernelKindFace:
            kind = kSubentityFace;
            break;
        case kKernelKindEdge:
            kind = kSubentityEdge;
            break;
        case kKernelKindVertex:
            kind = kSubentityVertex;
            break;
        default:
            return SubentityId();
    }
    // SlotOf can't give null here, since the switch leaves one of the three kinds. An entity of
    // the right kind from another body isn't in the list and ends as the null id.
    const int position = KernelEntityListIndexOf(ListOf(cache, *SlotOf(kind)), entity);
    return position < 0 ? SubentityId() : SubentityId{kind, position + 1};
}

SubentityId EntityListCacheNextId(EntityListCache* cache, int kind) {
    const KindSlot* slot = SlotOf(kind);
    if (!cache->body || !slot) return SubentityId();
    // Called for its effect: it fills the count and zeroes the cursor when the list is absent. On
    // a fresh cache the count would otherwise be 0 and the walk would end at once.
    ListOf(cache, *slot);
    int& cursor = cache->*slot->cursor;
    cursor += 1;
    // With count 2 the cursor runs 1, 2, 0, 1, and the 0 is returned as the null id that ends a
    // round. With count 0 each call gives the null id.
    if (cursor > cache->*slot->count) cursor = 0;
    return cursor == 0 ? SubentityId() : SubentityId{kind, cursor};
}

int EntityListCacheResetCursor(EntityListCache* cache, int kind) {
    const KindSlot* slot = SlotOf(kind);
    if (!cache->body || !slot) return kModelFailed;
    // No list is built for this; when one is built later, ListOf zeroes the cursor as well.
    cache->*slot->cursor = 0;
    return kModelOk;
}

// --- Colour tags ---------------------------------------------------------------------------------------

namespace {

bool Tagged(int kind) {
    return kind == kKernelKindFace || kind == kKernelKindEdge;
}

// Runs f on every face, then every edge of the body.
template <class F>
void EachFaceAndEdge(KernelBody* body, F&& f) {
    // The handles are gathered before f first runs, so f may attach or remove attributes without
    // disturbing a walk in progress. A body without topology leaves the array empty and f is not
    // called.
    PtrArray items;
    BodyFaces(body, &items, 0);
    BodyEdges(body, &items, 1);
    for (int i = 0; i < items.count; ++i) f(static_cast<KernelEntity*>(items.items[i]));
}

void TagOne(KernelEntity* entity, int value, int overwrite) {
    if (TagAttribute* tag = TagAttributeOf(KernelAttributeFind(entity, kTagAttributeId))) {
        if (overwrite) TagAttributeSetValue(tag, value);
        return;
    }
    TagAttribute* tag = nullptr;
    // A failed allocation is swallowed, and the entity simply stays without a tag.
    try {
        tag = new TagAttribute(value);
    } catch (...) {
        return;
    }
    // From here the tag belongs to the entity; SubentityTagsRemove detaches it and deletes it.
    KernelAttributeAttach(entity, tag);
}

}  // namespace

int SubentityTagsSet(KernelEntity* entity, int value, int overwrite) {
    const int kind = KernelEntityKindOf(entity);
    if (Tagged(kind)) {
        KernelTrap("set tag", [&](KernelStatus*) { TagOne(entity, value, overwrite); });
        return kModelOk;
    }
    if (kind != kKernelKindBody) return kModelFailed;
    // The recursion is one level deep, as the walk yields faces and edges, which take the branch
    // above.
    EachFaceAndEdge(KernelEntityBody(entity),
                    [&](KernelEntity* e) { SubentityTagsSet(e, value, overwrite); });
    return kModelOk;
}

int SubentityTagsApply(KernelEntity* entity, int value, int current) {
    if (!entity) return kModelFailed;
    // Decided before the kind is looked at, so equal values succeed for any entity and create no
    // tag. With value 5 and current 3, the faces and edges without a tag get 5, and existing tags
    // keep their value.
    if (value == current) return kModelOk;
    return SubentityTagsSet(entity, value, 0);
}

int SubentityTagsRemove(KernelEntity* entity) {
    const int kind = KernelEntityKindOf(entity);
    if (Tagged(kind)) {
        KernelTrap("remove tag",
                   [&](KernelStatus*) { delete KernelAttributeDetach(entity, kTagAttributeId); });
        return kModelOk;
    }
    if (kind != kKernelKindBody) return kModelFailed;
    EachFaceAndEdge(KernelEntityBody(entity), [](KernelEntity* e) { SubentityTagsRemove(e); });
    return kModelOk;
}

int SubentityTagsAny(KernelEntity* entity) {
    const int kind = KernelEntityKindOf(entity);
    if (Tagged(kind)) return KernelAttributeFind(entity, kTagAttributeId) ? 1 : 0;
    if (kind != kKernelKindBody) return 0;
    int any = 0;
    // The walk runs to the end, but once a tag is found the short circuit skips the remaining
    // attribute lookups.
    EachFaceAndEdge(KernelEntityBody(entity), [&](KernelEntity* e) { any = any || SubentityTagsAny(e); });
    return any;
}

int SubentityTagValue(KernelEntity* entity, int* out) {
    // Looks at the entity's own attribute and doesn't descend: for a body, the tags of its faces
    // and edges are not consulted, unlike in SubentityTagsAny.
    TagAttribute* tag = TagAttributeOf(KernelAttributeFind(entity, kTagAttributeId));
    if (!tag) return kModelFailed;
    *out = tag->Value();
    return kModelOk;
}

}  // namespace drafter
