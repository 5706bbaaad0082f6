#include "database/filing/filer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "database/core/db_object_impl.h"
#include "database/core/handle_node.h"
#include "foundation/code_page.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

DRAFTER_DEFINE_ABSTRACT_CLASS(FilerBase, "FilerBase", "ObjectBase")

namespace {

int NoCodePage() {
    return 0;
}

FilerCurrentCodePageHook g_currentCodePage = &NoCodePage;

void NoSpaceBlockRecords(ApiDatabase*, ObjectId* first, ObjectId* second) {
    *first = kNullObjectId;
    *second = kNullObjectId;
}

FilerSpaceBlockRecordsHook g_spaceBlockRecords = &NoSpaceBlockRecords;

// Little-endian packing of the raw defaults.
template <typename T>
void StoreLittle(std::uint8_t* bytes, T value) {
    auto v = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <typename T>
T LoadLittle(const std::uint8_t* bytes) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{bytes[i]} << (8 * i);
    return static_cast<T>(v);
}

template <typename T>
int ReadLittle(FilerBase* filer, T* out) {
    std::uint8_t bytes[sizeof(T)];
    const int status = filer->ReadBytes(bytes, sizeof(T));
    if (status == kStatusOk) *out = LoadLittle<T>(bytes);
    return status;
}

template <typename T>
int WriteLittle(FilerBase* filer, T value) {
    std::uint8_t bytes[sizeof(T)];
    StoreLittle(bytes, value);
    return filer->WriteBytes(bytes, sizeof(T));
}

}  // namespace

// ---- Status record -------------------------------------------------------------------------------------

FilerCurrentCodePageHook FilerSetCurrentCodePageHook(FilerCurrentCodePageHook hook) {
    FilerCurrentCodePageHook previous = g_currentCodePage;
    g_currentCodePage = hook ? hook : &NoCodePage;
    return previous;
}

int FilerCurrentCodePage() {
    return g_currentCodePage();
}

void FilerStatusInit(FilerStatusRecord* record) {
    record->status = kStatusOk;
    record->crcOn = 0;
    record->flags &= ~(kFilerFlagHeader | kFilerFlagPerObject);
    record->codePage = FilerCurrentCodePage();
}

std::int32_t FilerFormatVersion(const FilerBase* filer) {
    const FilerStatusRecord* record = filer ? filer->StatusRecord() : nullptr;
    return record ? record->formatVersion : kFilerFormatVersionCurrent;
}

void FilerSetFormatVersion(FilerBase* filer, std::int32_t version) {
    if (FilerStatusRecord* record = filer ? filer->StatusRecord() : nullptr) record->formatVersion = version;
}

// ---- FilerBase -----------------------------------------------------------------------------------------

FilerBase::FilerBase() {
    void* block = MemAllocObject(sizeof(FilerStatusRecord));
    if (block) {
        statusRecord_ = new (block) FilerStatusRecord{};
        FilerStatusInit(statusRecord_);
        statusRecord_->formatVersion = kFilerFormatVersionCurrent;
    }
}

FilerBase::~FilerBase() {
    if (statusRecord_) MemFreeObject(statusRecord_);
    statusRecord_ = nullptr;
}

void FilerBase::SetStatus(int status) {
    if (statusRecord_) statusRecord_->status = status;
}

int FilerBase::Fail(int status) {
    if (Status() == kStatusOk) SetStatus(status);
    return Status();
}

FilerStatusRecord* FilerBase::StatusRecord() const {
    return statusRecord_;
}

// Ids as their 32-bit tokens.
int FilerBase::ReadHardOwnerId(ObjectId* out) {
    return ReadLittle(this, out);
}
int FilerBase::WriteHardOwnerId(ObjectId id) {
    return WriteLittle(this, id);
}
int FilerBase::ReadSoftOwnerId(ObjectId* out) {
    return ReadLittle(this, out);
}
int FilerBase::WriteSoftOwnerId(ObjectId id) {
    return WriteLittle(this, id);
}
int FilerBase::ReadHardPointerId(ObjectId* out) {
    return ReadLittle(this, out);
}
int FilerBase::WriteHardPointerId(ObjectId id) {
    return WriteLittle(this, id);
}
int FilerBase::ReadSoftPointerId(ObjectId* out) {
    return ReadLittle(this, out);
}
int FilerBase::WriteSoftPointerId(ObjectId id) {
    return WriteLittle(this, id);
}

