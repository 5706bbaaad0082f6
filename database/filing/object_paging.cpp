#include "database/filing/object_paging.h"

#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/core/db_object_root.h"
#include "database/entity/entity_access_data.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/pool_handle.h"
#include "foundation/status.h"

namespace drafter {

// The tracked header of the allocator is this module's header.
static_assert(kMemTrackedHeaderSize == kPagingHeaderSize, "tracked storage carries the paging header");
static_assert(offsetof(PagingHeader, location) == kMemTrackedHeaderLocationOffset,
              "the allocator lays the location word out as none");

namespace object_paging_detail {

int g_enabled = 0;
std::size_t g_heapLimit = kPagingHeapUnlimited;
PagingCounters g_counters;
// The sentinel of the circular paging list; next is the front, prev the back.
PagingHeader g_sentinel{0, 0, 0, &g_sentinel, &g_sentinel, kPagingLocationNoWord, nullptr};
// The header the reclaim loop visits next (null outside a reclaim).
PagingHeader* g_cursor = nullptr;
int g_hooksInstalled = 0;
// A page-in filer kept for the next page-in: making one (its status record, its stream) costs about as
// much as the rest of a page-in outside the image's decode. A page-in nested in another makes its own.
ObjectPagingFiler* g_spareInFiler = nullptr;

bool Linked(const PagingHeader* header) {
    return header->next != nullptr && header->prev != nullptr;
}

void LinkAfter(PagingHeader* at, PagingHeader* header) {
    header->prev = at;
    header->next = at->next;
    at->next->prev = header;
    at->next = header;
}

// The hooks of the open, close and pin layers pass implementations.
void HookPushFront(DbObjectImpl* impl, int markStale) {
    if (!g_enabled) return;
    PagingHeader* header = PagingHeaderOf(impl);
    header->node = HandleNodeResolve(impl->Node());
    PagingListPushFront(header, markStale);
}
void HookLoadedPushFront(DbObjectImpl* impl) {
    HookPushFront(impl, 0);
}
void HookUnlink(DbObjectImpl* impl) {
    if (g_enabled) PagingListUnlink(PagingHeaderOf(impl));
}
int HookPageOut(DbObjectImpl* impl, int release) {
    return g_enabled ? ObjectPageOut(PagingHeaderOf(impl), release) : 0;
}

// Committed bytes of a pool (0 without one).
std::size_t Committed(Pool* pool) {
    const std::ptrdiff_t info = pool ? PoolInfo(pool) : 0;
    return info > 0 ? static_cast<std::size_t>(info) : 0;
}

bool ObjectPoolInUse() {
    Pool* pool = ObjectPool();
    return pool && PoolCount(pool) > 0;
}

// Frees an image block that no store took over.
void FreeBlock(void*& block) {
    if (block) ImageBlockFree(block);
    block = nullptr;
}

}  // namespace object_paging_detail

using namespace object_paging_detail;

// ---- Program-wide state ----------------------------------------------------------------------------------

int PagingEnabled() {
    return g_enabled;
}

int PagingSwitchOn() {
    if (g_enabled) return 1;
    if (ObjectPoolInUse() || !PageFileImage() || !PageFileCompanion()) return 0;
    PagingHooksInstall();
    g_enabled = 1;
    g_objectPaging.enabled = true;
    PagingHeapLimitSet(g_heapLimit);
    return 1;
}

int PagingSwitchOff() {
    delete g_spareInFiler;
    g_spareInFiler = nullptr;
    if (g_enabled) {
        // Headers still on the list forget their links, so that freeing them later touches nothing.
        for (PagingHeader* h = g_sentinel.next; h != &g_sentinel;) {
            PagingHeader* next = h->next;
            h->next = h->prev = nullptr;
            h = next;
        }
        g_sentinel.next = g_sentinel.prev = &g_sentinel;
        g_cursor = nullptr;
        g_enabled = 0;
    }
    // Live tracked blocks keep their headers until they are freed.
    if (ObjectPoolInUse()) return 0;
    g_objectPaging.enabled = false;
    return 1;
}

void PagingHooksInstall() {
    if (g_hooksInstalled) return;
    PagingSetListPushFrontHook(&HookPushFront);
    PagingSetListUnlinkHook(&HookUnlink);
    PagingSetPageOutHook(&HookPageOut);
    ObjectPageInHookSet(&ObjectPageIn);
    PagingListPushFrontHookSet(&HookLoadedPushFront);
    PagedCopyReleaseHookSet(&ObjectImageDiscardAll);
    g_hooksInstalled = 1;
}

void PagingHooksRemove() {
    if (!g_hooksInstalled) return;
    PagingSetListPushFrontHook(nullptr);
    PagingSetListUnlinkHook(nullptr);
    PagingSetPageOutHook(nullptr);
    ObjectPageInHookSet(nullptr);
    PagingListPushFrontHookSet(nullptr);
    PagedCopyReleaseHookSet(nullptr);
    g_hooksInstalled = 0;
}

void PagingSuspend(int flag) {
    if (flag) {
        ++PagingSuspendCount;
    } else {
        --PagingSuspendCount;
    }
}

std::size_t PagingHeapLimit() {
    return g_heapLimit;
}

void PagingHeapLimitSet(std::size_t limit) {
    g_heapLimit = limit;
    // Until the first trim computes it, the object heap may use the whole limit; no limit is no share.
    g_objectPaging.heapShare = limit >= kPagingHeapUnlimited ? SIZE_MAX : limit;
}

std::size_t PagingMinResident() {
    return g_objectPaging.base;
}

void PagingMinResidentSet(std::size_t bytes) {
    g_objectPaging.base = bytes;
}

const PagingCounters& PagingCountersGet() {
    return g_counters;
}

void PagingCountersReset() {
    g_counters = PagingCounters{};
}

// ---- The paging list -------------------------------------------------------------------------------------

PagingHeader* PagingHeaderOfNode(HandleNode* node) {
    ApiObject* object = HandleNodeObject(node);
    DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
    if (!impl || !(impl->Flags() & kDbFlagPageable) || !g_enabled) return nullptr;
    return PagingHeaderOf(impl);
}

void PagingListPushFront(PagingHeader* header, int markStale) {
    if (markStale) ObjectImageMarkStale(header);
    if (Linked(header)) PagingListUnlink(header);
    LinkAfter(&g_sentinel, header);
}

void PagingListUnlink(PagingHeader* header) {
    if (!Linked(header)) return;
    if (g_cursor == header) g_cursor = header->prev;
    header->prev->next = header->next;
    header->next->prev = header->prev;
    header->next = header->prev = nullptr;
}

int PagingListContains(const PagingHeader* header) {
    return Linked(header) ? 1 : 0;
}

std::size_t PagingListLength() {
    std::size_t n = 0;
    for (PagingHeader* h = g_sentinel.next; h != &g_sentinel; h = h->next) ++n;
    return n;
}

PagingHeader* PagingListFront() {
    return g_sentinel.next != &g_sentinel ? g_sentinel.next : nullptr;
}

PagingHeader* PagingListBack() {
    return g_sentinel.prev != &g_sentinel ? g_sentinel.prev : nullptr;
}

// ---- The paging filer -------------------------------------------------------------------------------------

int PagingFilerSupplier::NextWritePage(std::uint8_t** outPage, std::size_t* outSize, std::uint64_t,
                                       std::int64_t count) {
    return filer_->ChunkWrite(outPage, outSize, count);
}

int PagingFilerSupplier::NextReadPage(std::uint8_t** outPage, std::size_t* outSize, std::uint64_t,
                                      std::int64_t count) {
    return filer_->ChunkRead(outPage, outSize, count);
}

ObjectPagingFiler::ObjectPagingFiler(ApiDatabase* database, DbObjectImpl* impl, int release)
    : ObjectReader(database, &supplier_), impl(impl), release(release), supplier_(this) {
    header.location = kPagingLocationNoWord;
}

ObjectPagingFiler::~ObjectPagingFiler() {
    EntityAccessDataFree(companionRecord);
    companionRecord = nullptr;
}

PagingHeader* ObjectPagingFiler::OwnHeader() {
    return release && impl ? PagingHeaderOf(impl) : &header;
}

int ObjectPagingFiler::ReadIdToken(ObjectId* out) {
    std::uint32_t token = 0;
    if (ReadRawLong(&token) == kStatusOk) *out = static_cast<ObjectId>(token);
    return Status();
}

int ObjectPagingFiler::WriteIdToken(ObjectId id) {
    return WriteRawLong(static_cast<std::uint32_t>(id));
}

// An image names a transient reactor by a token (its index in this table + 1; 0 for none), never by its
// address: images lie in the page files, and a damaged page must not hand a reader an address. A reactor
// keeps its token for the life of the process, since an unchanged object's image is read again after later
// page-outs; the table grows by one entry per reactor ever filed. The token fills the 8 bytes the field
// takes in an image (the second word 0).
namespace reactor_tokens {
std::vector<ObjectReactor*> g_reactors;
std::unordered_map<ObjectReactor*, std::uint32_t> g_tokens;
}  // namespace reactor_tokens

int ObjectPagingFiler::ReadReactor(ObjectReactor** out) {
    using namespace reactor_tokens;
    std::uint32_t token = 0;
    std::uint32_t high = 0;
    ReadRawLong(&token);
    ReadRawLong(&high);
    if (Status() != kStatusOk) return Status();
    if (high != 0 || token > g_reactors.size()) {
        SetStatus(kStatusBadArgument);  // not a token this process handed out: a damaged image
        return Status();
    }
    *out = token ? g_reactors[token - 1] : nullptr;
    return Status();
}

int ObjectPagingFiler::WriteReactor(ObjectReactor* reactor) {
    using namespace reactor_tokens;
    std::uint32_t token = 0;
    if (reactor) {
        auto found = g_tokens.find(reactor);
        if (found != g_tokens.end()) {
            token = found->second;
        } else if (g_reactors.size() < 0xFFFFFFFEu) {
            g_reactors.push_back(reactor);
            token = static_cast<std::uint32_t>(g_reactors.size());
            g_tokens.emplace(reactor, token);
        } else {
            SetStatus(kStatusOutOfMemory);
            return Status();
        }
    }
    WriteRawLong(token);
    return WriteRawLong(0);
}

int ObjectPagingFiler::StoreBlock(void* bytes, void* next, std::uint32_t position) {
    const std::size_t capacity = ImageBlockCapacity(bytes);
    if (!ImageBlockStore(bytes, OwnHeader(), laterPiece, next, position)) return kStatusPieceNotStored;
    laterPiece = 1;
    ++pieces;
    bytesWritten += capacity;
    return kStatusOk;
}

int ObjectPagingFiler::ChunkWrite(std::uint8_t** outPage, std::size_t* outSize, std::int64_t count) {
    if (chunkStatus != kStatusOk) return chunkStatus;
    if (!block) return chunkStatus = kStatusNoBlockMemory;
    if (count < 0) {
        // The final call: the image ends in the current block, which is stored as the last piece.
        const std::size_t used = chunkOffset + static_cast<std::size_t>(-count);
        if (!chained && used > OwnHeader()->imageSize) {
            // A little slack makes it likely that the next image of the object fits the same extent.
            std::size_t percent = used ? 1000 / used : 10;
            if (percent < 1) percent = 1;
            if (percent > 10) percent = 10;
            void* resized = ImageBlockResize(block, used, &wholePage, static_cast<unsigned>(percent));
            if (!resized) return chunkStatus = kStatusNoBlockMemory;
            block = resized;
        }
        void* last = block;
        block = nullptr;  // the store takes the block over, stored or freed
        if (const int status = StoreBlock(last, nullptr, 0); status != kStatusOk) return chunkStatus = status;
        *outPage = nullptr;
        *outSize = 0;
        return kStatusOk;
    }
    std::size_t capacity = ImageBlockCapacity(block);
    if (count == 0) {
        chunkOffset = 0;
    } else {
        const std::size_t used = chunkOffset + static_cast<std::size_t>(count);
        do {
            if (wholePage) {
                // A full page: stored as a piece of the chain, the next page takes over.
                void* next = ObjectMemoryAlloc(0, 0);
                if (!next) return chunkStatus = kStatusNoBlockMemory;
                void* full = block;
                block = next;
                if (const int status = StoreBlock(full, next, 0); status != kStatusOk) {
                    FreeBlock(block);
                    return chunkStatus = status;
                }
                chained = 1;
                void* grown = ImageBlockResize(block, kImageWholePageCapacity, &wholePage, 0);
                if (!grown) return chunkStatus = kStatusNoBlockMemory;
                block = grown;
                chunkOffset = 0;
            } else {
                void* grown = ImageBlockResize(block, used * 2, &wholePage, 0);
                if (!grown) return chunkStatus = kStatusNoBlockMemory;
                block = grown;
                chunkOffset = used;
            }
            capacity = ImageBlockCapacity(block);
        } while (capacity <= chunkOffset);
    }
    *outPage = static_cast<std::uint8_t*>(block) + chunkOffset;
    *outSize = capacity - chunkOffset;
    return kStatusOk;
}

int ObjectPagingFiler::WriteSeparate(const void* record, std::size_t length) {
    void* piece = ObjectMemoryAlloc(length, 1);
    if (!piece) return kStatusNoBlockMemory;
    std::memcpy(piece, record, length);
    PagingHeader* own = OwnHeader();
    const std::uint32_t position =
        own->state == kPagingLocationDrawing ? static_cast<std::uint32_t>(own->location) : 0;
    if (const int status = StoreBlock(piece, block, position); status != kStatusOk) return status;
    companionDone = 1;
    return kStatusOk;
}

int ObjectPagingFiler::LoadBlock(PagingHeader* into) {
    int companion = 0;
    std::uint32_t position = 0;
    ImagePieceInfo info;
    void* piece = ImageBlockLoad(node, into, &more, &position, &companion, &info);
    if (!piece) return kStatusPieceNotLoaded;
    block = piece;
    blockHandle = info.handle;
    blockCapacity = info.capacity;
    ++pieces;
    if (companion) companionDone = 1;
    drawingPosition = companion ? position : 0;
    return kStatusOk;
}

int ObjectPagingFiler::ChunkRead(std::uint8_t** outPage, std::size_t* outSize, std::int64_t count) {
    if (chunkStatus != kStatusOk) return chunkStatus;
    HandleNode* resolved = HandleNodeResolve(node);
    if (nodeSaved) {
        // The node points at its next piece again while it is loaded.
        resolved->word0 = savedWord0;
        resolved->flags = savedFlags;
    }
    if (count != 0) {
        ReleaseBlock();
        if (const int status = LoadBlock(impl ? PagingHeaderOf(impl) : &header); status != kStatusOk) {
            return chunkStatus = status;
        }
    }
    if (!block) return chunkStatus = kStatusPieceNotLoaded;
    *outPage = static_cast<std::uint8_t*>(block);
    *outSize = blockHandle ? blockCapacity : ImageBlockCapacity(block);
    if (nodeSaved) {
        savedWord0 = resolved->word0;
        savedFlags = resolved->flags;
        // The object sees itself resident while it reads its data.
        resolved->word0 = reinterpret_cast<std::uintptr_t>(impl ? impl->PublicObject() : nullptr);
        resolved->flags = static_cast<std::uint16_t>(resolved->flags | kHandleNodeResident);
    }
    return kStatusOk;
}

void ObjectPagingFiler::PlaceHeader(DbObjectImpl* made) {
    PagingHeader* target = PagingHeaderOf(made);
    target->imageSize = header.imageSize;
    target->state = header.state;
    target->stale = header.stale;
    target->location = header.location;
    target->next = target->prev = nullptr;
    target->node = HandleNodeResolve(node);
    // The page list (a chain) now belongs to the implementation's header.
    header.state = kPagingLocationNone;
    header.location = kPagingLocationNoWord;
}

void ObjectPagingFiler::SaveNode() {
    HandleNode* resolved = HandleNodeResolve(node);
    savedWord0 = resolved->word0;
    savedFlags = resolved->flags;
    nodeSaved = 1;
}

// ---- Image write and read ---------------------------------------------------------------------------------

int ObjectImageWrite(DbObjectImpl* impl, ObjectPagingFiler* filer) {
    // One more reader, so that the object passes the open checks while it files itself.
    impl->SetOpenMode(static_cast<std::uint8_t>(impl->OpenMode() + 1));
    filer->SetDatabase(impl->Database());
    filer->WriteRawShort(static_cast<std::uint16_t>(DbObjectClassNumber(impl)));
    filer->WriteExtData(DbObjectExtData(impl));
    if (filer->Status() == kStatusOk) {
        const int status = impl->WriteBinary(filer);
        if (status != kStatusOk && filer->Status() == kStatusOk) filer->SetStatus(status);
    }
    impl->SetOpenMode(kOpenModeClosed);
    const std::uint64_t bytes = (filer->Position() + 7) / 8;
    filer->WriteRawLong(static_cast<std::uint32_t>(bytes));
    return filer->Status();
}

int ObjectImageRead(ApiObject** out, HandleNode* node, ObjectPagingFiler* filer) {
    *out = nullptr;
    HandleNode* resolved = HandleNodeResolve(node);
    ApiDatabase* database = HandleNodeDatabase(resolved);
    filer->SetDatabase(database);
    filer->node = node;
    std::uint16_t classNumber = 0;
    if (filer->ReadRawShort(&classNumber) != kStatusOk) return filer->Status();
    filer->SetClassNumber(classNumber);

    // The object of the class, or a proxy of the kind its class record gives.
    const ObjectReaderHooks hooks = ObjectReaderGetHooks();
    ClassDescriptor* descriptor = nullptr;
    int isEntity = 0;
    const bool known =
        hooks.classLookup && hooks.classLookup(database, classNumber, &descriptor, &isEntity) && descriptor;
    if (!known) descriptor = isEntity ? ProxyEntityClassDesc() : ProxyObjectClassDesc();
    ObjectBase* made = nullptr;
    if (descriptor) {
        // The read compacts the slots at its end: the object fills a lent expanded array until then.
        DbObjectSlotLoan loan;
        made = descriptor->CreateInstance();
    }
    if (made && !IsKindOf(made->ClassDesc(), ApiObjectClassDesc())) {
        delete made;
        made = nullptr;
    }
    auto* object = static_cast<ApiObject*>(made);
    DbObjectImpl* impl = object ? ObjectImpl(object) : nullptr;
    if (!impl) {
        delete object;
        return kStatusOutOfMemory;
    }
    filer->impl = impl;

    const std::uint16_t stateAtStart = static_cast<std::uint16_t>(resolved->flags & kHandleNodeStateMask);
    ++PagingSuspendCount;
    filer->PlaceHeader(impl);
    ObjectBase* store = nullptr;
    const auto extDataRead = hooks.extDataRead ? hooks.extDataRead : &ExtDataReadBytes;
    int status = extDataRead(&store, filer, object, 1);
    if (status == kStatusOk) status = filer->Status();
    if (status == kStatusOk && store && DbObjectSetExtData(impl, store) != kStatusOk) {
        delete store;
        status = kStatusOutOfMemory;
    } else if (status != kStatusOk) {
        delete store;
    }
    bool attached = false;
    if (status == kStatusOk) {
        filer->SaveNode();
        resolved->word0 = 0;
        resolved->flags = static_cast<std::uint16_t>(resolved->flags | kHandleNodeResident);
        impl->Attach(node);
        attached = true;
        status = impl->ReadBinary(filer);
        if (status == kStatusOk) status = filer->Status();
    }
    --PagingSuspendCount;

    // The end count: the bytes written before it.
    if (status == kStatusOk) {
        const std::uint64_t bytes = (filer->Position() + 7) / 8;
        std::uint32_t count = 0;
        status = filer->ReadRawLong(&count);
        if (status == kStatusOk && count != bytes) status = kStatusSizeMismatch;
    }
    if (status != kStatusOk) {
        if (attached) {
            resolved->word0 = filer->savedWord0;
            resolved->flags = filer->savedFlags;
        }
        filer->nodeSaved = 0;
        impl->SetNode(nullptr);
        // The header's locations (a page list) go with the object; the image itself stays where it is.
        PagingHeader* placed = PagingHeaderOf(impl);
        if (placed->state == kPagingLocationChain) {
            while (ImagePagePop(placed) >= 0) {
            }
        }
        placed->state = kPagingLocationNone;
        delete object;
        filer->impl = nullptr;
        return status;
    }
    impl->CompactSlots();
    impl->SetFlags(impl->Flags() & kPagingReadKeptFlags);
    // Resident, with the state bits it had when the read began: the stored image stays known.
    filer->nodeSaved = 0;
    resolved->word0 = reinterpret_cast<std::uintptr_t>(object);
    resolved->flags = static_cast<std::uint16_t>(
        ((filer->savedFlags & ~kHandleNodeStateMask) | stateAtStart) | kHandleNodeResident);
    *out = object;
    return kStatusOk;
}

// ---- Page-out
// ----------------------------------------------------------------------------------------------

int ObjectPageOut(PagingHeader* header, int release) {
    if (!g_enabled || PagingSuspendCount > 0) return 0;
    ++PagingSuspendCount;
    DbObjectImpl* impl = PagingImplOf(header);
    HandleNode* node = HandleNodeResolve(impl->Node());
    int ok = 0;
    if (node) {
        header->node = node;
        const std::uintptr_t word0AtStart = node->word0;
        const std::uint16_t flagsAtStart = node->flags;
        void* companion =
            (impl->Flags() & kDbFlagEntity) ? EntityCompanionGet(static_cast<EntityImpl*>(impl)) : nullptr;
        const unsigned state = node->flags & kHandleNodeStateMask;
        // A stored image is only usable when the header says where it is.
        const bool imageKnown =
            (state == kHandleNodeStateInFile && header->state == kPagingLocationDrawing) ||
            (state != kHandleNodeStateResidentOnly && state != kHandleNodeStateInFile &&
             header->state >= kPagingLocationExtent && header->state <= kPagingLocationMemory);
        if (!imageKnown || companion) {
            ObjectPagingFiler filer(impl->Database(), impl, release);
            int status = kStatusOk;
            if (!imageKnown) {
                const std::size_t first = header->imageSize ? header->imageSize : kPagingFirstBlockDefault;
                filer.block = ObjectMemoryAlloc(first, 0);
                filer.wholePage = first > kImageBlockBoundary ? 1 : 0;
                if (!filer.block) status = kStatusNoBlockMemory;
            }
            if (status == kStatusOk && companion) {
                status = EntityAccessDataPageOut(static_cast<const EntityAccessData*>(companion), &filer);
            }
            if (status == kStatusOk && !imageKnown) {
                status = ObjectImageWrite(impl, &filer);
                if (status == kStatusOk) status = BitStreamFinish(&filer.Stream());
                if (status == kStatusOk && filer.chunkStatus != kStatusOk) status = filer.chunkStatus;
            }
            if (status == kStatusOk) {
                ok = 1;
                if (!imageKnown) {
                    ++g_counters.pagedOutWritten;
                    const std::size_t imagePieces = filer.pieces - (filer.companionDone ? 1 : 0);
                    if (imagePieces > 1) {
                        ++g_counters.multiPieceImages;
                        g_counters.multiPieceBytes += filer.bytesWritten;
                    } else {
                        ++g_counters.singlePieceImages;
                        g_counters.singlePieceBytes += filer.bytesWritten;
                    }
                } else {
                    ++g_counters.pagedOutDropped;
                }
            } else {
                // The object stays resident: the node as it was, whatever was stored is out of date.
                FreeBlock(filer.block);
                node->word0 = word0AtStart;
                node->flags = flagsAtStart;
                header->stale = 1;
            }
        } else if (release) {
            if (state == kHandleNodeStateInFile) {
                node->word0 = header->location;
                node->flags = static_cast<std::uint16_t>(
                    (node->flags & ~(kHandleNodeStateMask | kHandleNodeResident)) | kHandleNodeStateInFile);
                header->state = kPagingLocationNone;
                header->location = kPagingLocationNoWord;
            } else {
                ObjectImageRelease(header);
            }
            ++g_counters.pagedOutDropped;
            ok = 1;
        } else {
            ok = 1;
        }
        if (ok && release) {
            // The node keeps what the page-out gave it (the header names nothing any more); the objects go.
            PagingListUnlink(header);
            header->state = kPagingLocationNone;
            header->location = kPagingLocationNoWord;
            impl->SetNode(nullptr);
            if (ApiObject* object = impl->PublicObject()) {
                delete object;
            } else {
                ObjectDelete(impl, kDeleteFreeStorage);
            }
        }
    }
    --PagingSuspendCount;
    return ok;
}

// ---- Page-in
// -------------------------------------------------------------------------------------------------

int ObjectPagingFiler::PageInRead(HandleNode* pagedNode, ApiObject** out) {
    *out = nullptr;
    node = pagedNode;
    HandleNode* resolved = HandleNodeResolve(node);
    const std::uintptr_t word0AtStart = resolved->word0;
    const std::uint16_t flagsAtStart = resolved->flags;
    held = (flagsAtStart & kHandleNodeStateMask) == kHandleNodeStateInMemory
               ? reinterpret_cast<PoolHandle*>(word0AtStart)
               : nullptr;
    heldSetAside = 0;
    int status = LoadBlock(&header);
    if (status == kStatusOk && companionDone) {
        status = EntityAccessDataPageIn(block, &companionRecord);
        ReleaseBlock();
        ++g_counters.companionReads;
        if (status == kStatusOk) {
            if (drawingPosition) {
                status = ObjectLoadFromFile(node, drawingPosition, out);
            } else {
                status = LoadBlock(&header);
            }
        }
    }
    if (status == kStatusOk && !*out) {
        status = ObjectImageRead(out, node, this);
        if (status == kStatusOk) FreeCurrentBlock();
    }
    if (status == kStatusOk && heldSetAside) PoolFreeHandle(held);
    if (status != kStatusOk) {
        // The node goes back to its image. The block it held in memory stays (also when it was used up).
        const bool blockIsHeld = held && block && CurrentHandle() == held;
        if (held && (heldSetAside || blockIsHeld)) {
            if (PoolHandleIsMoveable(held)) PoolHandleUnlock(held);
            if (blockIsHeld) {
                block = nullptr;
                blockHandle = nullptr;
            }
        }
        FreeCurrentBlock();
        resolved->word0 = word0AtStart;
        resolved->flags = flagsAtStart;
        *out = nullptr;
        return status;
    }
    // The companion record goes back to the entity.
    DbObjectImpl* made = ObjectImpl(*out);
    if (companionRecord && made && (made->Flags() & kDbFlagEntity)) {
        EntityCompanionSet(static_cast<EntityImpl*>(made), companionRecord);
        companionRecord = nullptr;
    }
    const std::size_t imagePieces = pieces - (companionDone ? 1 : 0);
    if (imagePieces > 1) {
        ++g_counters.pagedInMulti;
    } else if (imagePieces == 1) {
        ++g_counters.pagedInSingle;
    }
    return kStatusOk;
}

PoolHandle* ObjectPagingFiler::CurrentHandle() {
    return blockHandle ? blockHandle : ImageBlockHandle(block);
}

void ObjectPagingFiler::FreeCurrentBlock() {
    if (block) {
        if (blockHandle) {
            PoolFreeHandle(blockHandle);
        } else {
            ImageBlockFree(block);
        }
    }
    block = nullptr;
    blockHandle = nullptr;
    blockCapacity = 0;
}

void ObjectPagingFiler::ReleaseBlock() {
    if (held && block && CurrentHandle() == held) {
        block = nullptr;
        blockHandle = nullptr;
        heldSetAside = 1;
        return;
    }
    FreeCurrentBlock();
}

bool ObjectPagingFiler::Renew(ApiDatabase* database) {
    FilerStatusRecord* record = StatusRecord();
    if (!record) return false;
    EntityAccessDataFree(companionRecord);
    companionRecord = nullptr;
    Reset();
    *record = FilerStatusRecord{};
    FilerStatusInit(record);
    record->formatVersion = kFilerFormatVersionCurrent;
    SetDatabase(database);
    impl = nullptr;
    block = nullptr;
    release = 0;
    laterPiece = 0;
    wholePage = 0;
    chained = 0;
    node = nullptr;
    header = PagingHeader{};
    header.location = kPagingLocationNoWord;
    savedWord0 = 0;
    savedFlags = kPagingSavedFlagsInitial;
    nodeSaved = 0;
    pieces = 0;
    bytesWritten = 0;
    companionDone = 0;
    more = 0;
    drawingPosition = 0;
    chunkStatus = 0;
    chunkOffset = 0;
    held = nullptr;
    heldSetAside = 0;
    blockHandle = nullptr;
    blockCapacity = 0;
    return Status() == kStatusOk;
}

int ObjectPageIn(HandleNode* node, ApiObject** out) {
    *out = nullptr;
    // Paging is suspended while the image is read: room for the object is made first.
    MemTrackedMakeRoom(0);
    ApiDatabase* database = HandleNodeDatabase(HandleNodeResolve(node));
    ObjectPagingFiler* filer = g_spareInFiler;
    g_spareInFiler = nullptr;
    if (filer && !filer->Renew(database)) {
        delete filer;
        filer = nullptr;
    }
    if (!filer) {
        filer = new ObjectPagingFiler(database, nullptr, 0);  // null when MemAllocObject fails
        if (!filer) return kStatusOutOfMemory;
    }
    ++PagingSuspendCount;
    const int status = filer->PageInRead(node, out);
    --PagingSuspendCount;
    // What the page-in left (a companion record not attached) goes now, as with a filer of its own.
    EntityAccessDataFree(filer->companionRecord);
    filer->companionRecord = nullptr;
    if (!g_spareInFiler) {
        g_spareInFiler = filer;
    } else {
        delete filer;
    }
    return status;
}

// ---- Reclaim
// -------------------------------------------------------------------------------------------------

std::size_t ObjectPagingReclaim(std::size_t bytes) {
    const auto first = static_cast<std::int64_t>(bytes + kPagingReclaimExtra);
    std::int64_t target = first;
    Pool* heap = ObjectPool();
    PagingHeader* const savedCursor = g_cursor;
    g_cursor = g_sentinel.prev;
    while (target > 0 && g_cursor != &g_sentinel) {
        PagingHeader* header = g_cursor;
        PagingListUnlink(header);  // the cursor moves to the previous header
        PagingHeader* before = g_cursor;
        const std::size_t committed = Committed(heap);
        if (!ObjectPageOut(header, 1)) {
            LinkAfter(before, header);
            g_cursor = savedCursor;
            return static_cast<std::size_t>(first - target);
        }
        target -= static_cast<std::int64_t>(committed) - static_cast<std::int64_t>(Committed(heap));
    }
    g_cursor = savedCursor;
    if (target > 0 && ResidentPagePool()) {
        const std::size_t committed = Committed(ResidentPagePool());
        ResidentPagesTrim(static_cast<std::size_t>(target));
        target -=
            static_cast<std::int64_t>(committed) - static_cast<std::int64_t>(Committed(ResidentPagePool()));
    }
    if (target > 0 && PageFileCompanion()) {
        Pool* pool = PageFileCompanion()->pool;
        const std::size_t committed = Committed(pool);
        PoolShrink(pool);
        ImagePagesSwapOut(nullptr);
        target -= static_cast<std::int64_t>(committed) - static_cast<std::int64_t>(Committed(pool));
    }
    if (target > 0 && PageFileImage()) {
        target -= static_cast<std::int64_t>(PoolShrink(PageFileImage()->pool));
    }
    return static_cast<std::size_t>(first - target);
}

// ---- Database destruction and loads from the drawing file
// ------------------------------------------------------

void ObjectImageDiscardAll(HandleNode* node) {
    HandleNode* resolved = HandleNodeResolve(node);
    if (!resolved || (resolved->flags & kHandleNodeResident)) return;
    const unsigned state = resolved->flags & kHandleNodeStateMask;
    if (state != kHandleNodeStatePagedOut && state != kHandleNodeStateInMemory) return;
    // A bare header stands for the object while its pieces are loaded and freed in turn.
    PagingHeader bare{};
    bare.location = kPagingLocationNoWord;
    bare.node = resolved;
    // No image has more pieces than the page files have pages: a damaged chain that loops ends there.
    std::int64_t piecesLeft = 2;
    if (PageFileImage()) piecesLeft += PageFileImage()->endOfFile / PageFileImage()->pageSize;
    if (PageFileCompanion()) piecesLeft += PageFileCompanion()->endOfFile / PageFileCompanion()->pageSize;
    int more = 1;
    while (more && piecesLeft-- > 0) {
        more = 0;
        int companion = 0;
        std::uint32_t position = 0;
        void* piece = ImageBlockLoad(resolved, &bare, &more, &position, &companion);
        if (!piece) break;
        ImageBlockFree(piece);
        if (position) break;  // the rest lies in the drawing file
        // A piece that names no further piece ends the image even when its owner word is tagged.
        if (more && (resolved->flags & kHandleNodeStateMask) == 0) break;
    }
    ObjectImageForget(&bare);
    resolved->word0 = 0;
    resolved->flags = static_cast<std::uint16_t>(resolved->flags & ~kHandleNodeStateMask);
}

void PagingStorageRelease(DbObjectImpl* impl) {
    PagingHeader* header = PagingHeaderOf(impl);
    PagingListUnlink(header);
    if (header->state != kPagingLocationNone && PageFileImage()) ObjectImageDiscard(header);
}

void PagingRecordFilePosition(DbObjectImpl* impl, std::uintptr_t position) {
    if (!g_enabled || !impl || !(impl->Flags() & kDbFlagPageable)) return;
    PagingHeader* header = PagingHeaderOf(impl);
    header->node = HandleNodeResolve(impl->Node());
    if (header->state != kPagingLocationNone && header->state != kPagingLocationDrawing)
        ObjectImageDiscard(header);
    header->state = kPagingLocationDrawing;
    header->location = position;
    header->stale = 0;
}

}  // namespace drafter
