// The entity-index query in its least form (entity_index_query.h).
#include "commands/entity_index_query.h"

#include <vector>

#include "database/api_object.h"
#include "database/db_object_impl.h"
#include "database/entity_access.h"
#include "database/entity_container.h"
#include "database/handle_node.h"
#include "display/display_list.h"
#include "display/viewport.h"
#include "editing/entity_reader.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// The result store: the ids of the walked spaces, in order.
using NodeList = std::vector<ObjectId>;

// Resolves the id to its node, loads the object and walks its entity list. A space that fails at a
// step on the way adds nothing and reports nothing, so the result is only shorter.
void AppendSpace(NodeList* nodes, ObjectId spaceId) {
    HandleNode* node = ObjectIdToNode(spaceId);
    ApiObject* space = nullptr;
    if (!node || ObjectLoad(node, &space) != kStatusOk || !space || !ObjectImpl(space)) return;
    EntityContainer* list = ObjectImpl(space)->EntityList();
    if (!list || !list->Attached()) return;
    EntityReader reader{};
    EntityReaderStart(&reader, list);
    for (ObjectId id = EntityReaderStep(&reader, list, 0, 1); id != kNullObjectId;
         id = EntityReaderStep(&reader, list, 0, 1))
        nodes->push_back(id);
}

// Every result is shown by every viewport asked about: their regeneration links follow the chain.
Viewport* ResultChain(const EntityIndexQuery* query) {
    // The links are laid again for each result, so a caller that changed regenNext while handling
    // one result still gets the full chain with the next.
    for (Viewport* v = query->viewports; v; v = v->chainNext) v->regenNext = v->chainNext;
    return query->viewports;
}

int Next(EntityIndexQuery* query, Viewport** chain, ObjectId* reference, std::uint8_t* flags) {
    auto* nodes = static_cast<NodeList*>(query->nodeList);
    // At the end 0 is returned and the three outputs keep their old values.
    if (!nodes || query->nextNode >= nodes->size()) return 0;
    *reference = (*nodes)[query->nextNode++];
    // An entity whose access record cannot be filled is still returned, with flags 0, so it does
    // not end the walk.
    EntityAccessRecord record{};
    *flags = EntityAccessFill(*reference, &record, nullptr, 1) == kStatusOk ? record.flags : 0;
    *chain = ResultChain(query);
    return 1;
}

int First(EntityIndexQuery* query, Viewport** chain, ObjectId* reference, std::uint8_t* flags) {
    // The ids are gathered before the first result, so entities added later are not seen. The
    // query owns the list until Release, which is needed even when First returns 0.
    auto* nodes = new NodeList();
    AppendSpace(nodes, ModelSpaceId());
    if (!TiledLayout) AppendSpace(nodes, PaperSpaceId());
    query->nodeList = nodes;
    query->nextNode = 0;
    return Next(query, chain, reference, flags);
}

void Release(EntityIndexQuery* query) {
    // Clearing the pointer makes a second Release harmless, and Next then returns 0.
    delete static_cast<NodeList*>(query->nodeList);
    query->nodeList = nullptr;
}

}  // namespace

void EntityIndexQueryInstall() {
    EntityIndexQueryHooks hooks;
    hooks.first = &First;
    hooks.next = &Next;
    hooks.release = &Release;
    EntityIndexQueryHooksSet(hooks);
}

}  // namespace drafter
