// The object reader: typed reads over the bit stream, references, and the read of one object record.
#include "database/filing/object_reader.h"

#include <cstring>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/core/handle_node.h"
#include "foundation/crc16.h"
#include "foundation/memory.h"
#include "foundation/status.h"

namespace drafter {

namespace {

ObjectReaderHooks g_hooks;
// The reader of the outermost object read, made on first use and kept for the life of the process.
ObjectReader* g_staticReader = nullptr;
int g_readDepth = 0;

}  // namespace

// ---- Construction --------------------------------------------------------------------------------

ObjectReader::ObjectReader() {
    BitStreamInit(&stream_, nullptr, kObjectReaderPageSize, 1);
    finalFlag_ = 1;
}

ObjectReader::ObjectReader(ApiDatabase* database, BitStreamPageSupplier* supplier) {
    BitStreamInit(&stream_, supplier, kObjectReaderPageSize, 1);
    database_ = database;
}

ObjectReader::~ObjectReader() {
    activeList_ = nullptr;
    activeSecondList_ = nullptr;
    ChunkListClear(&firstList_);
    ChunkListClear(&secondList_);
    MemFreeAndNull(&recordCopy_);
    BitStreamFree(&stream_);
}

ClassDescriptor* ObjectReader::ClassDesc() const {
    return ObjectReaderClassDesc();
}

void ObjectReader::Reset() {
    if (stream_.status == kStatusOutOfMemory) {
        // A stream left without pages by a failed allocation is set up again; a reset alone keeps it.
        BitStreamPageSupplier* supplier = stream_.supplier;
        BitStreamFree(&stream_);
        BitStreamInit(&stream_, supplier, kObjectReaderPageSize, 1);
    } else {
        BitStreamReset(&stream_);
    }
    if (FilerStatusRecord* record = StatusRecord()) {
        record->status = kStatusOk;
        record->crcOn = 0;
        record->flags &= ~(kFilerFlagHeader | kFilerFlagPerObject);
    }
    Sync();
    classNumber_ = 0;
    referencePosition_ = 0;
    referenceMode_ = 0;
    activeList_ = nullptr;
    activeSecondList_ = nullptr;
    // The lists start afresh: no pairs, and the owning flag undecided.
    for (RefList* list : {&firstList_, &secondList_}) {
        ChunkListClear(list);
        list->owning = 0;
        list->owningDecided = 0;
    }
    collectOnly_ = 0;
    ownNode_ = nullptr;
    MemFreeAndNull(&recordCopy_);
    recordSize_ = 0;
}

void ObjectReader::SetStatus(int status) {
    // Running out of memory is final for the filer: nothing replaces it.
    if (Status() != kStatusOutOfMemory) FilerBase::SetStatus(status);
    if (stream_.status != kStatusOutOfMemory) stream_.status = status;
}

int ObjectReader::Load(FilerBase* filer, std::size_t n) {
    if (filer == this) return kStatusBadSeekMode;
    if (Status() != kStatusOk) return Status();
    BitStreamAppendFromFiler(&stream_, filer, n);
    return Sync();
}

void ObjectReader::UseRefStream() {
    activeList_ = nullptr;
    referenceMode_ = 1;
    activeList_ = &firstList_;
}

int ObjectReader::Sync() {
    if (stream_.status != kStatusOk) Fail(stream_.status);
    return Status();
}

// ---- Typed reads ---------------------------------------------------------------------------------

int ObjectReader::ReadInt8(std::int8_t* out) {
    std::uint8_t byte = 0;
    if (ReadByte(&byte) == kStatusOk) *out = static_cast<std::int8_t>(byte);
    return Status();
}

int ObjectReader::ReadByte(std::uint8_t* out) {
    if (Status() != kStatusOk) return Status();
    const std::uint8_t value = BitStreamGetRawByte(&stream_);
    if (Sync() == kStatusOk) *out = value;
    return Status();
}

int ObjectReader::ReadBytes(void* buffer, std::size_t count) {
    if (Status() != kStatusOk || count == 0) return Status();
    BitStreamRead(&stream_, buffer, count * 8);
    return Sync();
}

int ObjectReader::ReadRawLong(std::uint32_t* out) {
    if (Status() != kStatusOk) return Status();
    const std::uint32_t value = BitStreamGetRawLong(&stream_);
    if (Sync() == kStatusOk) *out = value;
    return Status();
}

int ObjectReader::ReadRawShort(std::uint16_t* out) {
    if (Status() != kStatusOk) return Status();
    const std::uint16_t value = BitStreamGetRawShort(&stream_);
    if (Sync() == kStatusOk) *out = value;
    return Status();
}

int ObjectReader::ReadRaw16(std::uint8_t out[16]) {
    if (Status() != kStatusOk) return Status();
    std::uint8_t bytes[16];
    BitStreamRead(&stream_, bytes, 64);
    BitStreamRead(&stream_, bytes + 8, 64);
    if (Sync() == kStatusOk) std::memcpy(out, bytes, sizeof bytes);
    return Status();
}

int ObjectReader::ReadInt32(std::int32_t* out) {
    if (Status() != kStatusOk) return Status();
    const std::int32_t value = PackedGetLong(&stream_);
    if (Sync() == kStatusOk) *out = value;
    return Status();
}

int ObjectReader::ReadInt16(std::int16_t* out) {
    if (Status() != kStatusOk) return Status();
    const std::int16_t value = PackedGetShort(&stream_);
    if (Sync() == kStatusOk) *out = value;
    return Status();
}

int ObjectReader::ReadUInt16(std::uint16_t* out) {
    std::int16_t value = 0;
    if (ReadInt16(&value) == kStatusOk) *out = static_cast<std::uint16_t>(value);
    return Status();
}

int ObjectReader::ReadDouble(double* out) {
    if (Status() != kStatusOk) return Status();
    const double value = PackedGetDouble(&stream_);
    if (Sync() == kStatusOk) *out = value;
    return Status();
}

int ObjectReader::ReadBool(bool* out) {
    if (Status() != kStatusOk) return Status();
    const int bit = PackedGetBit(&stream_);
    if (Sync() == kStatusOk) *out = bit != 0;
    return Status();
}

int ObjectReader::ReadPoint2(Point2* out) {
    if (Status() != kStatusOk) return Status();
    const double x = BitStreamGetRawDouble(&stream_);
    const double y = Status() == kStatusOk ? BitStreamGetRawDouble(&stream_) : 0.0;
    if (Sync() == kStatusOk) *out = Point2(x, y);
    return Status();
}

int ObjectReader::ReadPoint3(Point3* out) {
    if (Status() != kStatusOk) return Status();
    Point3 point;
    point.x = PackedGetDouble(&stream_);
    point.y = PackedGetDouble(&stream_);
    point.z = PackedGetDouble(&stream_);
    if (Sync() == kStatusOk) *out = point;
    return Status();
}

// ---- Positioning ---------------------------------------------------------------------------------

int ObjectReader::Seek(std::int64_t position, int mode) {
    if (Status() != kStatusOk) return Status();
    BitStreamSeek(&stream_, position, mode);
    return Sync();
}

int ObjectReader::SeekBits(std::int64_t bits, int mode) {
    if (Status() != kStatusOk) return Status();
    BitStreamSeekBits(&stream_, bits, mode);
    return Sync();
}

int ObjectReader::Rewind() {
    return SeekBits(0, kSeekFromStart);
}

int ObjectReader::SetClassNumber(int classNumber) {
    classNumber_ = classNumber;
    return Status();
}

int ObjectReader::MarkReferenceStart() {
    if (Status() != kStatusOk) return Status();
    UseRefStream();
    referencePosition_ = Position();
    return Status();
}

// ---- References ----------------------------------------------------------------------------------

int ObjectReader::ReadHardOwnerId(ObjectId* out) {
    return ReadReference(out, nullptr);
}
int ObjectReader::ReadSoftOwnerId(ObjectId* out) {
    return ReadReference(out, nullptr);
}
int ObjectReader::ReadHardPointerId(ObjectId* out) {
    return ReadReference(out, nullptr);
}
int ObjectReader::ReadSoftPointerId(ObjectId* out) {
    return ReadReference(out, nullptr);
}

int ObjectReader::ReadRelativeId(ObjectId* out, ObjectId ownId) {
    return ReadReference(out, ObjectIdToNode(ownId));
}

int ObjectReader::ReadReference(ObjectId* out, const HandleNode* base) {
    if (Status() != kStatusOk) return Status();
    std::uint64_t dataPosition = 0;
    if (referenceMode_) {
        dataPosition = Position();
        if (SeekBits(static_cast<std::int64_t>(referencePosition_), kSeekFromStart) != kStatusOk)
            return Status();
    }
    const std::uint8_t codeByte = BitStreamGetRawByte(&stream_);
    const int code = codeByte >> 4;
    const int n = codeByte & 0x0F;
    const bool relative = base != nullptr && code >= 6;
    Handle64 handle{0, 0};
    // A count beyond 8 is not valid input: the null id, and no bytes are read.
    if (stream_.status == kStatusOk && n <= 8) {
        std::uint8_t bytes[8] = {};
        if (n > 0) BitStreamRead(&stream_, bytes, static_cast<std::size_t>(n) * 8);
        const Handle64 value = Handle64FromMinimalBytes(bytes, n);
        if (!relative) {
            handle = value;
        } else {
            const Handle64 own = HandleNodeHandle(base);
            const Handle64 one{1, 0};
            if (code <= 0x7) {
                handle = Handle64Add(own, one);
            } else if (code <= 0x9) {
                handle = Handle64Subtract(own, one);
            } else if (code <= 0xB) {
                handle = Handle64Add(own, value);
            } else {
                handle = Handle64Subtract(own, value);
            }
        }
    }
    if (referenceMode_ && stream_.status == kStatusOk) {
        // The code byte and its n bytes, also where a count beyond 8 read none of them.
        referencePosition_ += 8 * (static_cast<std::uint64_t>(n) + 1);
        BitStreamSeekBits(&stream_, static_cast<std::int64_t>(dataPosition), kSeekFromStart);
    }
    if (Sync() != kStatusOk) return Status();

    if (Handle64IsNull(handle)) {
        *out = kNullObjectId;
        return Status();
    }
    if (database_ == nullptr) return Fail(kStatusNoDatabase);
    ObjectId id = kNullObjectId;
    // A handle the database does not know names no object.
    if (ApiDatabaseIdFromHandle(database_, &id, 0, handle, 0) != kStatusOk) id = kNullObjectId;
    *out = id;
    return Status();
}

// ---- Hooks and the least form of extended data ----------------------------------------------------

ObjectReaderHooks ObjectReaderSetHooks(const ObjectReaderHooks& hooks) {
    const ObjectReaderHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}

ObjectReaderHooks ObjectReaderGetHooks() {
    return g_hooks;
}

int ObjectReader::WriteExtData(const ObjectBase* extData) {
    if (Status() != kStatusOk) return Status();
    if (g_hooks.extDataWrite != nullptr) {
        // The read takes the extended data, application references included, from the data before the
        // reference stream starts: while a record collects its references, the references of the
        // extended data are written in place and not collected.
        RefList* const list = activeList_;
        const int collectOnly = collectOnly_;
        activeList_ = nullptr;
        collectOnly_ = 0;
        const int status = g_hooks.extDataWrite(this, extData);
        activeList_ = list;
        collectOnly_ = collectOnly;
        if (status != kStatusOk) Fail(status);
        return Status();
    }
    // The least form: the bytes an ExtDataBytes store keeps, as ExtDataReadBytes reads them.
    const auto* store = static_cast<const ExtDataBytes*>(extData);
    if (store == nullptr || store->count == 0 || store->bytes == nullptr) return WriteUInt16(0);
    if (store->count > 0xFFFF) return Fail(kStatusValueOutOfRange);
    WriteUInt16(static_cast<std::uint16_t>(store->count));
    return WriteBytes(store->bytes, store->count);
}

ExtDataBytes::~ExtDataBytes() {
    MemFree(bytes);
}

int ExtDataReadBytes(ObjectBase** holder, ObjectReader* reader, ApiObject*, int create) {
    std::uint16_t count = 0;
    if (reader->ReadUInt16(&count) != kStatusOk) return reader->Status();
    auto* store = static_cast<ExtDataBytes*>(*holder);
    if (store != nullptr) {
        MemFreeAndNull(&store->bytes);
        store->count = 0;
    }
    if (count == 0) {
        delete store;
        *holder = nullptr;
        return reader->Status();
    }
    if (store == nullptr) {
        if (!create) return reader->SeekBits(std::int64_t{count} * 8, kSeekFromCurrent);
        store = new ExtDataBytes();
        if (store == nullptr) {
            reader->SetStatus(kStatusOutOfMemory);
            return kStatusOutOfMemory;
        }
        *holder = store;
    }
    store->bytes = static_cast<std::uint8_t*>(MemAlloc(count));
    if (store->bytes == nullptr) {
        reader->SetStatus(kStatusOutOfMemory);
        return kStatusOutOfMemory;
    }
    store->count = count;
    return reader->ReadBytes(store->bytes, count);
}

// ---- Reading one object --------------------------------------------------------------------------

int ObjectReaderDepth() {
    return g_readDepth;
}

namespace {

// The reader of one object read: the static one for the outermost read, a new one for a nested read.
// Leaving the read lowers the depth and deletes a nested reader.
class ReaderLease {
public:
    ReaderLease() { ++g_readDepth; }
    ~ReaderLease() {
        if (nested_) delete reader_;
        --g_readDepth;
    }
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;

