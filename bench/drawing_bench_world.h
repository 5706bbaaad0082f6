// The start of the object model that the drawing benchmarks share: the registry, the services, the file
// layout, the entity makers and the new-drawing and load hooks.
#pragma once

#include <cstdint>
#include <vector>

#include "database/core/database_impl.h"
#include "database/core/object_model.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/new_drawing.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "foundation/stream.h"

namespace drafter {

// False when the registry does not start.
inline bool DrawingBenchStart() {
    if (RegistryInit() != 0) return false;
    ServicesRegister();
    ObjectModelStartup();
    FileLayoutHooksInstall();
    EntityMakersInstall();
    NewDrawingHooksInstall();
    DrawingLoadHooksInstall();
    return true;
}

// The bytes of the database saved as a drawing file in memory; empty when the save fails.
inline std::vector<std::uint8_t> DrawingFileBytes(DatabaseImpl* db) {
    std::vector<std::uint8_t> bytes;
    PagedFile* stream = StreamOpen(nullptr, "t");
    DrawingFileFiler filer;
    filer.Attach(stream);
    if (DrawingFileWrite(db, &filer, 0) == kStatusOk) {
        StreamSeek(stream, 0, 2);
        bytes.resize(static_cast<std::size_t>(StreamTell(stream)));
        StreamSeek(stream, 0, 0);
        StreamRead(bytes.data(), 1, bytes.size(), stream);
    }
    filer.Attach(nullptr);
    StreamClose(stream);
    return bytes;
}

}  // namespace drafter
