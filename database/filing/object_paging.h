// Object paging: the policy and the object side of moving closed objects out of memory.
//
// Closed pageable implementations (object flag 0x0004) sit on the paging list in order of use, the most
// recently closed or loaded at the front. A page-out writes the object as an image through its own filer
// (ObjectPagingFiler) into image blocks (page_file.h) and destroys the implementation and the public object,
// leaving the HandleNode pointing at the image: state 1 (its drawing-file position, when it never changed),
// 2 (a page-file address) or 3 (an image block held in memory). The next load of the node pages it in.
// Unchanged objects are dropped without a write.
//
// An object image: the class number (16 bits), the extended data, the object's binary filing (filer kind 5,
// references as 32-bit id tokens), then a 32-bit count of the bytes before it. An entity's companion record
// goes first, as a separate block of the companion file; when the object's body still lies unchanged in its
// drawing file that block carries the drawing-file position and no body is written.
//
// Every pageable implementation lives in tracked storage (MemAllocTracked), whose header is the object's
// PagingHeader: the header lies at the implementation's address minus kPagingHeaderSize. Paging is switched
// on (PagingSwitchOn) only while the ObjectPool holds no live block, so that every tracked block carries a
// header exactly while paging is on.
//
// Callers: the open, the close, pinning and ObjectLoad reach the list and the page-out through the hooks
// of object_open.h and handle_node.h, which PagingHooksInstall fills. The application's start-up opens the
// page files and switches paging on; the editing layer's heap-limit trim calls ObjectPagingReclaim.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/filing/object_reader.h"
#include "database/filing/page_file.h"

