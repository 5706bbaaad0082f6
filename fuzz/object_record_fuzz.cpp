// Fuzz target: one object record of a drawing file, read by the bit-packed object reader. The first eight
// bytes are the handle of the object (least significant byte first) and the rest is the record as the
// drawing file holds it. The object is read into a new drawing (whose tables the record's references can
// reach) through the ordinary open of an object that is still in the file, then closed; the drawing is
// deleted with everything the read made.
#include <cstdint>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_open.h"
#include "database/filing/stream_filer.h"
#include "foundation/handle_values.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < 8) return 0;
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | data[i];
    const Handle64 handle = Handle64FromU64(value);
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) return 0;
    DatabaseImpl* db = DatabaseImplOf(database);
    // A handle the new drawing uses already is not a record to read.
    HandleNode* node = nullptr;
    if (value == 0 || HandleTableLookup(db->Handles(), handle) ||
        HandleTableFindOrCreate(db->Handles(), handle, &node) != 0) {
        FuzzDrawingDelete(database);
        return 0;
    }
    PagedFile* stream = FuzzStreamOf(data + 8, size - 8);
    if (!stream) {
        FuzzDrawingDelete(database);
        return 0;
    }
    // The node stands for an object in the file at offset 0, as the object map leaves it.
    node = HandleNodeResolve(node);
    node->flags = static_cast<std::uint16_t>((node->flags & ~(kHandleNodeStateMask | kHandleNodeResident)) |
                                             kHandleNodeStateInFile);
    node->word0 = 0;
    auto* filer = new DrawingFileFiler();
    if (!filer) {
        StreamClose(stream);
        FuzzDrawingDelete(database);
        return 0;
    }
    filer->Attach(stream);
    db->SetDrawingFiler(filer);  // the database owns the filer and its stream now
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, ObjectIdFromNode(node), kOpenForRead, 0) == 0) ObjectClose(object);
    FuzzDrawingDelete(database);
    return 0;
}
