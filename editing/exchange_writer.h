// The interchange-file writer filer: every database object that files itself in group codes (object
// entities, symbol tables and records, dictionaries, class records) is written to the tagged interchange
// file (.dfi) through ExchangeWriterFiler, whose output goes to the exporter's group writers
// (ExchangeWriterInterface, supplied by the export command).
//
//   ExchangeWriterFiler filer(&exporterInterface);
//   ApiObjectWriteGroupCodes(object, &filer, 0, nullptr);
//   int status = filer.ExchangeWriterFinish();   // held header items go out
//
// The filer
// - moves the handle (code 5) and the paper-space flag (code 67) to the places of the interchange file's
//   header order (kExchangeHeaderOrder, the same step as the typed-value writer's over its own table);
// - applies the file's decimal precision: a requested precision (>= 0) or the filer's default, only while
//   the exporter has one (>= 0: a binary exporter has none), put back after the write; extrusion
//   directions (210-219) always take 16 places;
// - writes angles (codes 50 to 59) in degrees;
// - collects every object that an owning reference points to in ReferencedObjects, from which the
//   objects section is written afterwards (ExchangeWriteObjectsSection).
//
// Statuses: the first error stands (53 when the exporter reports a failed output, 50 for a reference under
// a code that is not a reference code).
#pragma once

#include <cstdint>

#include "database/filing/filer_stub.h"
#include "editing/typed_value_filers.h"
#include "foundation/handle_values.h"
#include "foundation/object_id.h"

namespace drafter {

class ApiObject;
class RefList;

// ---- The exporter's seam ---------------------------------------------------------------------------------

// The group writers of the export command. Every write answers 0 on success (the filer asks failed()
// after each header step instead).
struct ExchangeWriterInterface {
    void* context = nullptr;
    int (*writeGroupCode)(void* context, int code) = nullptr;
    int (*writeShort)(void* context, std::int16_t value) = nullptr;
    int (*writeByte)(void* context, std::int8_t value) = nullptr;
    int (*writeLong)(void* context, std::int32_t value) = nullptr;
    int (*writePoint2)(void* context, int code, const double* xy) = nullptr;
    int (*writePoint3)(void* context, int code, const double* xyz) = nullptr;
    int (*writeReal)(void* context, double value) = nullptr;
    int (*writeText)(void* context, const char* text) = nullptr;
    int (*writeChunk)(void* context, int code, int count, const std::uint8_t* bytes) = nullptr;
    // Non-zero when the output has failed.
    int (*failed)(void* context) = nullptr;
    // The exporter's current number of decimal places; negative: not applicable (binary output).
    std::int16_t* precision = nullptr;
};

// ---- Constants -------------------------------------------------------------------------------------------

// The interchange file's header order: the persistent-reactor group, then the handle, the subclass
// marker, the paper-space flag and the layer. When the code written after the handle is not the first
// entry (no reactor group), the handle goes out at once.
constexpr int kExchangeHeaderOrderCount = 7;
extern const std::int16_t kExchangeHeaderOrder[kExchangeHeaderOrderCount];

// The one code written through the byte writer.
constexpr std::int16_t kExchangeByteCode = 280;
// Angles and extrusion directions by code.
constexpr std::int16_t kExchangeAngleFirst = 50;
constexpr std::int16_t kExchangeAngleLast = 59;
constexpr std::int16_t kExchangeDirectionFirst = 210;
constexpr std::int16_t kExchangeDirectionLast = 219;
// Extrusion directions (210 to 219) are written with this many decimal places.
constexpr int kExchangeDirectionPrecision = 16;
// Angles (50 to 59) are written in degrees: value / divisor x multiplier.
constexpr double kExchangeAngleDivisor = 3.14159265358979323846;
constexpr double kExchangeAngleMultiplier = 180.0;

// ---- The filer -------------------------------------------------------------------------------------------

class ExchangeWriterFiler : public FilerStub {
public:
    // Status 0, reordering off, no default precision.
    explicit ExchangeWriterFiler(const ExchangeWriterInterface* interface);
    ~ExchangeWriterFiler() override = default;