namespace drafter {

class ApiObject;
class DbObjectImpl;
struct HandleNode;

// ---- Constants -------------------------------------------------------------------------------------------

// Status codes of paging.
constexpr int kStatusPieceNotLoaded = 210;  // a piece of the image could not be loaded
constexpr int kStatusNoBlockMemory = 211;   // no memory for an image block
constexpr int kStatusPieceNotStored = 212;  // a piece could not be stored

// The first image block of an object whose header knows no image size.
constexpr std::size_t kPagingFirstBlockDefault = 20;
// ObjectPagingReclaim always aims this far beyond the bytes asked for.
constexpr std::size_t kPagingReclaimExtra = 20480;
// Flags an object keeps after its image was read: pageable, no undo, 0x4000, entity and the top byte.
constexpr std::uint32_t kPagingReadKeptFlags = 0xFF00C204u;
// The flag word the paging filer presents for a node while the object reads itself (resident).
constexpr std::uint16_t kPagingSavedFlagsInitial = 0x40;
// "No limit" of the heap limit: the largest signed 32-bit value.
constexpr std::size_t kPagingHeapUnlimited = 0x7FFFFFFF;
// Minimum resident bytes when the setting is absent or negative.
constexpr std::size_t kPagingMinResidentDefault = 0x8000;

// ---- Program-wide state ----------------------------------------------------------------------------------

// Whether paging is on (the page files are open). Nothing here acts while it is off.
int PagingEnabled();
// Switches paging on: installs the hooks and marks tracked storage as carrying headers. Refused (0) while
// the ObjectPool holds a live block or no page files are open; 1 when paging is on afterwards.
int PagingSwitchOn();
// Switches paging off (the list is emptied; the page files stay as they are). While the ObjectPool holds a
// live block its tracked storage keeps carrying headers and the answer is 0; else 1.
int PagingSwitchOff();
// Fills the hooks of the open, close, pin, load and database layers with the operations below. Installing
// again changes nothing.
void PagingHooksInstall();
void PagingHooksRemove();

// PagingSuspend(1) raises PagingSuspendCount (object_open.h), PagingSuspend(0) lowers it.
void PagingSuspend(int flag);

// The heap limit in bytes (kPagingHeapUnlimited: none); its share is g_objectPaging.heapShare.
std::size_t PagingHeapLimit();
void PagingHeapLimitSet(std::size_t limit);
// Objects are not reclaimed below this heap size; kept in g_objectPaging.base as well.
std::size_t PagingMinResident();
void PagingMinResidentSet(std::size_t bytes);

// Statistics; nothing in the program reads them but tests and benchmarks.
struct PagingCounters {
    std::uint64_t pagedOutWritten = 0;    // page-outs that stored an image
    std::uint64_t pagedOutDropped = 0;    // page-outs of unchanged objects, nothing written
    std::uint64_t singlePieceImages = 0;  // images stored in one block
    std::uint64_t multiPieceImages = 0;   // images stored as a chain of pages
    std::uint64_t singlePieceBytes = 0;
    std::uint64_t multiPieceBytes = 0;
    std::uint64_t pagedInSingle = 0;  // page-ins by pieces read
    std::uint64_t pagedInMulti = 0;
    std::uint64_t companionReads = 0;
};
const PagingCounters& PagingCountersGet();
void PagingCountersReset();

// ---- The paging list -------------------------------------------------------------------------------------

// The header of a pageable implementation, and back.
inline PagingHeader* PagingHeaderOf(DbObjectImpl* impl) {
    return reinterpret_cast<PagingHeader*>(reinterpret_cast<char*>(impl) - kPagingHeaderSize);
}
inline DbObjectImpl* PagingImplOf(PagingHeader* header) {
    return reinterpret_cast<DbObjectImpl*>(reinterpret_cast<char*>(header) + kPagingHeaderSize);
}
// The header of the resident object of a node; null when it is not resident or not pageable.
PagingHeader* PagingHeaderOfNode(HandleNode* node);

// With markStale, ObjectImageMarkStale first; then links the header right after the sentinel (a header
// already on the list moves there).
void PagingListPushFront(PagingHeader* header, int markStale);
// Unlinks the header (nothing when it is not on the list); a reclaim cursor standing on it moves to its
// previous header first.
void PagingListUnlink(PagingHeader* header);
// Whether the header is on the list.
int PagingListContains(const PagingHeader* header);
// Headers on the list, front to back (for tests and statistics).
std::size_t PagingListLength();
PagingHeader* PagingListFront();
PagingHeader* PagingListBack();

// ---- Page-out, page-in, reclaim
// ----------------------------------------------------------------------------

// Pages out the object of the header (every caller passes release = 1): 1 when it was paged out, 0 when
// paging is off or suspended or the page-out failed (the object then stays resident).
int ObjectPageOut(PagingHeader* header, int release);
// Pages the object of the node in: status 0 with the new public object, 210, 211, 6, 67 or a filer status
// with *out null (the node is left pointing at its image).
int ObjectPageIn(HandleNode* node, ApiObject** out);
// Pages objects out from the cold end until bytes + 20480 are freed, then trims the resident pages and
// shrinks the image pools. Returns the bytes freed.
std::size_t ObjectPagingReclaim(std::size_t bytes);
// At database destruction: frees every piece of the image of a node that is not resident (state 2, or
// state 3 without the resident flag) and forgets its locations.
void ObjectImageDiscardAll(HandleNode* node);
// Called when the tracked storage of an implementation is given back while paging is on: takes its header
// off the list and discards a stored image the header still names (a page-out empties the header first).
void PagingStorageRelease(DbObjectImpl* impl);
// The paging step of the load from a drawing file: the header of a pageable implementation records state 4
// and the position, so that an unchanged object pages out without a write.
void PagingRecordFilePosition(DbObjectImpl* impl, std::uintptr_t position);

// ---- The paging filer -------------------------------------------------------------------------------------

class ObjectPagingFiler;
struct EntityAccessData;

// The buffer supplier of the paging filer: its chunk-write and chunk-read callbacks.
class PagingFilerSupplier : public BitStreamPageSupplier {
public:
    explicit PagingFilerSupplier(ObjectPagingFiler* filer) : filer_(filer) {}
    int NextWritePage(std::uint8_t** outPage, std::size_t* outSize, std::uint64_t position,
                      std::int64_t count) override;
    int NextReadPage(std::uint8_t** outPage, std::size_t* outSize, std::uint64_t position,
                     std::int64_t count) override;

private:
    ObjectPagingFiler* filer_;
};

// The binary object filer of images: an object filer whose stream is served by image blocks. Kind 5 (the
// full state, flag bits and transient reactors included); every reference kind is a raw 32-bit id token.
class ObjectPagingFiler : public ObjectReader {
public:
    // impl: the object being paged out (null for a page-in); release: 1 for a page-out, 0 for a page-in.
    ObjectPagingFiler(ApiDatabase* database, DbObjectImpl* impl, int release);
    ~ObjectPagingFiler() override;

    FilerKind Kind() const override { return kFilerKindFullState; }

