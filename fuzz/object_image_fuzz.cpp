// Object images read back by paging: the bytes become the stored image of a node of a new drawing (one
// block, or a chain of whole pages past one block), and the node's object is opened, which pages it in
// through ObjectImageRead (class number, extended data, the object's own binary filing, the end count).
// An object that comes back is closed again; the drawing's destruction discards what is left.
#include <cstdint>

#include "fuzz/object_image_world.h"

namespace {

constexpr std::uint32_t kImageHandle = 0x7F000;  // far above the handles of a new drawing

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace object_image_fuzz;
    FuzzWorldStart();
    World world;
    if (WorldStart(&world)) {
        const ObjectId id = StoreImage(&world, data, size, kImageHandle);
        ApiObject* object = nullptr;
        if (id != kNullObjectId && ObjectOpen(&object, id, kOpenForRead, 0) == 0 && object) {
            ObjectClose(object);
        }
    }
    WorldStop(&world);
    return 0;
}
