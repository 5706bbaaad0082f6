/*
 * Gives group-code filers their fallback behaviour. Queries get a fixed answer, the reads and
 * typed writes end the program through Unsupported, and WriteItem is the one operation that does
 * real work: it picks the typed write from the item's code. Control therefore runs from WriteItem
 * into virtual writes that a derived filer must have replaced for the kinds it meets. The report
 * functions, member and free alike, end in the virtual ReportList, so replacing that one method
 * changes how they all behave.
 */
#include "database/filing/filer_stub.h"

#include "database/filing/group_code_filer.h"
#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

namespace {

// The fixed texts of the unsupported operations and of an item without a value.
constexpr const char* kTextReadNext = "group-code filer without item reading: read next";
constexpr const char* kTextWriteId = "group-code filer without group writing: write id";
constexpr const char* kTextWriteText = "group-code filer without group writing: write text";
constexpr const char* kTextWriteChunk = "group-code filer without group writing: write binary chunk";
constexpr const char* kTextWriteHandle = "group-code filer without group writing: write handle";
constexpr const char* kTextWriteInt32 = "group-code filer without group writing: write 32-bit integer";
constexpr const char* kTextWriteInt16 = "group-code filer without group writing: write 16-bit integer";
constexpr const char* kTextWriteReal = "group-code filer without group writing: write real";
constexpr const char* kTextWritePoint = "group-code filer without group writing: write point";
constexpr const char* kTextPushBack = "group-code filer without item reading: push back";
constexpr const char* kTextFetchRawItem = "group-code filer without an item source: fetch raw item";
constexpr const char* kTextElevation = "group-code filer without an entity header: elevation";
constexpr const char* kTextThickness = "group-code filer without an entity header: thickness";

// Being noreturn, it lets the value-returning operations below end without a return statement. The
// caller passes its own line so that the report points at the operation that was called and not at
// this helper.
[[noreturn]] void Unsupported(const char* text, int line) {
    FatalReport("%s(%d): %s", __FILE__, line, text);
}

}  // namespace

ClassDescriptor* FilerStub::ClassDesc() const {
    return FilerStubClassDesc();
}

ClassDescriptor* ClassTraits<FilerStub>::Desc() {
    return FilerStubClassDesc();
}

// ---- Report helpers --------------------------------------------------------------------------------------

int FilerStub::Report(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // ReportList may advance the argument list, so args is not read again here; the only step left
    // is va_end, which belongs to the function that started the list.
    const int result = ReportList(code, format, args);
    va_end(args);
    return result;
}

int FilerStub::Report52(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = ReportList(kStatusNotAHandle, format, args);
    va_end(args);
    return result;
}

// Answers the status now in force, which need not be the code passed in: with 11 already stored, a
// report of 52 leaves 11 and answers 11. The record comes from the virtual StatusRecord, so a
// derived filer that answers another record has its errors stored there.
int FilerStub::ReportList(int code, const char* /*format*/, va_list /*args*/) {
    FilerStatusRecord* record = StatusRecord();
    if (!record) return kStatusOutOfMemory;
    if (record->status == kStatusOk) record->status = code;
    return record->status;
}

// ---- Queries the stub answers ----------------------------------------------------------------------------

int FilerStub::KeepRecordType() {
    // With 0, the header step of GroupCodeFiler::ReadNext does not keep a code-0 item's text and
    // leaves the item to its caller.
    return 0;
}

int FilerStub::Variant() {
    return 0;
}

int FilerStub::OutputMode() {
    return 0;
}

int FilerStub::AtExtendedData() {
    return 0;
}

void FilerStub::SetMode(int /*mode*/) {}

int FilerStub::WriteXdataStart() {
    return Status();
}

// ---- Unsupported operations ------------------------------------------------------------------------------

