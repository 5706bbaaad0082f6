/*
 * Keeps an object's contents as raw data bits plus a list of references, so they can be written
 * out again without being interpreted, and plays the graphics stored with an entity. ProxyDataRead
 * chooses the kind of holder and fills it; ProxyDataWrite replays a streams holder. With a file
 * filer the bits and references move directly between the holder and the object filer's own
 * streams, while other filers carry them as counted byte blocks. Graphics arrive separately
 * through a hook and belong either to the segment that accepted them or to the proxy.
 * ProxyHooksInstall connects the makers, the graphics and the drawing to the rest of the program.
 */
#include "drawingfile/proxy.h"

#include <new>

#include "database/entity/entity_impl.h"
#include "database/filing/filer.h"
#include "database/filing/group_code_filer.h"
#include "database/core/object_model.h"
#include "database/filing/object_reader.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"

namespace drafter {

namespace proxy_detail {

constexpr std::size_t kProxyMessageSize = 160;

// Indexed by message number, in step with the names array in ProxyList. Each text must take
// exactly one string, because it is used as a format with one argument.
const char* const kProxyBuiltInTexts[] = {"", "Application: %s", "Class: %s", "Record: %s"};

// A new stream of 4088-byte pages; null when memory runs out.
BitStream* NewStream() {
    auto* stream = new (std::nothrow) BitStream();
    if (stream == nullptr) return nullptr;
    if (BitStreamInit(stream, nullptr, kProxyStreamPageSize, 1) != kStatusOk) {
        // A stream that could not be initialised is dropped here, so callers get either a usable
        // stream or null.
        delete stream;
        return nullptr;
    }
    return stream;
}

std::uint64_t StreamBytes(const BitStream* stream) {
    return BitStreamLengthBytes(stream);
}

// A byte count and that many bytes from the filer into the stream (rewound after). The bytes are read in
// pieces, so a damaged count allocates no more than the filer holds.
int ReadCounted(BitStream* stream, FilerBase* filer) {
    std::int32_t count = 0;
    if (filer->ReadInt32(&count) != kStatusOk) return filer->Status();
    // The count is signed in the file, so a negative one is refused before it is turned into a
    // size.
    if (count < 0) return kStatusIoError;
    if (count > 0 && BitStreamAppendFromFiler(stream, filer, static_cast<std::size_t>(count)) != kStatusOk) {
        // Whatever arrived before the failure is discarded. The filer's own status is preferred as
        // the answer, with the I/O error used when the filer reports none.
        BitStreamReset(stream);
        return filer->Status() != kStatusOk ? filer->Status() : kStatusIoError;
    }
    return BitStreamSeek(stream, 0, kSeekFromStart);
}

// The byte count and the bytes of the stream.
int WriteCounted(BitStream* stream, FilerBase* filer) {
    const std::uint64_t bytes = StreamBytes(stream);
    // The count is written as a signed 32-bit value, so a longer stream has to be refused before
    // the cast.
    if (bytes > 0x7FFFFFFF) return kStatusValueOutOfRange;
    if (filer->WriteInt32(static_cast<std::int32_t>(bytes)) != kStatusOk) return filer->Status();
    if (bytes > 0 && BitStreamCopyToFiler(stream, filer) != kStatusOk) {
        return filer->Status() != kStatusOk ? filer->Status() : stream->status;
    }
    return filer->Status();
}

int ReadStreams(ProxyDataStreams* holder, FilerBase* filer) {
    // The streams are made at the first read and reused by later ones; the resets below make a new
    // read replace the old contents instead of adding to them.
    if (holder->data == nullptr) holder->data = NewStream();
    if (holder->references == nullptr) holder->references = NewStream();
    if (holder->data == nullptr || holder->references == nullptr) return kStatusOutOfMemory;
    BitStreamReset(holder->data);
    BitStreamReset(holder->references);
    int status = kStatusOk;
    if (filer->Kind() != kFilerKindFile) {
        status = ReadCounted(holder->data, filer);
        if (status == kStatusOk) status = ReadCounted(holder->references, filer);
    } else {
        // The object filer's own streams: the data bits up to its reference stream, and the references.
        ObjectReader* reader = KindCast<ObjectReader>(filer);
        if (reader == nullptr) return kStatusIoError;
        status = reader->CopyDataBitsTo(holder->data);
        if (status == kStatusOk) status = reader->ResolveRefStream(holder->references);
    }
    if (status != kStatusOk) {
        // Both streams are emptied even when only the references failed, so a holder does not keep
        // data without the references that belong to it.
        BitStreamReset(holder->data);
        BitStreamReset(holder->references);
        return status;
    }
    BitStreamSeek(holder->data, 0, kSeekFromStart);
    BitStreamSeek(holder->references, 0, kSeekFromStart);
    return kStatusOk;
}

// One reference through the filer's write of its kind; 53 for another kind.
int WriteReference(FilerBase* filer, std::uint8_t kind, ObjectId id) {
    switch (kind) {
        case kProxyRefSoftOwner:
            return filer->WriteSoftOwnerId(id);
        case kProxyRefHardOwner:
            return filer->WriteHardOwnerId(id);
        case kProxyRefSoftPointer:
            return filer->WriteSoftPointerId(id);
        case kProxyRefHardPointer:
            return filer->WriteHardPointerId(id);
        default:
            // An unknown kind ends the replay loop in WriteStreams with this status.
            return kStatusIoError;
    }
}

int WriteStreams(const ProxyDataStreams* holder, FilerBase* filer) {
    if (holder->data == nullptr || holder->references == nullptr) return kStatusIoError;
    BitStream* data = holder->data;
    BitStream* refs = holder->references;
    if (filer->Kind() != kFilerKindFile) {
        // The two class numbers go first, then the data block, then the reference block, each
        // block preceded by its byte count.
        filer->WriteInt32(holder->firstClassNumber);
        filer->WriteInt32(holder->secondClassNumber);
        if (filer->Status() != kStatusOk) return filer->Status();
        const int status = WriteCounted(data, filer);
        if (status != kStatusOk) return status;
        return WriteCounted(refs, filer);
    }
    // Replay the data bits into the object filer.
    ObjectReader* writer = KindCast<ObjectReader>(filer);
    if (writer == nullptr) return kStatusIoError;
    if (writer->Status() != kStatusOk) return writer->Status();
    BitStreamSeek(data, 0, kSeekFromStart);
    // Counted in bits, not bytes, because the data need not end on a byte boundary and extra bits
    // would shift whatever is written after it.
    const std::uint64_t bits = BitStreamLengthBits(data);
    if (bits > 0 && BitStreamCopyBitsFrom(&writer->Stream(), data, bits) != kStatusOk) {
        const int failed = writer->Stream().status != kStatusOk ? writer->Stream().status : kStatusIoError;
        // The failure is also recorded in the object filer, so it shows in the filer's status as
        // well as in this answer.
        writer->SetStatus(failed);
        return failed;
    }
    BitStreamSeek(data, 0, kSeekFromStart);
    // Then every reference item.
    BitStreamSeek(refs, 0, kSeekFromStart);
    const std::uint64_t end = BitStreamLengthBits(refs);
    int status = kStatusOk;
    // An item takes 40 bits: an 8-bit kind and a 32-bit id. Fewer than 8 bits left over count as
    // padding and end the loop; 8 to 39 are a cut-off item and an error. So 83 bits give two items
    // and 3 ignored bits, while 96 bits give two items and then the error.
    while (status == kStatusOk && end - BitStreamPosition(refs) >= 8) {
        if (end - BitStreamPosition(refs) < 40) {
            status = kStatusIoError;
            break;
        }
        const std::uint8_t kind = BitStreamGetRawByte(refs);
        const ObjectId id = BitStreamGetRawLong(refs);
        if (refs->status != kStatusOk) {
            status = kStatusIoError;
            break;
        }
        status = WriteReference(filer, kind, id);
    }
    BitStreamSeek(refs, 0, kSeekFromStart);
    return status;
}

}  // namespace proxy_detail

ProxyDataStreams::~ProxyDataStreams() {
    // The holder owns both streams; either may still be null if no read has made it.
    delete data;
    delete references;
}

ProxyDataItems::~ProxyDataItems() {
    for (TypedValueNode* item = items; item != nullptr;) {
        // The next pointer is taken before the node is freed. GroupValueFree releases what the
        // value holds, MemFree then the node itself.
        TypedValueNode* next = item->next;
        GroupValueFree(item);
        MemFree(item);
        item = next;
    }
    MemFree(buffer);
}

int ProxyDataRead(ProxyData** holder, ApiObject* owner, int ownNumber, FilerBase* filer) {
    if (holder == nullptr || filer == nullptr) return kStatusNullArgument;
    std::int32_t first = 0;
    std::int32_t second = 0;
    const FilerKind kind = filer->Kind();
    // For these two kinds the class numbers are not read from the filer: the first is the caller's
    // own number, the second that of the object reader, or again the own number when the filer is
    // not one.
    if (kind != kFilerKindFile && kind != kFilerKindFullState) {
        filer->ReadInt32(&first);
        if (filer->ReadInt32(&second) != kStatusOk) return filer->Status();
    } else {
        ObjectReader* reader = KindCast<ObjectReader>(filer);
        first = ownNumber;
        second = reader != nullptr ? reader->ClassNumber() : ownNumber;
    }
    if (*holder == nullptr) {
        ProxyData* made = nullptr;
        // Equal numbers give an items holder, different ones a streams holder: own number 500 with
        // a reader's class number 512 gives streams. The choice is made only when there is no
        // holder yet; an existing one keeps its kind.
        if (first == second) {
            made = new ProxyDataItems(owner);
        } else {
            made = new ProxyDataStreams(owner);
        }
        if (made == nullptr) return kStatusOutOfMemory;
        *holder = made;
    }
    // An items holder takes nothing from the filer here, so the filer's position stays where the
    // contents begin or, for the other kinds, just after the two numbers.
    if ((*holder)->kind != kProxyDataKindStreams) return filer->Status();
    auto* streams = static_cast<ProxyDataStreams*>(*holder);
    streams->firstClassNumber = first;
    streams->secondClassNumber = second;
    return proxy_detail::ReadStreams(streams, filer);
}

int ProxyDataWrite(const ProxyData* holder, FilerBase* filer) {
    if (filer == nullptr) return kStatusNullArgument;
    // Without a streams holder nothing is written, and the answer is simply the filer's current
    // status.
    if (holder == nullptr || holder->kind != kProxyDataKindStreams) return filer->Status();
    return proxy_detail::WriteStreams(static_cast<const ProxyDataStreams*>(holder), filer);
}

int ProxyDataClassNumber(const ProxyData* holder, int ownNumber) {
    // A streams holder answers with the first number recorded by its last read, which can differ
    // from the number the caller passes in.
    if (holder != nullptr && holder->kind == kProxyDataKindStreams) {
        return static_cast<const ProxyDataStreams*>(holder)->firstClassNumber;
    }
    return ownNumber;
}

int ProxyList(const ClassRecordTable* table, int classNumber) {
    const ClassRecord* record = ClassRecordGet(table, classNumber);
    if (record == nullptr) return 0;
    // Positions match the message numbers, so the loop can use item for both the text and the
    // name.
    const char* names[4] = {nullptr, record->applicationName, record->className, record->recordName};
    for (int item = kProxyMsgApplication; item <= kProxyMsgRecord; ++item) {
        char format[proxy_detail::kProxyMessageSize];
        MsgTextCopyOr(kProxyMessageGroup, item, proxy_detail::kProxyBuiltInTexts[item], format, sizeof format);
        // A null name is replaced because passing null for %s is undefined. The line end is logged
        // separately, as the built-in texts carry none.
        ErrorLogf(format, names[item] != nullptr ? names[item] : "");
        ErrorLogf("\n");
    }
    return 3;
}

// ---- The public classes ---------------------------------------------------------------------------------

ProxyObject::ProxyObject() = default;
ProxyObject::~ProxyObject() {
    // The holder is one of two derived types with their own cleanup, so deleting it through
    // ProxyData relies on a virtual destructor there.
    delete data;
}
ClassDescriptor* ProxyObject::ClassDesc() const {
    return ProxyObjectClassDesc();
}

ProxyEntity::ProxyEntity() = default;
ProxyEntity::~ProxyEntity() {
    delete data;
}

ProxyGraphics::~ProxyGraphics() {
    // A playable block belongs to the segment, which frees it; freeing it here as well would
    // release it twice.
    if (!playable) MemFree(bytes);
}

void ProxyGraphics::Take(std::uint8_t* newBytes, std::size_t newCount) {
    // Only a block the segment had refused is freed here, and it must go before the pointer is
    // replaced. The new block is owned from this call on, whether or not it can be played.
    if (!playable) MemFree(bytes);
    // Loading frees a block the segment holds; a refused block stays the caller's (ours).
    playable = segment.SegmentLoad(newBytes, newCount) == kStatusOk;
    bytes = newBytes;
    count = newBytes ? newCount : 0;
}
ClassDescriptor* ProxyEntity::ClassDesc() const {
    return ProxyEntityClassDesc();
}

int ProxyEntity::Draw(void* context) {
    // A refused block is kept but not drawn, and the answer is 1 either way.
    if (graphics.playable) graphics.segment.SegmentPlay(static_cast<GraphicsContext*>(context));
    return 1;
}

int ProxyRead(ProxyObject* proxy, int ownNumber, FilerBase* filer) {
    // The address of the member is passed so that the first read can create the holder and later
    // reads reuse it.
    return ProxyDataRead(&proxy->data, proxy, ownNumber, filer);
}
int ProxyWrite(const ProxyObject* proxy, FilerBase* filer) {
    return ProxyDataWrite(proxy->data, filer);
}
int ProxyRead(ProxyEntity* proxy, int ownNumber, FilerBase* filer) {
    return ProxyDataRead(&proxy->data, proxy, ownNumber, filer);
}
int ProxyWrite(const ProxyEntity* proxy, FilerBase* filer) {
    return ProxyDataWrite(proxy->data, filer);
}

void ProxyGraphicsTake(ApiObject* proxy, std::uint8_t* bytes, std::size_t count) {
    // The block is taken over on every path, so the caller must not free it. The cast below
    // depends on the exact class match, and the last test stops two null descriptors from counting
    // as a match.
    if (proxy == nullptr || proxy->ClassDesc() != ProxyEntityClassDesc() || ProxyEntityClassDesc() == nullptr) {
        MemFree(bytes);
        return;
    }
    static_cast<ProxyEntity*>(proxy)->graphics.Take(bytes, count);
}

namespace {
// The stored graphics of a proxy entity, for the compile hook.
int ProxyStoredGraphics(const void* object, const std::uint8_t** bytes, std::size_t* count) {
    // The object must have been passed as an ApiObject pointer, since nothing can check a void
    // pointer. The bytes are only lent: they stay valid until the next Take or the end of the
    // entity.
    const auto* proxy = static_cast<const ApiObject*>(object);
    if (!proxy || ProxyEntityClassDesc() == nullptr || proxy->ClassDesc() != ProxyEntityClassDesc()) return 0;
    const auto* entity = static_cast<const ProxyEntity*>(proxy);
    *bytes = entity->graphics.bytes;
    *count = entity->graphics.count;
    return 1;
}
// The bare entity implementation of a proxy entity draws the proxy's recorded graphics.
int ProxyPublicDraw(ApiObject* object, void* drawContext, int* answer) {
    // An answer of 0 means the object is not a proxy entity and leaves *answer untouched; 1 means
    // it holds the result of Draw.
    if (!object || ProxyEntityClassDesc() == nullptr || object->ClassDesc() != ProxyEntityClassDesc()) return 0;
    *answer = static_cast<ProxyEntity*>(object)->Draw(drawContext);
    return 1;
}
}  // namespace

namespace proxy_detail {
ObjectBase* MakeProxyEntity() {
    return new ProxyEntity();
}
ObjectBase* MakeProxyObject() {
    return new ProxyObject();
}
}  // namespace proxy_detail

void ProxyHooksInstall() {
    ProxyMakersSet(&proxy_detail::MakeProxyEntity, &proxy_detail::MakeProxyObject);
    // The present hooks are fetched and put back with one field changed, because setting a fresh
    // structure would drop those installed by others.
    ObjectReaderHooks hooks = ObjectReaderGetHooks();
    hooks.proxyGraphics = &ProxyGraphicsTake;
    ObjectReaderSetHooks(hooks);
    SegmentStoredGraphicsSet(&ProxyStoredGraphics);
    EntityPublicDrawSet(&ProxyPublicDraw);
}

}  // namespace drafter
