// Fuzz target: the tagged records of the model entities (ellipse, spline, and the body record of regions,
// solids and bodies) read through the text group-code filer of group_codes.h. The first byte chooses the
// class; the object is added to a new drawing, reads the items, and is closed and deleted with it. A record
// that reads whole is written again and must read back into a fresh object of its class.
#include <cstdint>
#include <cstdlib>

#include "fuzz/model_records.h"
#include "tests/database/group_filers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    using namespace drafter::model_records_fuzz;
    FuzzWorldStart();
    if (size < 1) return 0;
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) return 0;
    DatabaseImpl* db = DatabaseImplOf(database);
    const group_codes_fuzz::Maker make = kMakers[data[0] % kMakerCount];
    ApiObject* object = make();
    ObjectId id = kNullObjectId;
    if (db->AddObject(&id, object) != 0) {
        delete object;
    } else {
        group_codes_fuzz::ByteItemFiler filer(data + 1, size - 1, false, db);
        if (ApiObjectReadGroupCodes(object, &filer) == 0 && filer.Status() == 0) {
            // What reads whole writes again, and its own record reads back.
            group_filers_test::GroupRecorder out;
            if (ApiObjectWriteGroupCodes(object, &out, 0, nullptr) == 0) {
                ApiObject* again = make();
                ObjectId againId = kNullObjectId;
                if (db->AddObject(&againId, again) != 0) {
                    delete again;
                } else {
                    group_filers_test::GroupServer in(out.Own());
                    if (ApiObjectReadGroupCodes(again, &in) != 0) std::abort();
                    ObjectClose(again);
                }
            }
        }
        ObjectClose(object);
    }
    FuzzDrawingDelete(database);
    return 0;
}
