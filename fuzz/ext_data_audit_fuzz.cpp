// The audit of extended data. The bytes are packed extended data as an object record carries it (the
// extended-data packed target's form): read into a store of a new drawing, its items listed in their named
// form and audited, once only checking and once fixing (the repairs free and insert items); the repaired
// list audits again with fixing on, and must then find nothing. The audit's lines go to a sink.
#include <cstdint>
#include <cstdlib>

#include "database/core/api_object.h"
#include "database/filing/object_reader.h"
#include "database/filing/stream_filer.h"
#include "entities/ext_data.h"
#include "entities/ext_data_audit.h"
#include "entities/ext_data_filing.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

namespace {

using namespace drafter;

void Line(AuditState*, const char*, const char*, const char*, const char*) {}
void Progress(int, const char*, int) {}

// Audits the store's items once → the audit's answer; found is the count of faults.
int AuditOnce(ExtDataStore* store, bool fix, int* found, bool twice) {
    AuditState state;
    state.flags = fix ? kAuditFlagFix : 0;
    AuditInfoStateImpl info;
    info.Attach(&state);
    TypedValueNode head{};
    ExtDataStoreGetAllItems(store, &head);
    int status = ExtDataListAudit(&head, &info);
    if (twice && status == 0) {
        // What one fixing pass repaired is sound: a second pass finds nothing.
        AuditState again;
        again.flags = kAuditFlagFix;
        AuditInfoStateImpl second;
        second.Attach(&again);
        if (ExtDataListAudit(&head, &second) == 0 && again.errorsFound != 0) std::abort();
    }
    ExtDataListFree(head.next);
    *found = state.errorsFound;
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzWorldStart();
    static const bool installed = [] {
        AuditCommandServices services;
        services.reportLine = &Line;
        services.progressPrint = &Progress;
        AuditCommandServicesSet(services);
        return true;
    }();
    (void)installed;
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) return 0;
    if (PagedFile* stream = FuzzStreamOf(data, size)) {
        DrawingFileFiler filer;
        filer.Attach(stream);
        {
            ObjectReader reader(database, nullptr);
            std::uint16_t first = 0;
            if (ObjectReaderLoad(&reader, &filer, size) == 0 && reader.Rewind() == 0 &&
                reader.ReadUInt16(&first) == 0 && first != 0) {
                auto* store = new ExtDataStore();
                if (ExtDataStoreReadBinary(store, &reader, nullptr, 1, first) == 0) {
                    int found = 0;
                    (void)AuditOnce(store, false, &found, false);
                    (void)AuditOnce(store, true, &found, true);
                }
                delete store;
            }
        }
        filer.Attach(nullptr);
        StreamClose(stream);
    }
    FuzzDrawingDelete(database);
    return 0;
}
