// Body records (body_records.h).
#include "modelling/entities/body_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "database/filing/memory_filer.h"
#include "foundation/fatal.h"
#include "foundation/status.h"
#include "modelling/kernel/body_transfer.h"

namespace drafter {
namespace {

// Written in every drawing file: never change.
constexpr unsigned char kBodyRecordTransformByte = 0xA5;

// Reads of a block go in steps of this size, so that a damaged length allocates no more than the bytes
// the filer really gives.
constexpr std::size_t kReadStep = 65536;

[[noreturn]] void RecordFatal(int line, int status) {
    FatalReport("%s(%d): %s", "body_records", line, StatusText(status));
}

std::size_t AppendToString(void* context, const char* buffer, std::size_t count) {
    static_cast<std::string*>(context)->append(buffer, count);
    return count;
}

struct ReadCursor {
    const std::string* bytes;
    std::size_t at = 0;
};
std::size_t ReadFromString(void* context, char* buffer, std::size_t count) {
    auto* cursor = static_cast<ReadCursor*>(context);
    const std::size_t n = std::min(count, cursor->bytes->size() - cursor->at);
    std::memcpy(buffer, cursor->bytes->data() + cursor->at, n);
    cursor->at += n;
    return n;
}

void DeleteBodies(PtrArray* bodies) {
    for (int i = 0; i < bodies->count; ++i)
        if (bodies->items[i]) KernelDeleteEntity(KernelBodyEntity(static_cast<KernelBody*>(bodies->items[i])));
    PtrArrayReset(bodies, -1);
}

// A memory filer grows once to hold a record's bytes: growing by doubling through a large record moves
// the block once per doubling, and zero-fills up to twice the bytes needed. Only the capacity changes; a
// growth that fails leaves the writes that follow to answer the buffer's status.
void ReserveRoom(FilerBase* filer, std::size_t bytes) {
    auto* memory = dynamic_cast<MemoryFiler*>(filer);
    if (!memory || memory->Status() != kStatusOk) return;
    MemBuffer* buffer = memory->Buffer();
    const std::uint64_t needed = std::uint64_t{MemBufferTell(buffer)} + bytes;
    if (needed > buffer->capacity && needed <= kMemBufferMaxCapacity) MemBufferGrowTo(buffer, needed);
}

// The filer's failure, or the stream error when the filer has none.
int StreamError(FilerBase* filer) {
    return filer->Status() != kStatusOk ? filer->Status() : kBodyRecordStreamError;
}

}  // namespace

void BodyRecordTransform(char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(bytes[i] ^ kBodyRecordTransformByte);
}

int BodiesWrite(FilerBase* filer, const PtrArray* bodies) {
    if (filer->Status() != kStatusOk) return filer->Status();
    const bool empty = PtrArrayCount(bodies) == 0;
    if (empty) {
        filer->WriteBool(true);
        return filer->Status();
    }
    const bool file = filer->Kind() == kFilerKindFile;
    // The kernel's bytes come first: a body the kernel cannot save fails the record before any byte of it
    // is written, so that no caller files half a record.
    std::string data;
    if (file) {
        // The kernel's text in memory (no transfer file shared by every record), then chunked.
        // The filer fails too, so that a writer that files several records stops at this one.
        if (const int status = KernelBodiesToBytes(bodies, 1, &data); status != kModelOk) {
            if (filer->Status() == kStatusOk) filer->SetStatus(status);
            return status;
        }
    } else {
        const int status = KernelSaveBodiesToStream(AppendToString, &data, bodies);
        if (status != kModelOk || data.size() > static_cast<std::size_t>(INT32_MAX))
            RecordFatal(kBodyRecordLineSave, status != kModelOk ? status : kModelFailed);
    }
    filer->WriteBool(false);
    filer->WriteBool(file);
    filer->WriteInt16(kBodyRecordVersion);
    if (file) {
        const std::size_t chunks = (data.size() + kBodyRecordChunkBytes - 1) / kBodyRecordChunkBytes;
        ReserveRoom(filer, data.size() + 4 * (chunks + 1));
        BodyRecordTransform(data.data(), data.size());
        for (std::size_t at = 0; at < data.size() && filer->Status() == kStatusOk;) {
            const std::size_t n = std::min<std::size_t>(kBodyRecordChunkBytes, data.size() - at);
            filer->WriteInt32(static_cast<std::int32_t>(n));
            filer->WriteBytes(data.data() + at, n);
            at += n;
        }
        filer->WriteInt32(0);
        return filer->Status();
    }
    ReserveRoom(filer, 4 + data.size());
    filer->WriteInt32(static_cast<std::int32_t>(data.size()));
    filer->WriteBytes(data.data(), data.size());
    return filer->Status();
}

int BodiesRead(FilerBase* filer, PtrArray* out) {
    PtrArrayReset(out, -1);
    bool empty = false;
    filer->ReadBool(&empty);
    if (filer->Status() != kStatusOk) return filer->Status();
    if (empty) return kStatusOk;
    bool file = false;
    std::int16_t version = -1;
    filer->ReadBool(&file);
    filer->ReadInt16(&version);
    if (filer->Status() != kStatusOk) return filer->Status();
    if (version != 0 && version != 1) return kModelFailed;
    std::string bytes;
    if (!file) {
        std::int32_t length = -1;
        filer->ReadInt32(&length);
        if (filer->Status() != kStatusOk || length < 0) return StreamError(filer);
        const auto total = static_cast<std::size_t>(length);
        while (bytes.size() < total) {
            const std::size_t at = bytes.size();
            const std::size_t n = std::min(kReadStep, total - at);
            bytes.resize(at + n);
            if (filer->ReadBytes(&bytes[at], n) != kStatusOk || filer->Status() != kStatusOk)
                return StreamError(filer);
        }
        // Records carry the text form only: the kernel's binary reader is not given bytes from a record.
        ReadCursor cursor{&bytes};
        const int status = KernelBodySetIsText(bytes.data(), bytes.size())
                               ? KernelRestoreBodiesFromStream(ReadFromString, &cursor, out)
                               : kModelFailed;
        if (status != kModelOk) {
            if (filer->Kind() == kFilerKindUndoSnapshot) RecordFatal(kBodyRecordLineRestore, status);
            DeleteBodies(out);
            return status;
        }
        return kStatusOk;
    }
    // A memory filer tells how many bytes it holds: the text takes no more, so it is read without growing.
    if (auto* memory = dynamic_cast<MemoryFiler*>(filer))
        bytes.reserve(memory->Size() - std::min(memory->Size(), MemBufferTell(memory->Buffer())));
    char chunk[kBodyRecordChunkBytes];
    for (;;) {
        std::int32_t count = -1;
        filer->ReadInt32(&count);
        if (filer->Status() != kStatusOk || count < 0 || count > kBodyRecordChunkBytes) return StreamError(filer);
        if (count == 0) break;
        if (filer->ReadBytes(chunk, static_cast<std::size_t>(count)) != kStatusOk ||
            filer->Status() != kStatusOk)
            return StreamError(filer);
        if (version == 1) BodyRecordTransform(chunk, static_cast<std::size_t>(count));
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
    const int status = KernelBodySetIsText(bytes.data(), bytes.size())
                           ? KernelBodiesFromBytes(bytes.data(), bytes.size(), out)
                           : kModelFailed;
    if (status != kModelOk) {
        DeleteBodies(out);
        return status;
    }
    return kStatusOk;
}

int BodyWrite(FilerBase* filer, KernelBody* body) {
    PtrArray bodies;
    if (body) PtrArrayPush(&bodies, body);
    return BodiesWrite(filer, &bodies);
}

int BodyRead(FilerBase* filer, KernelBody** out) {
    *out = nullptr;
    PtrArray bodies;
    const int status = BodiesRead(filer, &bodies);
    if (status != kStatusOk) return status;
    if (PtrArrayCount(&bodies) > 1) {
        DeleteBodies(&bodies);
        return kModelFailed;
    }
    if (PtrArrayCount(&bodies) == 1) *out = static_cast<KernelBody*>(bodies.items[0]);
    return kStatusOk;
}

}  // namespace drafter
