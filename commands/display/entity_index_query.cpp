// The entity-index query in its least form (entity_index_query.h).
#include "commands/display/entity_index_query.h"

#include "commands/display/entity_index.h"

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_container.h"
#include "database/core/handle_node.h"
#include "display/display_list.h"
#include "display/viewport.h"
#include "editing/entity_reader.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// The result store: a private reader walking the spaces in turn.
struct Walk {
    EntityReader reader;
    ObjectId spaces[2];
    int space;  // the index of the space the reader walks; 2 when done
};

// The entity list of a space (null when it has none or does not load).
EntityContainer* ListOf(ObjectId spaceId) {
    HandleNode* node = ObjectIdToNode(spaceId);
    ApiObject* space = nullptr;
    if (!node || ObjectLoad(node, &space) != kStatusOk || !space || !ObjectImpl(space)) return nullptr;
    EntityContainer* list = ObjectImpl(space)->EntityList();
    return list && list->Attached() ? list : nullptr;
}

// The next live entity of the walk (null at its end). An entity that does not load (a damaged drawing's
// object left unread) has no link to follow: the walk of its space ends there.
ObjectId Step(Walk* walk) {
    while (walk->space < 2) {
        if (EntityContainer* list = ListOf(walk->spaces[walk->space])) {
            ObjectId id = kNullObjectId;
            if (EntityReaderStepChecked(&walk->reader, list, 0, 1, &id) == kStatusOk && id != kNullObjectId)
                return id;
        }
        if (++walk->space < 2) {
            EntityReaderInit(&walk->reader);
            if (EntityContainer* next = ListOf(walk->spaces[walk->space]))
                EntityReaderStart(&walk->reader, next);
        }
    }
    return kNullObjectId;
}

// Every result is shown by every viewport asked about: their regeneration links follow the chain.
Viewport* ResultChain(const EntityIndexQuery* query) {
    for (Viewport* v = query->viewports; v; v = v->chainNext) v->regenNext = v->chainNext;
    return query->viewports;
}

// The flags byte is left 0: the regeneration reads it from the entity it loads.
int Next(EntityIndexQuery* query, Viewport** chain, ObjectId* reference, std::uint8_t* flags) {
    auto* walk = static_cast<Walk*>(query->nodeList);
    if (!walk) return 0;
    const ObjectId id = Step(walk);
    if (id == kNullObjectId) return 0;
    ++query->nextNode;
    *reference = id;
    *flags = 0;
    *chain = ResultChain(query);
    return 1;
}

int First(EntityIndexQuery* query, Viewport** chain, ObjectId* reference, std::uint8_t* flags) {
    // The drawing's entity index is made at its first regeneration.
    static_cast<void>(EntityIndexBuild());
    auto* walk = new Walk{};
    walk->spaces[0] = ModelSpaceId();
    walk->spaces[1] = TiledLayout ? kNullObjectId : PaperSpaceId();
    EntityReaderInit(&walk->reader);
    if (EntityContainer* list = ListOf(walk->spaces[0])) EntityReaderStart(&walk->reader, list);
    query->nodeList = walk;
    query->nextNode = 0;
    return Next(query, chain, reference, flags);
}

void Release(EntityIndexQuery* query) {
    delete static_cast<Walk*>(query->nodeList);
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
