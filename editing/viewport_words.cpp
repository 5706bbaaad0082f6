// Per-viewport entity words, the changed-entity list and the space marks.
#include "editing/viewport_words.h"

#include <cstdio>

#include "database/core/api_object.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_access.h"
#include "database/entity/entity_access_data.h"
#include "database/entity/entity_container.h"
#include "database/core/object_open.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/entity_reader.h"
#include "foundation/fatal.h"
#include "foundation/memory.h"
#include "foundation/status.h"
#include "foundation/stream.h"

namespace drafter {

namespace viewport_words_detail {

DisplayListStateHooks g_state{};
ChangedEntityList g_changed{};
// The list's nodes are carved from blocks of kChangedNodesPerBlock, so that an import or edit of many entities
// costs one allocation per block rather than one per entity. A block (64,000 bytes) is above the pool's
// threshold and takes a region of its own: a block among the drawing's objects would keep their page
// alive after they are freed. A block's first node slot links the older blocks; g_changedBlocks is the
// newest, g_changedSpare the nodes it still has to give.
constexpr int kChangedNodesPerBlock = 4000;
ChangedEntityNode* g_changedBlocks = nullptr;
int g_changedSpare = 0;
EntityUpdateFromAttributesHook g_update = nullptr;

// Zero words written per call while a word file is filled.
constexpr std::size_t kZeroWordsPerWrite = 1024;

const ViewportListHooks& Viewports() {
    return ViewportListHooksGet();
}
Viewport* Current() {
    return Viewports().current ? Viewports().current() : nullptr;
}
bool IsOverall(const Viewport* viewport) {
    return Viewports().isOverall && Viewports().isOverall(viewport);
}
EntityAccessData* DataOf(ObjectId id) {
    return static_cast<EntityAccessData*>(EntityAccessOf(id));
}

[[noreturn]] void Fail(int status, int line) {
    FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}

// The word set in one viewport: the overall paper view's in the access data, any other's in its file.
void SetWord(EntityAccessData* data, Viewport* viewport, std::uint32_t value) {
    if (IsOverall(viewport)) {
        data->overallValue = value;
    } else {
        EntityAccessDataSetViewportValue(data, viewport, value);
    }
}

// The word cleared in one viewport; the display is told the chunk it named.
void ClearWord(EntityAccessData* data, Viewport* viewport, ObjectId id) {
    if (g_state.retire) {
        const std::uint32_t old =
            IsOverall(viewport) ? data->overallValue : EntityAccessDataViewportValue(data, viewport);
        if (old != 0) g_state.retire(viewport, old, id);
    }
    SetWord(data, viewport, 0);
}

}  // namespace viewport_words_detail

using namespace viewport_words_detail;

// ---- Word files
// --------------------------------------------------------------------------------------------

int ViewportWordsCreateFor(Viewport* viewport) {
    if (!viewport) return kStatusOk;
    const int number = Viewports().number ? Viewports().number(viewport) : 0;
    char name[32];
    std::snprintf(name, sizeof name, kViewportWordFileFormat, number);
    PagedFile* file = TempFileOpenNamed(name);
    if (!file) return kStatusOutOfMemory;
    static const std::uint32_t zeros[kZeroWordsPerWrite] = {};
    std::size_t left = static_cast<std::size_t>(EntityAccessDataSerialCount());
    while (left > 0) {
        const std::size_t count = left < kZeroWordsPerWrite ? left : kZeroWordsPerWrite;
        if (StreamWrite(zeros, sizeof zeros[0], count, file) != count) {
            IgnoreResult(StreamCloseAndDelete(file));
            return kStatusOutOfMemory;
        }
        left -= count;
    }
    if (Viewports().setAccessFile) Viewports().setAccessFile(viewport, file);
    return kStatusOk;
}

int ViewportWordsCreate() {
    return ViewportWordsCreateFor(Current());
}

void ViewportWordsClose() {
    Viewport* viewport = Current();
    if (!viewport || !Viewports().accessFile) return;
    PagedFile* file = Viewports().accessFile(viewport);
    if (!file) return;
    if (Viewports().setAccessFile) Viewports().setAccessFile(viewport, nullptr);
    IgnoreResult(StreamCloseAndDelete(file));
}

// ---- Words ----------------------------------------------------------------------------------------------

DisplayListStateHooks DisplayListStateHooksSet(const DisplayListStateHooks& hooks) {
    const DisplayListStateHooks previous = g_state;
    g_state = hooks;
    return previous;
}

std::uint32_t EntityViewportWord(std::uint32_t* out, ObjectId id) {
    EntityAccessData* data = DataOf(id);
    Viewport* viewport = Current();
    const std::uint32_t word = data && viewport ? EntityAccessDataViewportValue(data, viewport) : 0;
    if (out) *out = word;
    return word;
}

void EntityViewportWordsSet(ObjectId id) {
    EntityAccessData* data = DataOf(id);
    if (!data) return;
    const std::uint32_t overall = g_state.overallValue ? g_state.overallValue() : 0;
    if (overall != kViewportWordKeep) data->overallValue = overall;
    const std::uint32_t flags = g_state.flags ? g_state.flags() : 0;
    if (!(flags & kDisplayStateKeepFlag)) {
        if (flags & kDisplayStateFlagBit) {
            data->word0 |= kAccessDataFlagBit;
        } else {
            data->word0 &= ~kAccessDataFlagBit;
        }
    }
    const ViewportListHooks& h = Viewports();
    if (!h.head || !h.next) return;
    for (Viewport* v = h.head(); v; v = h.next(v)) {
        if (IsOverall(v)) continue;
        const std::uint32_t position = g_state.position ? g_state.position(v) : 0;
        if (position != kViewportWordKeep) EntityAccessDataSetViewportValue(data, v, position);
    }
}

void EntityViewportWordsClear(ObjectId id) {
    EntityAccessData* data = DataOf(id);
    if (!data) return;
    const ViewportListHooks& h = Viewports();
    if (!h.head || !h.next) {
        data->overallValue = 0;
        return;
    }
    for (Viewport* v = h.head(); v; v = h.next(v)) ClearWord(data, v, id);
}

void CurrentEntityViewportWordsClear(Viewport* firstViewport) {
    CurrentEntityState& state = EntityState();
    if ((state.AccessRecord.flags & kAccessKindMask) == kAccessKindSeqEnd) return;
    EntityAccessData* data = DataOf(state.CurrentEntityId);
    const ViewportListHooks& h = Viewports();
    if (data && h.next) {
        for (Viewport* v = firstViewport; v; v = h.next(v)) ClearWord(data, v, state.CurrentEntityId);
    }
    state.AccessRecord.companionWord = 0;
}

// ---- The changed-entity list -----------------------------------------------------------------------------

ChangedEntityList& ChangedEntities() {
    return g_changed;
}

int ChangedEntityAdd(ObjectId id) {
    if (g_changedSpare == 0) {
        auto* block = static_cast<ChangedEntityNode*>(MemAlloc(sizeof(ChangedEntityNode) * kChangedNodesPerBlock));
        if (!block) return kStatusOutOfMemory;
        block->next = g_changedBlocks;
        block->id = kNullObjectId;
        g_changedBlocks = block;
        g_changedSpare = kChangedNodesPerBlock - 1;
    }
    ChangedEntityNode* node = g_changedBlocks + (kChangedNodesPerBlock - g_changedSpare);
    --g_changedSpare;
    node->next = nullptr;
    node->id = id;
    if (g_changed.tail) {
        g_changed.tail->next = node;
    } else {
        g_changed.head = node;
    }
    g_changed.tail = node;
    ++g_changed.count;
    return kStatusOk;
}

void ChangedEntitiesDiscard() {
    while (g_changedBlocks) {
        ChangedEntityNode* older = g_changedBlocks->next;
        MemFree(g_changedBlocks);
        g_changedBlocks = older;
    }
    g_changedSpare = 0;
    g_changed = ChangedEntityList{};
}

EntityUpdateFromAttributesHook EntityUpdateFromAttributesHookSet(EntityUpdateFromAttributesHook hook) {
    const EntityUpdateFromAttributesHook previous = g_update;
    g_update = hook;
    return previous;
}

void ChangedEntitiesFlush() {
    // An update may add to the list while it is walked: the walk takes the next node before each update.
    for (ChangedEntityNode* node = g_changed.head; node;) {
        ChangedEntityNode* next = node->next;
        if (EntityAccessOf(node->id) && g_update) g_update(node->id);
        node = next;
    }
    ChangedEntitiesDiscard();
}

// ---- Space marks ----------------------------------------------------------------------------------------

void SpacesApplyFlag(int walkEntities) {
    if (!CurrentDatabaseWrapper()) return;
    for (const ObjectId space : {PaperSpaceId(), ModelSpaceId()}) {
        if (space == kNullObjectId) continue;
        // A damaged drawing's space may name no object, or one that holds no entity list: it has no
        // entities to mark.
        ApiObject* record = nullptr;
        if (ObjectOpen(&record, space, kOpenForRead, 0) != kStatusOk) continue;
        if (EntityContainer* list = ObjectImpl(record)->EntityList()) list->SetSpaceMark(walkEntities);
        if (const int status = ObjectClose(record); status != kStatusOk) Fail(status, __LINE__);
    }
}

}  // namespace drafter