int FilerStub::ReadNext(TypedValueNode*) {
    Unsupported(kTextReadNext, __LINE__);
}
int FilerStub::WriteGroupId(std::int16_t, const ObjectId*) {
    Unsupported(kTextWriteId, __LINE__);
}
int FilerStub::WriteGroupText(std::int16_t, const char*) {
    Unsupported(kTextWriteText, __LINE__);
}
int FilerStub::WriteGroupChunk(std::int16_t, const GroupChunk*) {
    Unsupported(kTextWriteChunk, __LINE__);
}
int FilerStub::WriteGroupHandle(std::int16_t, const Handle64*) {
    Unsupported(kTextWriteHandle, __LINE__);
}
int FilerStub::WriteGroupInt32(std::int16_t, std::int32_t) {
    Unsupported(kTextWriteInt32, __LINE__);
}
int FilerStub::WriteGroupInt16(std::int16_t, std::int16_t) {
    Unsupported(kTextWriteInt16, __LINE__);
}
// Declared to give 150 (operation failed); the report ends the program first.
int FilerStub::WriteGroupReal(std::int16_t, double, int) {
    Unsupported(kTextWriteReal, __LINE__);
}
int FilerStub::WriteGroupPoint(std::int16_t, const double*, int) {
    Unsupported(kTextWritePoint, __LINE__);
}
int FilerStub::PushBack() {
    Unsupported(kTextPushBack, __LINE__);
}
int FilerStub::FetchRawItem() {
    Unsupported(kTextFetchRawItem, __LINE__);
}
// Declared to give kFilerStubUnsupportedReal; the report ends the program first.
double FilerStub::Elevation() {
    Unsupported(kTextElevation, __LINE__);
}
double FilerStub::Thickness() {
    Unsupported(kTextThickness, __LINE__);
}

// ---- Writing one item ------------------------------------------------------------------------------------

int FilerStub::WriteItem(const TypedValueNode* item) {
    if (!item) return kStatusNullArgument;
    const std::int16_t code = item->item.code;
    const TypedValueData& value = item->item.value;
    // The code alone decides which member of the value is read, so code and value must agree. Code
    // 40 lies in the range 20 to 59 and goes out as WriteGroupReal(40, value.real, -1); code 62
    // lies in 60 to 79 and takes value.int16.
    switch (GroupCodeValueKind(code)) {
        case kGroupKindReal:
            return WriteGroupReal(code, value.real, -1);
        case kGroupKindInt32:
            return WriteGroupInt32(code, value.int32);
        case kGroupKindInt16:
        case kGroupKindInt16Small:
            return WriteGroupInt16(code, value.int16);
        case kGroupKindText:
            return WriteGroupText(code, value.text);
        case kGroupKindChunk:
            return WriteGroupChunk(code, &value.chunk);
        case kGroupKindHandle: {
            // The handle is a local that lives only for this call, so a WriteGroupHandle override
            // must copy it if it needs it later.
            const Handle64 handle = Handle64FromBytes(value.handle);
            return WriteGroupHandle(code, &handle);
        }
        case kGroupKindSoftPointer:
        case kGroupKindHardPointer:
        case kGroupKindSoftOwner:
        case kGroupKindHardOwner:
            // References do not go through WriteGroupId: an item of code 330 reaches the filer as
            // WriteGroupInt32(330, token).
            return WriteGroupInt32(code, static_cast<std::int32_t>(value.id));
        case kGroupKindPoint:
            return WriteGroupPoint(code, value.point, -1);
        // Reached by codes without a value, such as -3, and by codes in no range, such as 101.
        default:
            FatalReport("%s(%d): group item of code %d has no value to write", __FILE__, __LINE__,
                        static_cast<int>(code));
    }
}

// ---- Free forms ------------------------------------------------------------------------------------------

int FilerStubStatus(const FilerStub* filer) {
    // Asks the virtual StatusRecord, so an override decides which record is read.
    const FilerStatusRecord* record = filer->StatusRecord();
    return record ? record->status : kStatusOutOfMemory;
}

int FilerStubStatusWord(const FilerStub* filer) {
    // The qualified call bypasses overrides of Status and reads the base's own record.
    return filer->FilerBase::Status();
}

int FilerStubStatusForward(const FilerStub* filer) {
    // The virtual call: a filer that replaces Status, as GroupCodeFiler does, may answer
    // differently here than through FilerStubStatusWord.
    return filer->Status();
}

int FilerStubAnswerNo(const FilerStub*) {
    return 0;
}

int FilerStubReport(FilerStub* filer, int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Calls ReportList directly, because a variadic function cannot hand its arguments on to
    // another one such as Report.
    const int result = filer->ReportList(code, format, args);
    va_end(args);
    return result;
}

int FilerStubReport52(FilerStub* filer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = filer->ReportList(kStatusNotAHandle, format, args);
    va_end(args);
    return result;
}

int FilerStubWriteItem(FilerStub* filer, const TypedValueNode* item) {
    // The filer is tested here because the member call below needs an object; WriteItem tests the
    // item itself.
    if (!filer) return kStatusNullArgument;
    return filer->WriteItem(item);
}

}  // namespace drafter