    int Status() const override { return status_; }
    void SetStatus(int status) override { status_ = status; }
    void ClearStatus() { status_ = 0; }
    // A report of the object being written: its code becomes the status when none stands.
    int ReportList(int code, const char* format, va_list args) override;

    // The header step over kExchangeHeaderOrder; then a failed output turns a status of 0 into 53.
    // → 1 when the status is 0.
    int ExchangeHeaderStep(int code);

    // Typed writes → the status.
    int WriteGroupText(std::int16_t code, const char* text) override;
    int WriteGroupChunk(std::int16_t code, const GroupChunk* chunk) override;
    // Code 5 before reordering started is held (position 0).
    int WriteGroupHandle(std::int16_t code, const Handle64* handle) override;
    // A null id writes nothing (the import refuses a null handle). Owners are collected (hard 48, soft
    // 32), pointers are not; any other code: status 50, nothing written.
    int WriteGroupId(std::int16_t code, const ObjectId* id) override;
    int WriteGroupInt32(std::int16_t code, std::int32_t value) override;
    // Code 67 while the header order's 67 lies ahead is held; code 280 is a byte (WriteGroupByte).
    int WriteGroupInt16(std::int16_t code, std::int16_t value) override;
    // Code 280 through the byte writer; any other code as a short, sign-extended.
    int WriteGroupByte(std::int16_t code, std::int8_t value);
    int WriteGroupReal(std::int16_t code, double value, int precision) override;
    int WriteGroupPoint(std::int16_t code, const double* xyz, int precision) override;
    int WriteGroupPoint2(std::int16_t code, const double* xy, int precision);

    // Stores n (-1 for a negative n) → n.
    int SetDefaultPrecision(int n);
    int DefaultPrecision() const { return defaultPrecision_; }
    // The header step with -1: every held item goes out → the status.
    int ExchangeWriterFinish();

    const HeaderReorderState& Reorder() const { return reorder_; }
    // The next code-0 group (the object's type name) is not written: a table goes out under the section's
    // table start and name instead.
    void DropTypeName() { dropTypeName_ = 1; }

private:
    int Fail(int status);
    // Sets the exporter's precision for one write; answers the precision to put back.
    std::int16_t PrecisionBegin(int requested);
    void PrecisionEnd(std::int16_t saved);

    int status_ = 0;
    const ExchangeWriterInterface* interface_;
    HeaderReorderState reorder_{};
    int defaultPrecision_ = -1;
    int dropTypeName_ = 0;
};

// ---- Referenced objects ----------------------------------------------------------------------------------

// The (id, kind) pairs of the owning references written, collected while objects are written. Reset
// deletes the list and makes a new empty one (null when memory is short).
void ReferencedObjectsReset();
RefList* ReferencedObjects();
// Deletes the list (nothing collected until the next reset).
void ReferencedObjectsFree();

// ---- Sections --------------------------------------------------------------------------------------------

// The classes section: (0, section start), (2, classes), every class record of the current drawing, (0,
// section end) → the status.
int ExchangeWriteClassesSection(const ExchangeWriterInterface* interface);
// The tables of the tables section, in the order they are written (the viewport configurations first).
constexpr int kExchangeTableCount = 9;
extern const int kExchangeTableKinds[kExchangeTableCount];
// The tables section: (0, section start), (2, tables), each table as (0, table start), (2, its name), its
// own codes and its records (the special positions first, then in table order; dependent records are left
// out), then (0, table end); (0, section end) → the status.
int ExchangeWriteTablesSection(const ExchangeWriterInterface* interface);
// The objects section: the named-object dictionary, then every object that an owning reference reached
// (the list grows while they are written), but entities, symbol tables and records and proxies → the
// status (the open status when the named-object dictionary cannot be opened).
int ExchangeWriteObjectsSection(const ExchangeWriterInterface* interface);
// The current object entity through ObjectEntityExport; 0 for a proxy or without a current object.
int CurrentObjectEntityExport(const ExchangeWriterInterface* interface);
// Writes one object entity (its group codes) through a filer over the exporter → the status.
int ObjectEntityExport(ApiObject* object, const ExchangeWriterInterface* interface);

}  // namespace drafter
