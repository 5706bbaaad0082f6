// The members of an entity's groups (groups_command.h).
#include "commands/groups_command.h"

#include <cstring>

#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/filing/ref_list.h"
#include "editing/selection_set.h"
#include "entities/entity_group.h"
#include "foundation/handle_values.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// Walks the whole set from slot -1 until SelSetNext stops answering 0, so each test costs time in
// proportion to the set. Just the entity id is compared.
bool InSet(SelectionSet* set, ObjectId id) {
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(set, &slot, &m) == 0;)
        if (m.entity == id) return true;
    return false;
}

}  // namespace

int GroupMembersCollect(ObjectId entity, SelectionSet* set, int, const char*) {
    if (entity == kNullObjectId || !set) return 0;
    ByteBuffer* groups = nullptr;
    // The buffer can exist even when the call fails, so this path frees it too.
    if (ObjectGroupsCollect(entity, &groups) != kStatusOk || !groups) {
        if (groups) MemFree(groups);
        return 0;
    }
    int added = 0;
    ByteBufferRewind(groups);
    std::uint32_t raw = 0;
    // Each entry is a 32-bit object id, and a read that fails ends the list.
    while (ByteBufferRead(groups, &raw, sizeof raw) == 0) {
        ApiObject* object = nullptr;
        // A group that cannot be opened is passed over and the others still count.
        if (ObjectOpen(&object, static_cast<ObjectId>(raw), kOpenForRead, 0) != kStatusOk) continue;
        EntityGroupImpl* group = EntityGroupImplOf(object);
        if (group) {
            RefListIterator it;
            ObjectIteratorInit(&it, group->MemberRefs());
            for (ObjectIteratorStart(&it); !ObjectIteratorDone(&it); ObjectIteratorNext(&it)) {
                ObjectId member = kNullObjectId;
                int kind = 0;
                if (ObjectIteratorGet(&it, &member, &kind) != 0 || member == kNullObjectId ||
                    member == entity)
                    continue;
                // Groups may share members. From A in {A, B, C} and {A, C, D}, C is met twice but
                // counted once, so the answer is 3.
                if (InSet(set, member)) continue;
                SelSetAddUnique(set, member, nullptr, 0);
                ++added;
            }
            // The iterator walks the group's own reference list, so it goes before the object is
            // closed.
            ObjectIteratorDestroy(&it);
        }
        ObjectClose(object);
    }
    MemFree(groups);
    return added;
}

}  // namespace drafter
