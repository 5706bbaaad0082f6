// The drawing's pictures for other programs: a vector picture (SVG) and a bitmap (PNG) of the whole
// drawing, of one viewport's view or of a set of entities.
//
// The renderer is the program's output writers (the OUTPUT command's SVG and PNG roads), installed at
// start-up (DrawingPictureRenderSet); without it nothing is rendered. The bitmap is true colour: there is
// no palette to realise it with.
//
//     DrawingPicture picture;
//     if (DrawingPictureRender(kPictureKindBoth, nullptr, 0, -1, &picture)) ... picture.picture (SVG) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/object_id.h"

namespace drafter {

// Kinds (bits): the bitmap and its palette, the vector picture.
constexpr int kPictureKindBitmap = 1;
constexpr int kPictureKindMetafile = 2;
constexpr int kPictureKindBoth = 3;
// The viewport id that asks for the whole drawing.
constexpr int kPictureWholeDrawing = -1;

struct DrawingPicture {
    std::vector<std::uint8_t> picture;  // SVG text (kind 2)
    std::vector<std::uint8_t> bitmap;   // PNG file bytes (kind 1)
    int width = 0, height = 0;          // pixels of the picture
};

// (kinds, the entities or null with count 0, viewport id or -1, out) → nonzero when every kind asked for
// was rendered.
using DrawingPictureRenderFn = int (*)(int kinds, const ObjectId* entities, std::size_t count, int viewportId,
                                       DrawingPicture* out);
DrawingPictureRenderFn DrawingPictureRenderSet(DrawingPictureRenderFn renderer);
// The renderer installed, or null.
DrawingPictureRenderFn DrawingPictureRenderer();

// Renders the kinds asked for into out (cleared first) → nonzero on success; 0 without a renderer.
int DrawingPictureRender(int kinds, const ObjectId* entities, std::size_t count, int viewportId,
                         DrawingPicture* out);

}  // namespace drafter
