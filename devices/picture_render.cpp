// The drawing's pictures for other programs.
#include "devices/picture_render.h"

namespace drafter {

namespace {
DrawingPictureRenderFn g_renderer = nullptr;
}  // namespace

// Hands back the renderer it replaces, so a caller can restore it later by passing it in again.
DrawingPictureRenderFn DrawingPictureRenderSet(DrawingPictureRenderFn renderer) {
    const DrawingPictureRenderFn previous = g_renderer;
    g_renderer = renderer;
    return previous;
}

DrawingPictureRenderFn DrawingPictureRenderer() {
    return g_renderer;
}

int DrawingPictureRender(int kinds, const ObjectId* entities, std::size_t count, int viewportId,
                         DrawingPicture* out) {
    *out = DrawingPicture{};
    // The picture has been emptied by now, so a caller reads no stale bytes after a 0.
    if (!g_renderer) return 0;
    return g_renderer(kinds, entities, count, viewportId, out);
}

}  // namespace drafter