    // 0, or 6 when no reader could be made.
    int Take(ApiDatabase* database) {
        nested_ = g_readDepth > 1;
        if (!nested_) {
            if (g_staticReader == nullptr) g_staticReader = new ObjectReader();
            reader_ = g_staticReader;
            if (reader_ == nullptr) return kStatusOutOfMemory;
            reader_->Reset();
            reader_->SetDatabase(database);
        } else {
            reader_ = new ObjectReader(database, nullptr);
            if (reader_ == nullptr) return kStatusOutOfMemory;
        }
        return reader_->Status();
    }
    ObjectReader* Reader() const { return reader_; }

private:
    ObjectReader* reader_ = nullptr;
    bool nested_ = false;
};

// Switches the file filer's CRC off when the read leaves, whichever way.
class CrcGuard {
public:
    explicit CrcGuard(FilerStatusRecord* record) : record_(record) {}
    ~CrcGuard() { Off(); }
    CrcGuard(const CrcGuard&) = delete;
    CrcGuard& operator=(const CrcGuard&) = delete;
    void Off() {
        if (record_ != nullptr) record_->crcOn = 0;
    }

private:
    FilerStatusRecord* record_;
};

// A 16-bit word, low byte first, from the file filer.
int ReadFileWord(FilerBase* file, std::uint16_t* out) {
    std::uint8_t bytes[2] = {};
    if (file->ReadBytes(bytes, 2) != kStatusOk) return file->Status();
    *out = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return kStatusOk;
}

bool IsApiObject(const ObjectBase* object) {
    const ClassDescriptor* have = object->ClassDesc();
    const ClassDescriptor* wanted = ApiObjectClassDesc();
    return have != nullptr && wanted != nullptr && IsKindOf(have, wanted);
}

// The object being read, and what a failure has to undo.
struct ReadState {
    ApiObject* object = nullptr;
    HandleNode* resolved = nullptr;
    std::uintptr_t savedWord0 = 0;
    std::uint16_t savedFlags = 0;
    bool attached = false;

