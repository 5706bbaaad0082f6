/*
 * Turns database objects into tagged groups and passes them to the exporter's function table, one
 * section at a time. A typed write first runs the header step, which lets out held header items
 * and polls the exporter for failure, and calls the group writers only while the status is 0.
 * Section functions write markers through a filer of their own, while objects and records each get
 * a fresh one, because the reorder state belongs to a single object. A filer that may hold items
 * must be finished before another writes to the same output. Owning references met on the way go
 * into one file-wide list, which the objects section both drains and extends as it writes.
 */
#include "editing/exchange_writer.h"

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_root.h"
#include "database/core/fixed_names.h"
#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/filing/ref_list.h"
#include "database/tables/symbol_table.h"
#include "drawingfile/class_records.h"
#include "editing/current_entity.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

// The position in this array is the rule: the handle belongs after the 102, 330, 102 run, and 67
// between 100 and 8. An object that files 5, 102, 330, 102, 100 thus comes out as 102, 330, 102,
// 5, 100.
const std::int16_t kExchangeHeaderOrder[kExchangeHeaderOrderCount] = {102, 330, 102, 5, 100, 67, 8};
// The array order is the order of the tables in the file. The count in the header must match the
// entries, since a missing initializer would leave a zero that the tables section would take for a
// kind.
const int kExchangeTableKinds[kExchangeTableCount] = {
    kRecordKindViewport, kRecordKindLinetype, kRecordKindLayer, kRecordKindTextStyle, kRecordKindView,
    kRecordKindUcs,      kRecordKindAppId,    kRecordKindDimStyle, kRecordKindBlock};

