#include "app/drawing_operations.h"

#include <memory>

#include "drawingfile/file_version.h"
#include "editing/older_format/older_format_layout.h"

namespace drafter {

int DrawingOlderHeaderRead(PagedFile* stream) {
    // The header holds the drawing's settings: several kilobytes, not for the stack.
    auto header = std::make_unique<OlderFormatHeader>();
    return OlderFormatHeaderRead(stream, header.get());
}

void DrawingOperationsInstall() {
    OlderHeaderReadHookSet(&DrawingOlderHeaderRead);
}

}  // namespace drafter