    // Detaches and deletes the object; the node gets back what it held before the read.
    int Fail(int status) {
        if (object != nullptr) {
            if (attached) {
                ObjectImpl(object)->Detach();
                resolved->word0 = savedWord0;
                resolved->flags = savedFlags;
            }
            delete object;
            object = nullptr;
        }
        return status;
    }
};

// Reads the record, checks its CRC and leaves the reader on the record's bytes. → status.
int LoadRecord(ObjectReader* reader, ApiDatabase* database, FilerBase* file, std::size_t* outSize) {
    if (file->Status() != kStatusOk) return file->Status();
    FilerStatusRecord* fileRecord = file->StatusRecord();
    // A filer whose status record could not be made (the stream filer still answers 0) has no CRC.
    if (fileRecord == nullptr) return kStatusOutOfMemory;
    FilerStatusRecord* readerRecord = reader->StatusRecord();
    readerRecord->codePage = fileRecord->codePage;

    const bool checkCrc = g_hooks.crcCheck == nullptr || g_hooks.crcCheck(database) != 0;
    CrcGuard guard(fileRecord);
    if (checkCrc) {
        fileRecord->crcOn = 1;
        Crc16Seed(&fileRecord->crc);
    } else {
        fileRecord->crcOn = 0;
    }

    std::uint16_t first = 0;
    if (ReadFileWord(file, &first) != kStatusOk) return file->Status();
    std::size_t size = first;
    if ((first & kRecordSizeContinued) != 0) {
        std::uint16_t second = 0;
        if (ReadFileWord(file, &second) != kStatusOk) return file->Status();
        size = (std::size_t{first} & 0x7FFF) | (std::size_t{second} << 15);
    }
    ObjectReaderLoad(reader, file, size);
    const std::uint16_t computed = Crc16Value(fileRecord->crc);
    guard.Off();
    std::uint16_t stored = 0;
    if (reader->Status() != kStatusOk) return reader->Status();
    if (ReadFileWord(file, &stored) != kStatusOk) return file->Status();
    if (checkCrc && stored != computed) return kStatusCrcMismatch;
    *outSize = size;
    return kStatusOk;
}

int ReadRecordObject(ObjectReader* reader, ApiObject** outObject, HandleNode* node, Handle64* outHandle,
                     ApiDatabase* database, FilerBase* file) {
    std::size_t size = 0;
    if (int status = LoadRecord(reader, database, file, &size)) return status;
    const std::uint64_t recordEnd = std::uint64_t{size} * 8;

    // Class number and own handle.
    reader->Rewind();
    std::uint16_t classNumber = 0;
    reader->ReadUInt16(&classNumber);
    reader->SetClassNumber(classNumber);
    reader->ReadOwnHandle(outHandle);
    if (reader->Status() != kStatusOk) return reader->Status();

    // The object of the class, or a proxy of its kind.
    ClassDescriptor* descriptor = nullptr;
    int isEntity = 0;
    const int known = g_hooks.classLookup != nullptr &&
                      g_hooks.classLookup(database, classNumber, &descriptor, &isEntity) != 0 &&
                      descriptor != nullptr;
    if (!known) descriptor = isEntity ? ProxyEntityClassDesc() : ProxyObjectClassDesc();
    ObjectBase* made = nullptr;
    if (descriptor != nullptr) {
        // The read compacts the slots at its end: the object fills a lent expanded array until then.
        DbObjectSlotLoan loan;
        made = descriptor->CreateInstance();
    }
    if (made == nullptr) return kStatusOutOfMemory;
    if (!IsApiObject(made)) {
        delete made;
        return kStatusOutOfMemory;
    }
    ReadState state;
    state.object = static_cast<ApiObject*>(made);
    DbObjectImpl* impl = ObjectImpl(state.object);
    if (impl == nullptr) return state.Fail(kStatusOutOfMemory);

    // Extended data.
    ObjectBase* store = nullptr;
    const auto extDataRead = g_hooks.extDataRead != nullptr ? g_hooks.extDataRead : &ExtDataReadBytes;
    int status = extDataRead(&store, reader, state.object, 1);
    if (status == kStatusOk) status = reader->Status();
    if (status == kStatusOk && store != nullptr && DbObjectSetExtData(impl, store) != kStatusOk) {
        status = kStatusOutOfMemory;
    } else if (status == kStatusOk) {
        store = nullptr;  // owned by the implementation now (or there was none)
    }
    if (status != kStatusOk) {
        delete store;
        return state.Fail(status);
    }

    // The graphics block of an entity.
    if ((impl->Flags() & kDbFlagEntity) != 0) {
        bool hasGraphics = false;
        reader->ReadBool(&hasGraphics);
        if (hasGraphics) {
            std::uint32_t count = 0;
            if (reader->ReadRawLong(&count) != kStatusOk) return state.Fail(reader->Status());
            // The count comes from the file: more bytes than the record has left is a damaged record.
            const std::uint64_t position = reader->Position();
            if (position > recordEnd || std::uint64_t{count} > (recordEnd - position) / 8) {
                return state.Fail(kStatusSizeMismatch);
            }
            if (!known && g_hooks.proxyGraphics != nullptr) {
                auto* bytes = static_cast<std::uint8_t*>(MemAlloc(count != 0 ? count : 1));
                if (bytes == nullptr) return state.Fail(kStatusOutOfMemory);
                if (reader->ReadBytes(bytes, count) != kStatusOk) {
                    MemFree(bytes);
                    return state.Fail(reader->Status());
                }
                g_hooks.proxyGraphics(state.object, bytes, count);
            } else {
                reader->SeekBits(std::int64_t{count} * 8, kSeekFromCurrent);
            }
        }
        if (reader->Status() != kStatusOk) return state.Fail(reader->Status());
    }

    // Attach to the node; a failure from here on gives the node back what it held.
    state.resolved = HandleNodeResolve(node);
    state.savedWord0 = state.resolved->word0;
    state.savedFlags = state.resolved->flags;
    state.resolved->word0 = 0;
    state.resolved->flags = static_cast<std::uint16_t>(state.resolved->flags | kHandleNodeResident);
    impl->Attach(node);
    state.attached = true;

    // Where the references begin.
    std::uint32_t referenceStart = 0;
    reader->ReadRawLong(&referenceStart);
    const std::uint64_t dataPosition = reader->Position();
    reader->SeekBits(referenceStart, kSeekFromStart);
    reader->MarkReferenceStart();
    reader->SeekBits(static_cast<std::int64_t>(dataPosition), kSeekFromStart);
    if (reader->Status() != kStatusOk) return state.Fail(reader->Status());

    // The class's own read.
    status = g_hooks.binaryRead != nullptr ? g_hooks.binaryRead(state.object, reader)
                                           : DbObjectReadHeader(impl, reader);
    if (status == kStatusOk) status = reader->Status();
    if (status != kStatusOk) return state.Fail(status);

    // It must have read exactly its data (a proxy: up to the last partial byte of the record).
    const std::uint64_t end = reader->Position();
    const bool consumed = known ? end == referenceStart : end <= recordEnd && recordEnd - end <= 7;
    if (!consumed) return state.Fail(kStatusSizeMismatch);

    // Closed, not new, unmodified; the slot array gets the compact form a first close gives it.
    impl->CompactSlots();
    const std::uint32_t flags = impl->Flags();
    impl->SetFlags((flags & ~kDbFlagLowMask) | (flags & kObjectReadKeptFlags));
    impl->SetOpenMode(kOpenModeClosed);

    if (g_hooks.progress != nullptr) g_hooks.progress();
    *outObject = state.object;
    return kStatusOk;
}

}  // namespace

int ObjectReaderReadObject(ApiObject** outObject, HandleNode* node, Handle64* outHandle,
                           ApiDatabase* database, FilerBase* fileFiler) {
    if (outObject == nullptr) return kStatusNullArgument;
    *outObject = nullptr;
    if (node == nullptr || outHandle == nullptr || fileFiler == nullptr) return kStatusNullArgument;
    ReaderLease lease;
    if (int status = lease.Take(database)) return status;
    return ReadRecordObject(lease.Reader(), outObject, node, outHandle, database, fileFiler);
}

}  // namespace drafter