namespace {

// Shared by all filers, so references collected through one filer are seen by the loop in the
// objects section. Null means that nothing is collected, which is why WriteGroupId tests it before
// appending.
RefList* g_referenced = nullptr;

// For statuses the callers do not hand back, such as those of closing an object. The line is
// passed in because __LINE__ in here would name this function and not the call.
void FatalOn(int status, int line) {
    if (status != kStatusOk) FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

}  // namespace

// ---- The filer -----------------------------------------------------------------------------------------

ExchangeWriterFiler::ExchangeWriterFiler(const ExchangeWriterInterface* interface) : interface_(interface) {
    HeaderReorderInit(&reorder_, kExchangeHeaderOrder, kExchangeHeaderOrderCount);
}

// Only the code counts; the format and its arguments are not used.
int ExchangeWriterFiler::ReportList(int code, const char*, va_list) {
    if (code != kStatusOk) Fail(code);
    return status_;
}

int ExchangeWriterFiler::Fail(int status) {
    // A later error never replaces an earlier one, so the status that reaches the section function
    // names the first cause.
    if (status_ == 0) status_ = status;
    return status_;
}

// Runs before the caller writes its own group, so items let go here land ahead of that group. The
// two callbacks go back through WriteGroupHandle and WriteGroupInt16, so a released item takes the
// ordinary path, this step included.
int ExchangeWriterFiler::ExchangeHeaderStep(int code) {
    HeaderReorderWrites writes{this,
                               [](void* self, const Handle64& handle) {
                                   return static_cast<ExchangeWriterFiler*>(self)->WriteGroupHandle(
                                       kGroupCodeHandle, &handle);
                               },
                               [](void* self, std::int16_t value) {
                                   return static_cast<ExchangeWriterFiler*>(self)->WriteGroupInt16(
                                       kGroupCodeSpace, value);
                               }};
    HeaderReorderStep(&reorder_, code, writes);
    // The results of the group writers are not looked at, so this poll is how a failed output is
    // noticed. A failure during one write shows up at the next step, and for the last write at
    // ExchangeWriterFinish. The callback is optional, and it is not asked once an error stands.
    if (status_ == 0 && interface_->failed && interface_->failed(interface_->context)) status_ = kStatusIoError;
    return status_ == 0 ? 1 : 0;
}

int ExchangeWriterFiler::WriteGroupText(std::int16_t code, const char* text) {
    // Works once: the flag is cleared here and the next type name is written as usual. The return
    // comes before the header step, so the dropped group leaves the reorder state untouched.
    if (code == kGroupCodeRecordType && dropTypeName_) {
        dropTypeName_ = 0;
        return status_;
    }
    if (ExchangeHeaderStep(code)) {
        interface_->writeGroupCode(interface_->context, code);
        // A null text is written as an empty one, because the group code is already out and needs
        // a value after it.
        interface_->writeText(interface_->context, text ? text : "");
    }
    return status_;
}

int ExchangeWriterFiler::WriteGroupChunk(std::int16_t code, const GroupChunk* chunk) {
    if (ExchangeHeaderStep(code)) {
        // A null chunk or a count of zero or less still writes the group, with a count of 0. The
        // chunk writer gets the code itself, so there is no separate writeGroupCode call.
        const int count = chunk && chunk->count > 0 ? chunk->count : 0;
        interface_->writeChunk(interface_->context, code, count, chunk ? chunk->bytes : nullptr);
    }
    return status_;
}

int ExchangeWriterFiler::WriteGroupHandle(std::int16_t code, const Handle64* handle) {
    const Handle64 value = handle ? *handle : Handle64{};
    // A held handle has not been written when this returns; it goes out later through the callback
    // in ExchangeHeaderStep. Handles under other codes are written on the spot as hexadecimal
    // text.
    if (code == kGroupCodeHandle && HeaderReorderHoldHandle(&reorder_, value)) {
        if (FilerStatusRecord* record = StatusRecord()) record->flags |= kFilerFlagPerObject;
        return status_;
    }
    if (ExchangeHeaderStep(code)) {
        char hex[kHandleHexSize];
        interface_->writeGroupCode(interface_->context, code);
        interface_->writeText(interface_->context, Handle64ToHex(value, hex));
    }
    return status_;
}

int ExchangeWriterFiler::WriteGroupId(std::int16_t code, const ObjectId* id) {
    const ObjectId value = id ? *id : kNullObjectId;
    // A null reference is left out: the import refuses the null handle (12) of a damaged file, and an
    // object that reads no group for a reference keeps it null, so the file reads back.
    if (value == kNullObjectId) return status_;
    // The kind of the code, not the object, decides what is collected. Owners are noted before the
    // header step runs, so they enter the list even when the output has already failed.
    switch (GroupCodeValueKind(code)) {
        case kGroupKindHardOwner:
            if (g_referenced) RefListAppend(g_referenced, value, kRefHardOwner);
            break;
        case kGroupKindSoftOwner:
            if (g_referenced) RefListAppend(g_referenced, value, kRefSoftOwner);
            break;
        case kGroupKindSoftPointer:
        case kGroupKindHardPointer:
            break;
        default:
            // Returns before the handle is looked up, so no group goes out; the error then stops
            // the later writes of this filer.
            return Fail(kStatusUnexpectedGroupCode);
    }
    // HandleNodeHandle follows a forwarded node to its target.
    const Handle64 handle = HandleNodeHandle(ObjectIdToNode(value));
    return WriteGroupHandle(code, &handle);
}

int ExchangeWriterFiler::WriteGroupInt32(std::int16_t code, std::int32_t value) {
    if (ExchangeHeaderStep(code)) {
        interface_->writeGroupCode(interface_->context, code);
        interface_->writeLong(interface_->context, value);
    }
    return status_;
}

int ExchangeWriterFiler::WriteGroupInt16(std::int16_t code, std::int16_t value) {
    // The tests here and in WriteGroupByte are opposites, so a value is handed over at most once
    // and the two cannot call each other endlessly. The cast keeps the low eight bits: 1 stays 1,
    // but 300 would go out as 44.
    if (code == kExchangeByteCode) return WriteGroupByte(code, static_cast<std::int8_t>(value));
    if (code == kGroupCodeSpace && HeaderReorderHold67(&reorder_, value)) return status_;
    if (ExchangeHeaderStep(code)) {
        interface_->writeGroupCode(interface_->context, code);
        interface_->writeShort(interface_->context, value);
    }
    return status_;
}

int ExchangeWriterFiler::WriteGroupByte(std::int16_t code, std::int8_t value) {
    if (code != kExchangeByteCode) return WriteGroupInt16(code, static_cast<std::int16_t>(value));
    if (ExchangeHeaderStep(code)) {
        interface_->writeGroupCode(interface_->context, code);
        interface_->writeByte(interface_->context, value);
    }
    return status_;
}

// The answer must go to PrecisionEnd after the write. With the exporter at 6 places, a request for
// 8 sets 8 and answers 6; a request of -1 uses the filer's default, or leaves 6 when there is
// none. A negative exporter value is left alone, whatever is requested.
std::int16_t ExchangeWriterFiler::PrecisionBegin(int requested) {
    std::int16_t* precision = interface_->precision;
    if (!precision) return -1;
    const std::int16_t saved = *precision;
    if (saved >= 0) {
        if (requested >= 0) {
            *precision = static_cast<std::int16_t>(requested);
        } else if (defaultPrecision_ != -1) {
            *precision = static_cast<std::int16_t>(defaultPrecision_);
        }
    }
    return saved;
}

void ExchangeWriterFiler::PrecisionEnd(std::int16_t saved) {
    // Also runs when nothing was changed, and then stores the value that was already there.
    if (interface_->precision) *interface_->precision = saved;
}

int ExchangeWriterFiler::WriteGroupReal(std::int16_t code, double value, int precision) {
    if (!ExchangeHeaderStep(code)) return status_;
    const std::int16_t saved = PrecisionBegin(precision);
    interface_->writeGroupCode(interface_->context, code);
    // Both ends of the range count. A quarter turn under code 50, 1.5707963 radians, becomes
    // 1.5707963 / 3.14159265 x 180 = 90, and the decimal places then apply to the degrees.
    if (code >= kExchangeAngleFirst && code <= kExchangeAngleLast)
        value = value / kExchangeAngleDivisor * kExchangeAngleMultiplier;
    interface_->writeReal(interface_->context, value);
    PrecisionEnd(saved);
    return status_;
}

int ExchangeWriterFiler::WriteGroupPoint2(std::int16_t code, const double* xy, int precision) {
    if (!ExchangeHeaderStep(code)) return status_;
    const std::int16_t saved = PrecisionBegin(precision);
    interface_->writePoint2(interface_->context, code, xy);
    PrecisionEnd(saved);
    return status_;
}

int ExchangeWriterFiler::WriteGroupPoint(std::int16_t code, const double* xyz, int precision) {
    if (!ExchangeHeaderStep(code)) return status_;
    // Must come before PrecisionBegin, which is what acts on the number. Code 210 with a request
    // for 4 places is written with 16.
    if (code >= kExchangeDirectionFirst && code <= kExchangeDirectionLast) precision = kExchangeDirectionPrecision;
    const std::int16_t saved = PrecisionBegin(precision);
    interface_->writePoint3(interface_->context, code, xyz);
    PrecisionEnd(saved);
    return status_;
}

int ExchangeWriterFiler::SetDefaultPrecision(int n) {
    // PrecisionBegin compares with -1 exactly, so other negatives are folded into it. The answer
    // is still the argument: -5 stores -1 and returns -5.
    defaultPrecision_ = n < 0 ? -1 : n;
    return n;
}

int ExchangeWriterFiler::ExchangeWriterFinish() {
    // No group has the code -1, so this only lets out what is held and polls the output a last
    // time. The destructor does not do it, so without this call a held handle would be missing
    // from the file.
    ExchangeHeaderStep(-1);
    return status_;
}

// ---- Referenced objects ----------------------------------------------------------------------------------

void ReferencedObjectsFree() {
    // Deleting null does nothing, so a repeated call does no harm. Clearing the pointer keeps
    // WriteGroupId from appending to a deleted list.
    delete g_referenced;
    g_referenced = nullptr;
}

void ReferencedObjectsReset() {
    ReferencedObjectsFree();
    g_referenced = new RefList();
}

// The list stays owned here; a pointer kept by a caller is dead after the next reset or free. Null
// after a free or before the first reset.
RefList* ReferencedObjects() {
    return g_referenced;
}

// ---- Sections --------------------------------------------------------------------------------------------

namespace {

// The status is not returned, because it stays in the filer and comes back from
// ExchangeWriterFinish.
void WriteMarker(ExchangeWriterFiler* filer, std::int16_t code, const char* text) {
    filer->WriteGroupText(code, text);
}

DatabaseImpl* CurrentDb() {
    return DatabaseImplOf(CurrentDatabaseWrapper());
}

// Writes one object, its extended data after its own codes, through a fresh filer (the reorder state is per
// object) → its status.
int WriteOneObject(ApiObject* object, const ExchangeWriterInterface* interface) {
    ExchangeWriterFiler filer(interface);
    // An object that cannot write itself (a record it names is gone) is a failed export, never a short one.
    const int written = DbObjectWriteCodes(ObjectImpl(object), &filer, nullptr, 0);
    // Runs even after a failed write, but the status of the write itself comes first in the
    // answer.
    const int finished = filer.ExchangeWriterFinish();
    return written != kStatusOk ? written : finished;
}

}  // namespace

int ExchangeWriteClassesSection(const ExchangeWriterInterface* interface) {
    ExchangeWriterFiler filer(interface);
    WriteMarker(&filer, 0, kExchangeSectionStart);
    WriteMarker(&filer, 2, kExchangeClassesSection);
    DatabaseImpl* db = CurrentDb();
    if (!db) return kStatusNoDatabase;
    if (filer.Status() == kStatusOk) {
        const int status = ClassRecordsWriteTagged(db->Classes(), &filer);
        // An error already in the filer wins over the one returned by the class records. Once
        // either is set, the header step refuses the end marker below and the finish returns that
        // error.
        if (status != kStatusOk) filer.SetStatus(filer.Status() ? filer.Status() : status);
    }
    WriteMarker(&filer, 0, kExchangeSectionEnd);
    return filer.ExchangeWriterFinish();
}

namespace {

// Writes the record of an id; a dependent record (96) and an erased one (an anonymous block record a broken
// hatch or a purge left, which keeps its position) are left out → the status.
int WriteRecordOf(ObjectId id, const ExchangeWriterInterface* interface) {
    // An empty position counts as success, so the table goes on with its next record.
    if (id == kNullObjectId) return kStatusOk;
    ApiObject* record = nullptr;
    if (const int status = ObjectOpen(&record, id, kOpenForRead, 1); status != kStatusOk) return status;
    if (DbObjectIsErased(record)) {
        FatalOn(ObjectClose(record), __LINE__);
        return kStatusOk;
    }
    int status = WriteOneObject(record, interface);
    // Without this the loops in WriteTable would stop at the first dependent record and drop the
    // rest of the table.
    if (status == kStatusDependentNotWritten) status = kStatusOk;
    FatalOn(ObjectClose(record), __LINE__);
    return status;
}

// One table: start and name, the table's own codes, its records, the end → the status.
int WriteTable(ApiSymbolTable* table, int kind, const ExchangeWriterInterface* interface) {
    ExchangeWriterFiler filer(interface);
    WriteMarker(&filer, 0, kExchangeTableStart);
    WriteMarker(&filer, 2, SymbolTableFixedName(kind));
    // Must stand between the markers and the table's own codes. Set any earlier, it would swallow
    // the table start marker, which is a code 0 group too.
    filer.DropTypeName();
    ApiObjectWriteGroupCodes(table, &filer, 0, nullptr);
    // The table's held items must go out here, since its records write to the same output through
    // other filers and would otherwise come before them.
    if (const int status = filer.ExchangeWriterFinish(); status != kStatusOk) return status;
    SymbolTableImpl* impl = SymbolTableImplOf(table);
    int status = kStatusOk;
    // A table without special records makes no pass; otherwise positions 0 and 1 are tried. The
    // status in the condition ends both loops at the first record that fails.
    for (int which = 0; impl->HasSpecialRecords() && which < 2 && status == kStatusOk; ++which)
        status = WriteRecordOf(impl->SpecialId(which), interface);
    for (int i = 0; i < impl->Records().count && status == kStatusOk; ++i)
        status = WriteRecordOf(impl->Records().ids[i], interface);
    if (status != kStatusOk) return status;
    ExchangeWriterFiler end(interface);
    WriteMarker(&end, 0, kExchangeTableEnd);
    return end.ExchangeWriterFinish();
}

}  // namespace

int ExchangeWriteTablesSection(const ExchangeWriterInterface* interface) {
    DatabaseImpl* db = CurrentDb();
    if (!db) return kStatusNoDatabase;
    ExchangeWriterFiler filer(interface);
    WriteMarker(&filer, 0, kExchangeSectionStart);
    WriteMarker(&filer, 2, kExchangeTablesSection);
    // Closes this filer's part before the tables write through their own; the section end gets a
    // new filer below.
    if (const int status = filer.ExchangeWriterFinish(); status != kStatusOk) return status;
    for (const int kind : kExchangeTableKinds) {
        ApiSymbolTable* table = nullptr;
        // A table the database does not have is left out whole, without an empty start and end
        // pair.
        if (db->TableId(kind) == kNullObjectId) continue;
        if (const int status = ObjectOpenAsTable(&table, db->TableId(kind), kOpenForRead, 0); status != kStatusOk)
            return status;
        const int status = WriteTable(table, kind, interface);
        // Closed before the status is tested, so a failed table is not left open.
        FatalOn(ObjectClose(table), __LINE__);
        if (status != kStatusOk) return status;
    }
    ExchangeWriterFiler end(interface);
    WriteMarker(&end, 0, kExchangeSectionEnd);
    return end.ExchangeWriterFinish();
}

int ExchangeWriteObjectsSection(const ExchangeWriterInterface* interface) {
    ExchangeWriterFiler filer(interface);
    CurrentObjectRelease();
    WriteMarker(&filer, 0, kExchangeSectionStart);
    WriteMarker(&filer, 2, kExchangeObjectsSection);
    DatabaseImpl* db = CurrentDb();
    if (!db) return kStatusNoDatabase;
    // The list must exist before the root dictionary is written, since its owning references are
    // what the loop below starts from.
    ReferencedObjectsReset();
    ApiDictionary* root = nullptr;
    if (const int status = db->OpenRootDictionary(&root, kOpenForRead); status != kStatusOk) return status;
    int status = WriteOneObject(root, interface);
    FatalOn(ObjectClose(root), __LINE__);
    // The list grows while objects are written: take its pairs oldest first until none is left.
    ObjectId id = kNullObjectId;
    int kind = 0;
    while (status == kStatusOk && g_referenced && RefListTake(g_referenced, &id, &kind) == kStatusOk) {
        ApiObject* object = nullptr;
        // An object that cannot be opened is passed over and the export goes on, unlike a table
        // record, whose failed open ends the section.
        if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) continue;
        // Symbol tables and their records belong to the tables section, so writing them here would
        // repeat them. What is passed over here is still closed below.
        if (object->ClassDesc() && !KindCast<ApiEntity>(object) && !KindCast<ApiSymbolTable>(object) &&
            !KindCast<ApiTableRecord>(object) && !DbObjectIsProxy(ObjectImpl(object))) {
            status = WriteOneObject(object, interface);
        }
        FatalOn(ObjectClose(object), __LINE__);
    }
    // Comes before the status test, so a failed export also leaves an empty list. It resets rather
    // than frees, so references written later are still collected.
    ReferencedObjectsReset();
    if (status != kStatusOk) return status;
    // The filer from the top can be used again because the objects had their own and the markers
    // hold nothing back.
    WriteMarker(&filer, 0, kExchangeSectionEnd);
    return filer.ExchangeWriterFinish();
}

int ObjectEntityExport(ApiObject* object, const ExchangeWriterInterface* interface) {
    // Without an object nothing is written, and that counts as success.
    return object ? WriteOneObject(object, interface) : kStatusOk;
}

int CurrentObjectEntityExport(const ExchangeWriterInterface* interface) {
    // The object is used as it stands in the entity record; it is neither opened nor closed here.
    ApiObject* object = EntityRecord().CurrentObject;
    if (!object || DbObjectIsProxy(ObjectImpl(object))) return 0;
    return ObjectEntityExport(object, interface);
}

}  // namespace drafter