    int ReadHardOwnerId(ObjectId* out) override { return ReadIdToken(out); }
    int ReadSoftOwnerId(ObjectId* out) override { return ReadIdToken(out); }
    int ReadHardPointerId(ObjectId* out) override { return ReadIdToken(out); }
    int ReadSoftPointerId(ObjectId* out) override { return ReadIdToken(out); }
    int ReadRelativeId(ObjectId* out, ObjectId) override { return ReadIdToken(out); }
    int WriteHardOwnerId(ObjectId id) override { return WriteIdToken(id); }
    int WriteSoftOwnerId(ObjectId id) override { return WriteIdToken(id); }
    int WriteHardPointerId(ObjectId id) override { return WriteIdToken(id); }
    int WriteSoftPointerId(ObjectId id) override { return WriteIdToken(id); }
    int WriteRelativeId(ObjectId id, ObjectId) override { return WriteIdToken(id); }
    // Transient reactors are objects of this process: an image names one by a token of the process's own
    // table (8 bytes), never by its address; a token the table never handed out reads as status 3.
    int ReadReactor(ObjectReactor** out) override;
    int WriteReactor(ObjectReactor* reactor) override;

    // The chunk callbacks (PagingFilerChunkWrite / PagingFilerChunkRead).
    int ChunkWrite(std::uint8_t** outPage, std::size_t* outSize, std::int64_t count);
    int ChunkRead(std::uint8_t** outPage, std::size_t* outSize, std::int64_t count);

    // PagingFilerStoreBlock: ImageBlockStore with this filer's header and flags; 0 or 212.
    int StoreBlock(void* block, void* next, std::uint32_t position);
    // PagingFilerWriteSeparate: the companion record (8 or 40 bytes) as the first piece; 0 or 211/212.
    int WriteSeparate(const void* record, std::size_t length);
    // PagingFilerLoadBlock: the node's next piece into the header given; 0 or 210.
    int LoadBlock(PagingHeader* header);
    // PagingFilerPlaceHeader: the header copy goes in front of the new implementation.
    void PlaceHeader(DbObjectImpl* impl);
    // PagingFilerSaveNode: keeps the node's two words to put back at each chunk read.
    void SaveNode();

    // Page-in: ObjectPageInRead.
    int PageInRead(HandleNode* node, ApiObject** out);
    // Done with the current block of a page-in: freed, except the block the node held in memory when the
    // page-in began, which is set aside until the page-in ends (a failed page-in gives the node back to it).
    void ReleaseBlock();
    // Frees the current block (a loaded piece through its known handle).
    void FreeCurrentBlock();
    // Makes a page-in filer that has finished its work as new for another page-in of the database:
    // every field as the constructor (with no implementation, release 0) leaves it. False when it cannot
    // be (no status record); the filer is then to be deleted.
    bool Renew(ApiDatabase* database);
    // The handle of the current block.
    PoolHandle* CurrentHandle();

    // State, for the operations of this module.
    DbObjectImpl* impl = nullptr;  // paged out; for a page-in the new implementation once made
    void* block = nullptr;         // the current image block (its image bytes)
    int release = 0;
    int laterPiece = 0;
    int wholePage = 0;
    int chained = 0;
    HandleNode* node = nullptr;  // being paged in
    PagingHeader header{};       // the header copy of a page-in
    std::uintptr_t savedWord0 = 0;
    std::uint16_t savedFlags = kPagingSavedFlagsInitial;
    int nodeSaved = 0;
    std::size_t pieces = 0;
    std::size_t bytesWritten = 0;
    int companionDone = 0;
    int more = 0;  // the last piece loaded says more follows
    std::uint32_t drawingPosition = 0;
    int chunkStatus = 0;          // an earlier failure of a chunk callback
    std::size_t chunkOffset = 0;  // where in the current block the last chunk handed out began
    EntityAccessData* companionRecord = nullptr;  // read from a companion piece until attached
    PoolHandle* held = nullptr;   // the block the node held in memory at the start of a page-in
    int heldSetAside = 0;         // that block is used up but kept until the page-in ends
    // The handle and capacity of `block` while it is a piece LoadBlock loaded (null otherwise), so that
    // reading and freeing it need not look them up from its address again.
    PoolHandle* blockHandle = nullptr;
    std::size_t blockCapacity = 0;

private:
    int ReadIdToken(ObjectId* out);
    int WriteIdToken(ObjectId id);
    PagingHeader* OwnHeader();  // the page-out object's header, or the header copy

    PagingFilerSupplier supplier_;
};

// ObjectImageWrite: the image of the implementation (one more reader counted in its open-mode byte
// while it writes) → the filer's status.
int ObjectImageWrite(DbObjectImpl* impl, ObjectPagingFiler* filer);
// ObjectImageRead: a new object from the image on the filer, attached to the node → status (6, 67, a read
// failure) with *out null on failure and no object left behind.
int ObjectImageRead(ApiObject** out, HandleNode* node, ObjectPagingFiler* filer);

}  // namespace drafter