int FilerBase::ReadInt8(std::int8_t* out) {
    return ReadLittle(this, out);
}
int FilerBase::WriteInt8(std::int8_t value) {
    return WriteLittle(this, value);
}

int FilerBase::ReadString(char** holder) {
    return FilerGetString(this, holder);
}

int FilerBase::WriteString(const char* text) {
    if (Status() != kStatusOk) return Status();
    const std::size_t length = text ? std::strlen(text) : 0;
    if (length > 0xFFFF) return Fail(kStatusValueOutOfRange);
    if (WriteUInt16(static_cast<std::uint16_t>(length)) != kStatusOk) return Status();
    return length ? WriteBytes(text, length) : Status();
}

int FilerBase::ReadOwnHandle(Handle64* out) {
    return FilerReadHandleBytes(this, out);
}

int FilerBase::ReadInt32(std::int32_t* out) {
    return ReadLittle(this, out);
}
int FilerBase::WriteInt32(std::int32_t value) {
    return WriteLittle(this, value);
}
int FilerBase::ReadInt16(std::int16_t* out) {
    return ReadLittle(this, out);
}
int FilerBase::WriteInt16(std::int16_t value) {
    return WriteLittle(this, value);
}

int FilerBase::ReadCount(std::uint32_t* out) {
    std::int32_t value = 0;
    const int status = ReadInt32(&value);
    if (status == kStatusOk) *out = static_cast<std::uint32_t>(value);
    return status;
}
int FilerBase::WriteCount(std::uint32_t value) {
    return WriteInt32(static_cast<std::int32_t>(value));
}

int FilerBase::ReadUInt16(std::uint16_t* out) {
    return ReadLittle(this, out);
}
int FilerBase::WriteUInt16(std::uint16_t value) {
    return WriteLittle(this, value);
}
int FilerBase::ReadByte(std::uint8_t* out) {
    return ReadLittle(this, out);
}
int FilerBase::WriteByte(std::uint8_t value) {
    return WriteLittle(this, value);
}

int FilerBase::ReadBool(bool* out) {
    std::uint8_t value = 0;
    const int status = ReadByte(&value);
    if (status == kStatusOk) *out = value != 0;
    return status;
}
int FilerBase::WriteBool(bool value) {
    return WriteByte(value ? 1 : 0);
}

int FilerBase::ReadDouble(double* out) {
    std::uint64_t bits = 0;
    const int status = ReadLittle(this, &bits);
    if (status == kStatusOk) std::memcpy(out, &bits, sizeof(double));
    return status;
}
int FilerBase::WriteDouble(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(double));
    return WriteLittle(this, bits);
}

int FilerBase::ReadPoint2(Point2* out) {
    Point2 point;
    ReadDouble(&point.x);
    ReadDouble(&point.y);
    if (Status() == kStatusOk) *out = point;
    return Status();
}
int FilerBase::WritePoint2(const Point2& point) {
    WriteDouble(point.x);
    return WriteDouble(point.y);
}
int FilerBase::ReadPoint3(Point3* out) {
    Point3 point;
    ReadDouble(&point.x);
    ReadDouble(&point.y);
    ReadDouble(&point.z);
    if (Status() == kStatusOk) *out = point;
    return Status();
}
int FilerBase::WritePoint3(const Point3& point) {
    WriteDouble(point.x);
    WriteDouble(point.y);
    return WriteDouble(point.z);
}

int FilerBase::ReadBytes(void*, std::size_t count) {
    if (Status() != kStatusOk || count == 0) return Status();
    return Fail(kStatusFailed);
}
int FilerBase::WriteBytes(const void*, std::size_t count) {
    if (Status() != kStatusOk || count == 0) return Status();
    return Fail(kStatusFailed);
}

int FilerBase::ReadCountedBytes(CountedBlock*) {
    if (Status() != kStatusOk) return Status();
    return Fail(kStatusFailed);
}
int FilerBase::WriteCountedBytes(const CountedBlock&) {
    if (Status() != kStatusOk) return Status();
    return Fail(kStatusFailed);
}

int FilerBase::ReadReactor(ObjectReactor**) {
    if (Status() != kStatusOk) return Status();
    return Fail(kStatusFailed);
}
int FilerBase::WriteReactor(ObjectReactor*) {
    if (Status() != kStatusOk) return Status();
    return Fail(kStatusFailed);
}

