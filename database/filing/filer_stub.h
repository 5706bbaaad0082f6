// FilerStub: the base of the group-code filers.
//
// Objects are filed in the tagged group-code format through filers whose operations take a group code with
// each value. Several such filers exist: the GroupCodeFiler that reads item lists, and the filers that build
// and consume item lists for programs and the editor. FilerStub is their common base: it keeps the filer's
// status record (through FilerBase), answers the status, offers the report helpers, writes one group item by
// its value kind through the typed group writes, and makes every other operation of the group-code
// interface an unsupported operation that ends the program with a fatal report. A derived filer replaces
// the operations it supports; calling one it does not replace is a programming error that shows at once.
//
// The binary operations of FilerBase stay as the base gives them (without a byte store they fail with 150).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "database/filing/filer.h"
#include "database/core/typed_value.h"
#include "foundation/handle_values.h"

namespace drafter {

// The real the two real-valued unsupported operations are declared to give (never reached: the fatal
// report ends the program first).
constexpr double kFilerStubUnsupportedReal = -1.0e100;

class FilerStub : public FilerBase {
public:
    // Allocates and initialises the status record (FilerBase); a failed allocation leaves it null, and the
    // filer then answers 6 to every status query.
    FilerStub() = default;
    ~FilerStub() override = default;

    ClassDescriptor* ClassDesc() const override;
    // Group-code filers are of the group-code kind.
    FilerKind Kind() const override { return kFilerKindGroupCode; }

    // ---- The group-code interface ------------------------------------------------------------------
    // Status: FilerBase::Status (the status word; every group write answers it at its end).

    // The report operation: ReportList with the remaining arguments. Answers the status.
    int Report(int code, const char* format, ...);
    // Report with code 52 (group item is not a handle).
    int Report52(const char* format, ...);

    // Whether the text of a code-0 item is kept (the group-code filer's read-header step). Stub: 0.
    virtual int KeepRecordType();
    // Reads the next group item into out (null: only make it current). Unsupported here.
    virtual int ReadNext(TypedValueNode* out);

    // Typed group writes: each writes one group item of the code and answers the status. Unsupported here.
    virtual int WriteGroupId(std::int16_t code, const ObjectId* id);
    virtual int WriteGroupText(std::int16_t code, const char* text);
    virtual int WriteGroupChunk(std::int16_t code, const GroupChunk* chunk);
    virtual int WriteGroupHandle(std::int16_t code, const Handle64* handle);
    virtual int WriteGroupInt32(std::int16_t code, std::int32_t value);
    virtual int WriteGroupInt16(std::int16_t code, std::int16_t value);
    // precision -1: the filer's default precision.
    virtual int WriteGroupReal(std::int16_t code, double value, int precision);
    virtual int WriteGroupPoint(std::int16_t code, const double* xyz, int precision);

    // Whether the filer writes the variant form of the entity header. Stub: 0.
    virtual int Variant();
    // The output mode of a writing filer: 0 the ordinary interchange output; 3 the output in which every
    // optional code is written and dependent records are passed. Stub: 0.
    virtual int OutputMode();
    // Puts the current item back so that the next read delivers it again. Unsupported here.
    virtual int PushBack();
    // The report operation with an argument list. Stub: a code other than 0 is stored in the status record
    // while the status is still 0 (the first error stands); the format is not used. Answers the status.
    virtual int ReportList(int code, const char* format, va_list args);
    // Makes the next item of the filer's source the current item: nonzero, or 0 at the end of the source.
    // Unsupported here.
    virtual int FetchRawItem();
    // The elevation and thickness read with the entity header. Unsupported here.
    virtual double Elevation();
    virtual double Thickness();

    // Extended data. The at-test: whether the extended data begins here (the next read delivers its first
    // 1001 item). Stub: 0.
    virtual int AtExtendedData();
    // The extended-data mode: 0 delivers items 1000-1071 (1001 included) as ordinary items, 1 (the
    // default) stops at a 1001 item again. Stub: nothing.
    virtual void SetMode(int mode);
    // Announces the extended data before its first item is written (once per object). Stub: nothing to
    // announce; answers the status.
    virtual int WriteXdataStart();

    // Writes one group item by its value kind (FilerStubWriteItem). The item is neither changed nor freed.
    int WriteItem(const TypedValueNode* item);
};

template <>
struct ClassTraits<FilerStub> {
    static ClassDescriptor* Desc();
};

// The first word of the record that the status-record operation answers (6 without a record).
int FilerStubStatus(const FilerStub* filer);
// The first word of the status record the filer holds (6 without a record).
int FilerStubStatusWord(const FilerStub* filer);
// The result of the filer's status operation, passed on unchanged.
int FilerStubStatusForward(const FilerStub* filer);
// The stub's answer of the yes/no queries: 0.
int FilerStubAnswerNo(const FilerStub* filer);
// The report front (FilerStub::Report) and its code-52 shorthand.
int FilerStubReport(FilerStub* filer, int code, const char* format, ...);
int FilerStubReport52(FilerStub* filer, const char* format, ...);
// Writes one group item by its value kind: kind 1 as a real with the default precision; 2 as a 32-bit
// integer; 3 and 4 as 16-bit integers; 5 as text; 6 as a binary chunk; 7 as the Handle64 of the item's eight
// handle bytes (most significant first); 8 to 11 as the 32-bit id word; 12 as a point with the default
// precision. An item of kind 0 or 19 has nothing to write: a fatal report. A null item or filer answers 15.
int FilerStubWriteItem(FilerStub* filer, const TypedValueNode* item);

}  // namespace drafter
