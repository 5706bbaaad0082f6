// The object model started once for a benchmark run with the makers and hooks the command layer's record
// needs (benchmarks only).
#pragma once

#include "database/core/api_object.h"
#include "database/core/object_model.h"
#include "drawingfile/file_layout.h"
#include "drawingfile/new_drawing.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/viewport_words.h"
#include "entities/geometry_helpers.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "geometry/point_vector.h"
#include "tests/editing/record_clean.h"

namespace drafter {

inline void EditingWorldStart() {
    static const bool started = [] {
        RegistryInit();
        ServicesRegister();
        ObjectModelStartup();
        FileLayoutHooksInstall();
        EntityMakersInstall();
        NewDrawingHooksInstall();
        CurrentEntityHooksInstall();
        return true;
    }();
    static_cast<void>(started);
}

// Makes the drawing current for the legacy entity calls, with fresh id caches, reader and append state.
inline void EditingWorldUse(ApiDatabase* database) {
    CurrentDatabaseWrapperSet(database);
    LegacyDatabaseBind(database, 0);
    LegacyIdCachesReset();
    SpacesApplyFlag(0);
    EntityReaderReset();
    EntityAppendReset();
}

// Makes a new current drawing of count lines in model space through the current-entity record, scattered
// over about 1000 x 1000 units (the same lines at every size).
inline void EditingWorldDrawingOfLines(int count) {
    EditingWorldStart();
    auto* database = new ApiDatabase(1);
    CurrentDatabaseWrapperSet(database);
    LegacyIdCachesReset();
    SpacesApplyFlag(0);
    EntityReaderReset();
    EntityAppendReset();
    for (int i = 0; i < count; ++i) {
        LegacyEntityRecord& r = EntityRecord();
        RecordClean(r);
        r.TypeCode = kTypeCodeLine;
        r.P1 = Point3(i % 997, i % 991, 0);
        r.P2 = Point3(i % 983, i % 977, 0);
        EntityAppendToSpace();
    }
    IgnoreResult(CurrentObjectRelease());
}

}  // namespace drafter