int FilerBase::Seek(std::int64_t, int mode) {
    if (Status() != kStatusOk) return Status();
    return Fail(mode < 0 || mode > 2 ? kStatusBadSeekMode : kStatusFailed);
}

int FilerBase::HasMore() {
    return 0;
}

int FilerBase::Rewind() {
    return Seek(0, 0);
}
int FilerBase::SetClassNumber(int) {
    return Status();
}
int FilerBase::MarkReferenceStart() {
    return Status();
}

int FilerBase::WriteRelativeId(ObjectId id, ObjectId) {
    return WriteSoftPointerId(id);
}
int FilerBase::ReadRelativeId(ObjectId* out, ObjectId) {
    return ReadSoftPointerId(out);
}

// ---- Shared read helpers ---------------------------------------------------------------------------------

int FilerReadByteRaw(FilerBase* filer, std::uint8_t* out) {
    if (filer->Status() != kStatusOk) return filer->Status();
    return filer->ReadBytes(out, 1);
}

int FilerReadLongRaw(FilerBase* filer, std::int32_t* out) {
    if (filer->Status() != kStatusOk) return filer->Status();
    std::uint8_t bytes[4];
    const int status = filer->ReadBytes(bytes, 4);
    if (status == kStatusOk) *out = LoadLittle<std::int32_t>(bytes);
    return status;
}

int FilerGetString(FilerBase* filer, char** holder) {
    if (filer->Status() != kStatusOk) return filer->Status();
    std::uint16_t length = 0;
    if (filer->ReadUInt16(&length) != kStatusOk) return filer->Status();
    MemFreeAndNull(holder);
    auto* text = static_cast<char*>(MemAlloc(std::size_t{length} + 1));
    if (!text) {
        filer->SetStatus(kStatusOutOfMemory);
        return kStatusOutOfMemory;
    }
    *holder = text;
    if (length && filer->ReadBytes(text, length) != kStatusOk) {
        // Damaged input: the holder keeps a valid, empty text.
        text[0] = '\0';
        return filer->Status();
    }
    text[length] = '\0';
    const FilerStatusRecord* record = filer->StatusRecord();
    const int current = FilerCurrentCodePage();
    if (record && record->codePage != current) {
        char* converted = nullptr;
        int convertedLength = 0;
        TextConvertCodePage(current, &convertedLength, &converted, record->codePage, length, text);
        if (converted) {
            MemFree(text);
            *holder = converted;
        }
    }
    return filer->Status();
}

int FilerReadHandleBytes(FilerBase* filer, Handle64* out) {
    std::uint8_t count = 0;
    if (FilerReadByteRaw(filer, &count) != kStatusOk) return filer->Status();
    if (count > 8) {
        filer->SetStatus(kStatusInvalidHandle);
        return kStatusInvalidHandle;
    }
    std::uint8_t bytes[8];
    if (count && filer->ReadBytes(bytes, count) != kStatusOk) return filer->Status();
    *out = Handle64FromMinimalBytes(bytes, count);
    return filer->Status();
}

int FilerWriteHandleBytes(FilerBase* filer, const Handle64& handle) {
    if (filer->Status() != kStatusOk) return filer->Status();
    std::uint8_t bytes[8];
    int count = 0;
    Handle64ToMinimalBytes(handle, &count, bytes);
    const auto countByte = static_cast<std::uint8_t>(count);
    if (filer->WriteBytes(&countByte, 1) != kStatusOk) return filer->Status();
    return count ? filer->WriteBytes(bytes, static_cast<std::size_t>(count)) : filer->Status();
}

// ---- Object header
// -----------------------------------------------------------------------------------------

FilerSpaceBlockRecordsHook FilerSetSpaceBlockRecordsHook(FilerSpaceBlockRecordsHook hook) {
    FilerSpaceBlockRecordsHook previous = g_spaceBlockRecords;
    g_spaceBlockRecords = hook ? hook : &NoSpaceBlockRecords;
    return previous;
}

