// The paging world of the object_image target and of its seeds: a heap of its own (so that paging can be
// switched on), the page files in the world's private directory, paging on, and a new drawing made in it.
// The target stores its bytes as the image of a node of that drawing and opens the node's object, which
// pages it in (ObjectImageRead); fuzz_make_corpus pages real objects out in the same world for the seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_open.h"
#include "database/filing/object_paging.h"
#include "database/filing/page_file.h"
#include "foundation/memory.h"
#include "fuzz/fuzz_world.h"

namespace object_image_fuzz {

using namespace drafter;

inline int NoRetry(int, const char*) {
    return 0;
}

struct World {
    Pool* previousPool = nullptr;
    PagingShortageCallback previousCallback = nullptr;
    ApiDatabase* database = nullptr;
    bool paging = false;
};

// Paging on, with a new drawing; false (and nothing left on) when any step fails.
inline bool WorldStart(World* world) {
    world->previousPool = ObjectPoolSet(nullptr);
    ObjectPoolCreate();
    ItemPoolCreate();
    world->previousCallback = PagingShortageCallbackSet(&NoRetry);
    if (PageFilesOpen("page", FuzzWorldDirectory()) && PagingSwitchOn()) {
        world->paging = true;
        PagingSuspendCount = 0;
        world->database = FuzzDrawingNew(true);
        // The drawing's start-up installs the program's report: failures here are answered quietly.
        PagingShortageCallbackSet(&NoRetry);
        PagingSuspendCount = 0;
    }
    return world->database != nullptr;
}

inline void WorldStop(World* world) {
    if (world->database) FuzzDrawingDelete(world->database);
    world->database = nullptr;
    if (world->paging) PagingSwitchOff();
    PagingHooksRemove();
    PageFilesClose();
    PagingShortageCallbackSet(world->previousCallback);
    ObjectPoolDestroy();
    ItemPoolDestroy();
    ObjectPoolSet(world->previousPool);
    PagingSuspendCount = 0;
}

// Stores the bytes as the image of a new node of the drawing: one block, or a chain of whole pages.
// Answers the node's id, or null when the image could not be stored.
inline ObjectId StoreImage(World* world, const std::uint8_t* data, std::size_t size, std::uint32_t handle) {
    HandleNode* node = nullptr;
    HandleTable* handles = DatabaseImplOf(world->database)->Handles();
    if (HandleTableCreate(handles, Handle64{handle, 0}, &node) != 0 || !node) return kNullObjectId;
    node = HandleNodeResolve(node);
    node->flags = static_cast<std::uint16_t>(node->flags & ~kHandleNodeResident);
    PagingHeader header{};
    header.node = node;
    header.location = kPagingLocationNoWord;
    if (size <= kImageBlockBoundary) {
        void* bytes = ObjectMemoryAlloc(size, 0);
        if (!bytes) return kNullObjectId;
        if (size) std::memcpy(bytes, data, size);
        if (!ImageBlockStore(bytes, &header, 0, nullptr, 0)) return kNullObjectId;
        return ObjectIdFromNode(node);
    }
    std::vector<void*> pieces;
    for (std::size_t done = 0; done < size; done += kImageWholePageCapacity) {
        void* bytes = ObjectMemoryAlloc(size, 0);
        if (!bytes) {
            for (void* piece : pieces) ImageBlockFree(piece);
            return kNullObjectId;
        }
        const std::size_t n = size - done < kImageWholePageCapacity ? size - done : kImageWholePageCapacity;
        std::memcpy(bytes, data + done, n);
        pieces.push_back(bytes);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!ImageBlockStore(pieces[i], &header, i > 0, i + 1 < pieces.size() ? pieces[i + 1] : nullptr, 0)) {
            for (std::size_t k = i + 1; k < pieces.size(); ++k) ImageBlockFree(pieces[k]);
            return kNullObjectId;
        }
    }
    return ObjectIdFromNode(node);
}

}  // namespace object_image_fuzz
