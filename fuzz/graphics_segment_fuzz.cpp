// Stored graphics blocks (the recorded graphics filed with entities and proxies): the input is a compiled
// block, loaded with the segment's checked load; a block that passes is played into the recorders, and
// what they record must pass the check again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "database/filing/display_list_segment.h"
#include "display/graphics/graphics_context.h"
#include "display/graphics/graphics_record.h"
#include "foundation/memory.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    SegmentPlayHandlersInstall(GraphicsPlayHandlers);
    auto* block = static_cast<std::uint8_t*>(MemAlloc(size ? size : 1));
    if (!block) return 0;
    if (size) std::memcpy(block, data, size);
    DisplayListSegment segment;
    if (segment.SegmentLoad(block, size) != 0) {
        MemFree(block);
        return 0;
    }
    DisplayListSegment again;
    GraphicsContext context;
    GeometryRecorder geometry(&context);
    AttributeRecorder attributes;
    geometry.SetSegment(&again);
    attributes.SetSegment(&again);
    context.SetGeometry(&geometry);
    context.SetAttributes(&attributes);
    segment.SegmentPlay(&context);
    context.SetGeometry(nullptr);
    context.SetAttributes(nullptr);
    const std::uint8_t* compiled = again.SegmentCompile();
    if (!compiled || again.count != segment.count ||
        SegmentBlockCheck(compiled, static_cast<std::size_t>(again.SegmentTotalSize())) != 0) {
        std::abort();
    }
    return 0;
}