namespace {

ObjectId OwnIdOf(const DbObjectImpl* impl) {
    return impl->Node() ? ObjectIdFromNode(impl->Node()) : kNullObjectId;
}

void SpaceBlockRecords(const DbObjectImpl* impl, ObjectId* first, ObjectId* second) {
    g_spaceBlockRecords(impl->Database(), first, second);
}

// Whether a reactor of the list is a persistent-reactor entry, also one whose id was cleared (a
// notification that found no object clears it; such an entry is neither transient nor filed).
bool IsPersistentEntry(const ObjectReactor* reactor) {
    if (reactor->PersistentReactorId() != kNullObjectId) return true;
    const ClassDescriptor* entry = PersistentReactorEntryClassDesc();
    return entry != nullptr && reactor->ClassDesc() == entry;
}

// Removes and deletes the persistent entries of the reactor list (the filed ones replace them); the list
// goes when nothing else remains. Transient reactors stay.
void DropPersistentReactors(DbObjectImpl* impl) {
    ObjectReactorList* list = DbObjectGetReactorList(impl);
    if (!list) return;
    for (int i = list->Count() - 1; i >= 0; --i) {
        ObjectReactor* reactor = list->At(i);
        if (!IsPersistentEntry(reactor)) continue;
        list->RemoveAt(i);
        ObjectDelete(reactor, kDeleteFreeStorage);
    }
    if (list->Count() == 0) DbObjectSetReactorList(impl, nullptr);
}

}  // namespace

int DbObjectReadHeader(DbObjectImpl* impl, FilerBase* filer) {
    if (FilerStatusRecord* record = filer->StatusRecord()) record->flags |= kFilerFlagHeader;
    const FilerKind kind = filer->Kind();

    if (kind == kFilerKindFullState) {
        bool noUndo = false;
        bool isNew = false;
        std::uint8_t bits = 0;
        filer->ReadBool(&noUndo);
        filer->ReadBool(&isNew);
        filer->ReadByte(&bits);
        if (filer->Status() != kStatusOk) return filer->Status();
        std::uint32_t flags = impl->Flags();
        if (noUndo) flags |= kDbFlagNoUndo;
        if (isNew) flags |= kDbFlagNew;
        impl->SetFlags(flags);
        impl->SetHeaderBits(bits & 0x7u);
    }

    if (kind != kFilerKindNoOwner) {
        ObjectId owner = kNullObjectId;
        if (kind == kFilerKindFile || kind == kFilerKindFullState) {
            bool readRelative = true;
            if (impl->Flags() & kDbFlagEntity) {
                bool isFirst = false;
                bool isSecond = false;
                filer->ReadBool(&isFirst);
                filer->ReadBool(&isSecond);
                if (isFirst || isSecond) {
                    ObjectId first = kNullObjectId;
                    ObjectId second = kNullObjectId;
                    SpaceBlockRecords(impl, &first, &second);
                    owner = isFirst ? first : second;
                    readRelative = false;
                }
            }
            if (readRelative) filer->ReadRelativeId(&owner, OwnIdOf(impl));
        } else {
            filer->ReadSoftPointerId(&owner);
        }
        if (filer->Status() != kStatusOk) return filer->Status();
        impl->SetSlotWord(0, owner);
    }

    DropPersistentReactors(impl);

    std::uint32_t transientCount = 0;
    std::uint32_t persistentCount = 0;
    if (kind == kFilerKindFullState) filer->ReadCount(&transientCount);
    filer->ReadCount(&persistentCount);

    if (kind == kFilerKindFullState) {
        for (std::uint32_t i = 0; i < transientCount && filer->Status() == kStatusOk; ++i) {
            ObjectReactor* reactor = nullptr;
            if (filer->ReadReactor(&reactor) != kStatusOk || !reactor) continue;
            if (const int status = impl->AddReactor(reactor); status != kStatusOk) filer->SetStatus(status);
        }
    }
    for (std::uint32_t i = 0; i < persistentCount && filer->Status() == kStatusOk; ++i) {
        ObjectId id = kNullObjectId;
        if (filer->ReadSoftPointerId(&id) != kStatusOk || id == kNullObjectId) continue;
        if (const int status = impl->AddPersistentReactor(id); status != kStatusOk) filer->SetStatus(status);
    }

    ObjectId extDict = kNullObjectId;
    if (filer->ReadHardOwnerId(&extDict) != kStatusOk) return filer->Status();
    if (const int status = impl->StoreBaseSlot(kDbSlotExtDictId, extDict); status != kStatusOk) {
        filer->SetStatus(status);
    }
    return filer->Status();
}

int DbObjectWriteHeader(DbObjectImpl* impl, FilerBase* filer) {
    if (FilerStatusRecord* record = filer->StatusRecord()) record->flags |= kFilerFlagHeader;
    const FilerKind kind = filer->Kind();
    const std::uint32_t flags = impl->Flags();

    if (kind == kFilerKindFullState) {
        filer->WriteBool((flags & kDbFlagNoUndo) != 0);
        filer->WriteBool((flags & kDbFlagNew) != 0);
        filer->WriteByte(static_cast<std::uint8_t>(impl->HeaderBits()));
    }

    const auto owner = static_cast<ObjectId>(impl->SlotWord(0));
    if (kind == kFilerKindFile || kind == kFilerKindFullState) {
        bool writeRelative = true;
        if (flags & kDbFlagEntity) {
            ObjectId first = kNullObjectId;
            ObjectId second = kNullObjectId;
            SpaceBlockRecords(impl, &first, &second);
            const bool isFirst = owner != kNullObjectId && owner == first;
            const bool isSecond = !isFirst && owner != kNullObjectId && owner == second;
            filer->WriteBool(isFirst);
            filer->WriteBool(isSecond);
            writeRelative = !isFirst && !isSecond;
        }
        if (writeRelative) filer->WriteRelativeId(owner, OwnIdOf(impl));
    } else if (kind != kFilerKindNoOwner) {
        filer->WriteSoftPointerId(owner);
    }

    const ObjectReactorList* list = DbObjectGetReactorList(impl);
    std::uint32_t transientCount = 0;
    std::uint32_t persistentCount = 0;
    // Entries whose id was cleared are neither transient nor filed.
    for (int i = 0; list && i < list->Count(); ++i) {
        if (!IsPersistentEntry(list->At(i))) {
            ++transientCount;
        } else if (list->At(i)->PersistentReactorId() != kNullObjectId) {
            ++persistentCount;
        }
    }
    if (kind == kFilerKindFullState) filer->WriteCount(transientCount);
    filer->WriteCount(persistentCount);
    if (kind == kFilerKindFullState) {
        for (int i = 0; list && i < list->Count(); ++i) {
            if (!IsPersistentEntry(list->At(i))) filer->WriteReactor(list->At(i));
        }
    }
    for (int i = 0; list && i < list->Count(); ++i) {
        const ObjectId id = list->At(i)->PersistentReactorId();
        if (id != kNullObjectId) filer->WriteSoftPointerId(id);
    }

    filer->WriteHardOwnerId(static_cast<ObjectId>(impl->BaseSlotWord(kDbSlotExtDictId)));
    return filer->Status();
}

// ---- Id arrays -------------------------------------------------------------------------------------------

int IdArrayGrow(IdArray* array) {
    if (array->count < array->capacity) return kStatusOk;
    const std::int64_t step = std::max<std::int64_t>(16, std::int64_t{array->capacity} * 10 / 100);
    const std::int64_t wanted = std::int64_t{array->capacity} + step;
    if (wanted > INT32_MAX) return kStatusOutOfMemory;
    const auto capacity = static_cast<std::int32_t>(wanted);
    auto* ids =
        static_cast<ObjectId*>(MemAllocElements(static_cast<std::size_t>(capacity), sizeof(ObjectId)));
    if (!ids) return kStatusOutOfMemory;
    if (array->ids && array->count > 0) {
        std::memcpy(ids, array->ids, static_cast<std::size_t>(array->count) * sizeof(ObjectId));
    }
    MemFree(array->ids);
    array->ids = ids;
    array->capacity = capacity;
    return kStatusOk;
}

void IdArrayFree(IdArray* array) {
    MemFreeAndNull(&array->ids);
    array->capacity = 0;
    array->count = 0;
}

int TableIdListReadBinary(DbObjectImpl* table, IdArray* ids, FilerBase* filer) {
    if (DbObjectReadHeader(table, filer) != kStatusOk) return filer->Status();
    ids->count = 0;
    std::int32_t count = 0;
    filer->ReadInt32(&count);
    for (std::int32_t i = 0; i < count && filer->Status() == kStatusOk; ++i) {
        ObjectId id = kNullObjectId;
        if (filer->ReadSoftOwnerId(&id) != kStatusOk || id == kNullObjectId) continue;
        if (IdArrayGrow(ids) != kStatusOk) {
            filer->SetStatus(kStatusOutOfMemory);
            return kStatusOutOfMemory;
        }
        ids->ids[ids->count++] = id;
    }
    return filer->Status();
}

}  // namespace drafter
