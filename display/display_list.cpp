// Per-viewport display lists (display_list.h).
#include "display/display_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "display/display_services.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/later_parts.h"
#include "display/regen.h"
#include "display/screen_output.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/drawing_extents.h"
#include "editing/edit_state_scope.h"
#include "editing/entity_reader.h"
#include "editing/layer_colours.h"
#include "editing/viewport_words.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "geometry/view_services.h"

namespace drafter {

DisplayListItemRecord DisplayListItem{};
std::int16_t RedrawFlag = 0;
std::int16_t EraseFlag = 0;
std::int32_t LastMarkerValue = 0;
EntityAccessRecord DisplayAccessRecord{};
ObjectId DisplayOpenedId = kNullObjectId;
ObjectId DisplayPendingHeader = kNullObjectId;
std::int16_t DisplayEntityOpen = 0;
std::int16_t DisplayLayerChanged = 0;
std::int16_t RegenNoticesOff = 1;

namespace display_list_detail {

constexpr int kWindow = kDisplayListWindowSize;
constexpr int kVectorBytes = 16;

// The layer of the last entity start (kinds 31 and later kinds compare against it).
std::int16_t g_startLayer = 0;

// The entity the regeneration just loaded and the access record its load filled. Nothing runs between the
// load and the entity's start attribute, so the writer takes this record instead of opening the entity
// again; any attribute written forgets it.
struct LoadedEntity {
    ObjectId id = kNullObjectId;
    EntityAccessRecord record{};
};
LoadedEntity g_loaded;

void LoadedEntityKeep() {
    g_loaded.id = EntityState().CurrentEntityId;
    g_loaded.record = EntityState().AccessRecord;
}

ViewportDisplayList& List() {
    return CurrentViewport->displayList;
}

void PutByte(std::uint8_t value) {
    ViewportDisplayList& l = List();
    l.window[l.writePos++] = value;
}
void Put16(std::int32_t value) {
    PutByte(static_cast<std::uint8_t>(value));
    PutByte(static_cast<std::uint8_t>(value >> 8));
}
void Put32(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) PutByte(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::int32_t Get32(const std::uint8_t* at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | at[i];
    return static_cast<std::int32_t>(v);
}

// A control byte with a 4-byte payload, after the room test.
void PutMarker(std::uint8_t control, std::int32_t payload) {
    DisplayListRoomTest();
    PutByte(control);
    Put32(payload);
}

int LayerIsOff(const ViewportDisplayList& l) {
    return l.currentLayer != -1 && LayerColourOf(l.currentLayer) <= 0 ? 1 : 0;
}

// Runs step for every viewport of the active chain, each made current; the chain head is left current.
template <typename Step>
void ForEachChained(Step step) {
    for (Viewport* v = ActiveChainHead; v; v = v->chainNext) {
        CurrentViewport = v;
        step(*v);
    }
    if (ActiveChainHead) CurrentViewport = ActiveChainHead;
}

bool IsEntityStart(int kind) {
    switch (kind) {
    case 1: case 2: case 3: case 5: case 10: case 18: case 25: case 27: return true;
    default: return false;
    }
}

// The marker a drawing kind writes after the entity-start (or later-kind) reset; 0 for none.
std::uint8_t StartMarker(int kind) {
    switch (kind) {
    case 5: return kListMarkerBlock;
    case 18: return kListMarkerHeader;
    case 25: return kListMarkerAttribute;
    case 27: return kListMarkerDimension;
    default: return 0;
    }
}
std::uint8_t LaterMarker(int kind, bool* withReference) {
    *withReference = true;
    switch (kind) {
    case 13: return kListMarkerNestedEnd;
    case 14: return kListMarkerNested14;
    case 15: return kListMarkerNested15;
    case 17: case 19: return kListMarkerBlock;
    case 26: return kListMarkerAttribute;
    case 28: return kListMarkerDimension;
    default: break;
    }
    *withReference = false;
    switch (kind) {
    case 20: case 23: return kListMarkerBlockEnd;
    case 21: case 24: return kListMarkerClose;
    case 22: return kListMarkerArray;
    default: return 0;
    }
}

// Refills the window (the reader's step 1) → 0, or -1 after a failed read.
int Refill(ViewportDisplayList& l) {
    if (l.readPos > 0) {
        const int unread = l.dataEnd > l.readPos ? l.dataEnd - l.readPos : 0;
        std::memmove(l.window, l.window + l.readPos, static_cast<std::size_t>(unread));
        l.dataEnd = unread;
        l.readPos = 0;
    }
    // After the short first refill each refill reads twice what the one before it read, up to the whole
    // window: a replay of one entity's chunk reads about what the chunk holds, not a window of the chunks
    // after it, and a read through the whole list soon reads whole windows.
    int n = kListShortRefill;
    if (!l.shortRefill) {
        n = kWindow - l.dataEnd;
        if (l.refillNext > 0 && l.refillNext < n) n = l.refillNext;
        l.refillNext = l.refillNext > 0 && l.refillNext < kWindow / 2 ? 2 * l.refillNext : 0;
    }
    // One byte stays free for the end mark.
    if (n > kWindow - l.dataEnd - 1) n = kWindow - l.dataEnd - 1;
    if (static_cast<std::uint32_t>(n) > l.bytesLeft) {
        n = static_cast<int>(l.bytesLeft);
        l.refillLimit = l.dataEnd + n + 1;
        l.window[l.dataEnd + n] = kListEnd;
    } else {
        l.refillLimit = l.dataEnd + n - kListItemReserve;
    }
    if (n > 0) {
        if (!l.listStream ||
            DisplayListReadAt(static_cast<long>(l.readFilePos), 0, l.window + l.dataEnd,
                              static_cast<std::size_t>(n)) != 0) {
            DisplayListError(kDisplayListRefillFailed);
            return -1;
        }
        l.readFilePos += static_cast<std::uint32_t>(n);
        l.bytesLeft -= static_cast<std::uint32_t>(n);
    }
    l.dataEnd += n;
    return 0;
}

bool OnActiveChain(const Viewport* viewport) {
    for (const Viewport* v = ActiveChainHead; v; v = v->chainNext)
        if (v == viewport) return true;
    return false;
}

// The position a viewport's entity word is set from: its chunk start when it drew the entity (it is on the
// active chain); the others keep the words they have.
std::uint32_t ChunkStartOf(Viewport* viewport) {
    return viewport && OnActiveChain(viewport) ? viewport->displayList.chunkStart : kViewportWordKeep;
}
std::uint32_t OverallChunkStart() {
    return ChunkStartOf(&OverallPaperView);
}

// The chunks of each viewport's list in the order they were written (their starts grow), with the entity
// each belongs to; retired chunks are passed over by a full redraw.
struct ChunkRecord {
    std::uint32_t start;
    ObjectId id;
    bool retired;
};
std::unordered_map<const Viewport*, std::vector<ChunkRecord>> g_chunks;
// The last viewport's records, kept at hand for the writer (map nodes stay put until erased).
const Viewport* g_lastViewport = nullptr;
std::vector<ChunkRecord>* g_lastChunks = nullptr;

std::vector<ChunkRecord>& ChunksOf(const Viewport* viewport) {
    if (viewport != g_lastViewport) {
        g_lastChunks = &g_chunks[viewport];
        g_lastViewport = viewport;
    }
    return *g_lastChunks;
}

void ChunksForget(const Viewport* viewport) {
    if (viewport == g_lastViewport) {
        g_lastViewport = nullptr;
        g_lastChunks = nullptr;
    }
    g_chunks.erase(viewport);
}

// Chunks at or after position (an append pass cancelled) are forgotten.
void ChunksTruncate(const Viewport* viewport, std::uint32_t position) {
    const auto it = g_chunks.find(viewport);
    if (it == g_chunks.end()) return;
    std::vector<ChunkRecord>& chunks = it->second;
    while (!chunks.empty() && chunks.back().start >= position) chunks.pop_back();
}

ChunkRecord* ChunkAt(const Viewport* viewport, std::uint32_t start) {
    const auto it = g_chunks.find(viewport);
    if (it == g_chunks.end()) return nullptr;
    std::vector<ChunkRecord>& chunks = it->second;
    const auto at = std::lower_bound(chunks.begin(), chunks.end(), start,
                                     [](const ChunkRecord& c, std::uint32_t s) { return c.start < s; });
    return at != chunks.end() && at->start == start ? &*at : nullptr;
}

void EndSegment() {
    ForEachChained([](Viewport& v) {
        DisplayListChunkEnd();
        if (DisplayOpenedId == kNullObjectId || !v.displayList.listStream) return;
        std::vector<ChunkRecord>& chunks = ChunksOf(&v);
        const std::uint32_t start = v.displayList.chunkStart;
        if (chunks.empty() || chunks.back().start < start) chunks.push_back({start, DisplayOpenedId, false});
    });
    if (DisplayOpenedId != kNullObjectId) EntityViewportWordsSet(DisplayOpenedId);
}

// Stores the display module's access record back into the open entity.
void CloseOpenEntity() {
    if (DisplayEntityOpen && DisplayOpenedId != kNullObjectId) EntityCloseAccess(DisplayOpenedId, &DisplayAccessRecord);
}

}  // namespace display_list_detail

using namespace display_list_detail;

void DisplayListInstall() {
    DisplayListStateHooks hooks;
    hooks.overallValue = &OverallChunkStart;
    hooks.position = &ChunkStartOf;
    hooks.retire = &DisplayListChunkRetire;
    DisplayListStateHooksSet(hooks);
}

// ---- Writing ----------------------------------------------------------------------------------------------

void DisplayListRoomTest() {
    if (List().writePos > kWindow - kListItemReserve) DisplayListFlush();
}

void DisplayListFlush() {
    ViewportDisplayList& l = List();
    if (l.writePos <= 0) return;
    // A list discarded after an error takes nothing until it is started again.
    if (!l.regenRequired && !l.listStream) DisplayListFileCreate();
    if (l.regenRequired || !l.listStream) {
        l.writePos = 0;
        return;
    }
    if (const int rc = DisplayListWriteAt(static_cast<long>(l.listEnd), 0, l.window,
                                          static_cast<std::size_t>(l.writePos));
        rc != 0) {
        DisplayListError(rc);
        return;
    }
    l.listEnd += static_cast<std::uint32_t>(l.writePos);
    l.writePos = 0;
}

void DisplayListChunkEnd() {
    DisplayListRoomTest();
    PutByte(kListEnd);
    DisplayListFlush();
}

void DisplayListStart() {
    ViewportDisplayList& l = List();
    l.regenRequired = 0;
    // The list is drawn anew from nothing: nothing of the viewport's old picture may stay.
    ScreenViewportClear();
    if (!l.listStream) DisplayListFileCreate();
    ChunksForget(CurrentViewport);
    l.listEnd = 1;
    l.writePos = 0;
    l.chunkStart = 0;
    l.listStart = EntityAccessRecord{};
    l.appendLayer = -1;
    l.appendOpen = 0;
    l.readPos = l.dataEnd = l.refillLimit = 0;
    l.bytesLeft = 0;
}

int DisplayListSpaceTest(const Viewport* viewport) {
    if (TiledLayout) return 1;
    const int paper = DrawEntityInPaperSpace();
    return viewport == &OverallPaperView ? paper : !paper;
}

void DisplayListWriteVector(int kind, int x1, int y1, int x2, int y2) {
    Viewport* const v = CurrentViewport;
    if (!v || v->listRecordingOff) return;
    ViewportDisplayList& l = v->displayList;
    if ((kind == kVectorLine || kind == kVectorPolygonEdge) && x1 < 0)
        FatalReport("%s(%d): display-list vector with x1 %d", __FILE__, __LINE__, x1);
    if (l.recordedLayer != l.currentLayer) {
        DisplayListRoomTest();
        PutByte(kListLayer);
        Put16(l.currentLayer);
        l.recordedLayer = l.currentLayer;
        l.entityEmpty = 0;
    }
    if (l.recordedColour != l.currentColour) {
        DisplayListRoomTest();
        PutByte(kListColour);
        PutByte(static_cast<std::uint8_t>(l.currentColour));
        l.recordedColour = l.currentColour;
        l.entityEmpty = 0;
    }
    DisplayListRoomTest();
    DisplayListItem = {x1, kind == kVectorPolygonEnd ? kItemPolygonEnd : y1, x2, y2};
    DisplayListApplyAttrs();
    switch (kind) {
    case kVectorLine:
    case kVectorPolygonEdge: {
        std::uint8_t bytes[kVectorBytes];
        const std::int32_t words[4] = {x1, y1, x2, y2};
        for (int w = 0; w < 4; ++w)
            for (int i = 0; i < 4; ++i)
                bytes[4 * w + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(words[w]) >> (8 * i));
        std::swap(bytes[0], bytes[3]);
        std::memcpy(l.window + l.writePos, bytes, kVectorBytes);
        l.writePos += kVectorBytes;
        break;
    }
    case kVectorPolygonStart:
        if (y1 == kItemPolygonCentroid) {
            PutByte(kListPolygonCentroid);
            Put32(x2);
            Put32(y2);
        } else {
            PutByte(kListPolygonCount);
            PutByte(static_cast<std::uint8_t>(x2));
        }
        break;
    case kVectorPolygonEnd:
        PutByte(kListPolygonEnd);
        break;
    default:
        break;
    }
    l.entityEmpty = 0;
}

void DisplayListWriteAttr(int kind, int layer, int colour, ObjectId reference) {
    const ObjectId loaded = std::exchange(g_loaded.id, kNullObjectId);
    if (kind != kAttrLayer && kind != kAttrSubEntity) {
        if (colour == 256)
            colour = 0;
        else if (colour == 0)
            colour = 7;
    }
    const auto ref = static_cast<std::int32_t>(reference);
    if (kind == kAttrColour) {
        ForEachChained([&](Viewport& v) { v.displayList.currentColour = static_cast<std::int16_t>(colour); });
        return;
    }
    if (kind == kAttrLayer) {
        if (layer != g_startLayer) DisplayLayerChanged = 1;
        ForEachChained([&](Viewport& v) { v.displayList.currentLayer = static_cast<std::int16_t>(layer); });
        return;
    }
    if (kind == kAttrSubEntity) {
        ForEachChained([&](Viewport& v) {
            PutMarker(kListMarkerSubEntity, ref);
            v.displayList.entityEmpty = 0;
        });
        return;
    }
    if (kind == 2 || kind == 18) DisplayPendingHeader = reference;
    if ((kind == 1 || kind == 2 || kind == 5 || kind == 18 || kind == 27) && ExtentsTracking) EntityExtentsReset();
    if (kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 18 || kind == 25 || kind == 27) {
        DisplayOpenedId = reference;
        if (reference != kNullObjectId) {
            if (reference == loaded)
                DisplayAccessRecord = g_loaded.record;
            else
                EntityOpenInto(reference, &DisplayAccessRecord);
            DisplayEntityOpen = 1;
        } else {
            DisplayAccessRecord = EntityAccessRecord{};
            DisplayEntityOpen = 0;
        }
    } else if (kind == 10 && CurrentViewport) {
        DisplayAccessRecord = CurrentViewport->displayList.listStart;
    }
    if (IsEntityStart(kind)) {
        DisplayLayerChanged = 0;
        g_startLayer = static_cast<std::int16_t>(layer);
        ForEachChained([&](Viewport& v) {
            ViewportDisplayList& l = v.displayList;
            if (&v == &OverallPaperView) {
                DisplayAccessRecord.color = static_cast<std::uint8_t>(colour);
                DisplayAccessRecord.companionWord = l.listEnd;
            }
            // Every chunk starts from layer 0 and colour 0, so that it decodes alone.
            l.recordedLayer = 0;
            l.recordedColour = 0;
            l.chunkStart = l.listEnd;
            l.writePos = 0;
            l.entityEmpty = 1;
            l.currentLayer = static_cast<std::int16_t>(layer);
            l.currentColour = static_cast<std::int16_t>(colour);
            l.polygonMode = 0;
            l.counters[0] = l.counters[1] = 0;
        });
        if (const std::uint8_t marker = StartMarker(kind)) {
            ForEachChained([&](Viewport& v) {
                if (DisplayListSpaceTest(&v)) PutMarker(marker, ref);
            });
        }
        return;
    }
    if (kind == 4 || kind == 16) return;
    if (layer != g_startLayer) DisplayLayerChanged = 1;
    ForEachChained([&](Viewport& v) {
        v.displayList.currentLayer = static_cast<std::int16_t>(layer);
        v.displayList.currentColour = static_cast<std::int16_t>(colour);
        v.displayList.polygonMode = 0;
    });
    if (kind == 11) return;
    bool withReference = false;
    const std::uint8_t marker = LaterMarker(kind, &withReference);
    ForEachChained([&](Viewport& v) {
        if (!DisplayListSpaceTest(&v)) return;
        DisplayListRoomTest();
        if (!marker) return;
        if (withReference)
            PutMarker(marker, ref);
        else
            PutByte(marker);
    });
}

int DisplayListEntityBracket(int kind) {
    switch (kind) {
    case 0:
        if (ExtentsTracking) EntityExtentsReset();
        if (!DisplayEntityOpen) DisplayListEntityBracket(4);
        if (!DisplayEntityOpen) break;
        switch (DisplayAccessRecord.flags & kAccessKindMask) {
        case 0:
            DisplayListEntityBracket(1);
            break;
        case kAccessKindSubEntities:
            DisplayListEntityBracket(2);
            DisplayListEntityBracket(4);
            break;
        case kAccessKindFlagged:
            DisplayListEntityBracket(3);
            DisplayListEntityBracket(4);
            break;
        default:
            DisplayListEntityBracket(4);
            break;
        }
        break;
    case 1:
        EndSegment();
        CloseOpenEntity();
        DisplayEntityOpen = 0;
        break;
    case 2:
        EndSegment();
        CloseOpenEntity();
        break;
    case 3:
    case 25:
        if (!DisplayEntityOpen) break;
        EndSegment();
        CloseOpenEntity();
        DisplayEntityOpen = 0;
        break;
    case 4:
        if (ExtentsTracking && DisplayPendingHeader != kNullObjectId) {
            DisplayOpenedId = DisplayPendingHeader;
            EntityOpenInto(DisplayOpenedId, &DisplayAccessRecord);
            ForEachChained([](Viewport& v) {
                ViewportDisplayList& l = v.displayList;
                l.recordedLayer = 0;
                l.recordedColour = 0;
                l.chunkStart = l.listEnd;
                l.writePos = 0;
                l.entityEmpty = 1;
            });
        }
        DisplayPendingHeader = kNullObjectId;
        DisplayEntityOpen = 0;
        break;
    case 10:
        EndSegment();
        ForEachChained([](Viewport& v) {
            if (&v == &OverallPaperView) {
                v.displayList.listStart = DisplayAccessRecord;
            } else {
                v.displayList.listStart.companionWord = v.displayList.chunkStart;
            }
        });
        break;
    case 16:
    case 17:
    case 19:
    case 28: {
        const std::uint8_t marker = kind == 16 ? kListMarkerSeqEnd : kListMarkerClose;
        ForEachChained([&](Viewport& v) {
            if (!DisplayListSpaceTest(&v)) return;
            DisplayListRoomTest();
            PutByte(marker);
        });
        break;
    }
    case 29:
        ForEachChained([](Viewport& v) {
            if (DisplayListSpaceTest(&v)) v.displayList.writePos = 0;
        });
        EndSegment();
        break;
    default:
        break;
    }
    return 0;
}

// ---- Appending ---------------------------------------------------------------------------------------------

void DisplayListAppendAttr(int kind, int layer, int colour, ObjectId) {
    if (colour == 256)
        colour = 0;
    else if (colour == 0)
        colour = 7;
    if (!((kind >= 1 && kind <= 5) || (kind >= 12 && kind <= 28))) return;
    Viewport* const saved = CurrentViewport;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        CurrentViewport = v;
        ViewportDisplayList& l = v->displayList;
        l.currentLayer = static_cast<std::int16_t>(layer);
        l.currentColour = static_cast<std::int16_t>(colour);
        l.polygonMode = 0;
        if (l.appendLayer != -1) continue;
        PendingUiRefresh();
        l.appendLayer = l.currentLayer;
        l.appendColour = static_cast<std::uint8_t>(l.currentColour);
        // The appended chunk starts from layer 0 and colour 0 like every chunk.
        l.recordedLayer = 0;
        l.recordedColour = 0;
        l.chunkStart = l.listEnd;
        l.writePos = 0;
        l.entityEmpty = 1;
        l.appendOpen = 1;
        l.counters[0] = l.counters[1] = 0;
    }
    CurrentViewport = saved;
}

int DisplayListAppendEnd(int kind) {
    // The vector output's reset ends whatever output is installed, with or without a viewport.
    if (!CurrentViewport) return 0;
    ViewportDisplayList& l = List();
    const auto commit = [&l] {
        if (!l.appendOpen) return;
        DisplayListChunkEnd();
        l.appendCommitted = l.savedEnd;
        l.appendOpen = 0;
    };
    switch (kind) {
    case 6:
        l.appendFlag = 0;
        l.savedEnd = l.listEnd;
        l.appendCommitted = 0;
        l.appendLayer = -1;
        l.appendOpen = 0;
        break;
    case 7:
        commit();
        break;
    case 8:
        if (l.appendLayer == -1) return 0;
        commit();
        DisplayListPositionAt(l.appendCommitted, 0, 0);
        break;
    case 9:
        ChunksTruncate(CurrentViewport, l.savedEnd);
        l.listEnd = l.savedEnd;
        l.appendCommitted = 0;
        l.appendLayer = -1;
        l.appendOpen = 0;
        break;
    default:
        break;
    }
    return 1;
}

// ---- Reading ------------------------------------------------------------------------------------------------

namespace display_list_detail {

// The bytes of the item a control byte starts.
int ItemBytes(std::uint8_t control) {
    if ((control & kListControlMask) != kListControlMask) return kVectorBytes;
    switch (control) {
    case kListPolygonCentroid: return 9;
    case kListPolygonCount: return 2;
    case kListLayer: return 3;
    case kListColour: return 2;
    case kListMarkerBlock:
    case kListMarkerNestedEnd:
    case kListMarkerNested14:
    case kListMarkerNested15:
    case kListMarkerHeader:
    case kListMarkerAttribute:
    case kListMarkerDimension:
    case kListMarkerSubEntity: return 5;
    default: return 1;
    }
}

// The next item lies whole in the window already: the refill that would make room for the largest item can
// wait (the chunk of a plain entity, a few items and its end, is read in one refill).
bool NextItemInWindow(const ViewportDisplayList& l) {
    return l.readPos < l.dataEnd && l.readPos + ItemBytes(l.window[l.readPos]) <= l.dataEnd;
}

}  // namespace display_list_detail

void DisplayListPositionAt(std::uint32_t position, int layer, int colour) {
    ViewportDisplayList& l = List();
    l.readPos = l.dataEnd = l.refillLimit = 0;
    l.readFilePos = position;
    l.bytesLeft = l.listStream && position < l.listEnd ? l.listEnd - position : 0;
    l.shortRefill = 1;
    l.refillNext = 2 * kListShortRefill;
    l.currentLayer = static_cast<std::int16_t>(layer);
    l.currentColour = static_cast<std::int16_t>(colour);
    l.polygonMode = 0;
}

void DisplayListRewind() {
    DisplayListPositionAt(List().listStart.companionWord, 0, 0);
}

void DisplayListReplay(const EntityAccessRecord* record, ObjectId reference) {
    if (CurrentViewport == &OverallPaperView) {
        DisplayListPositionAt(record ? record->companionWord : 0, 0, 0);
        return;
    }
    std::uint32_t word = 0;
    EntityViewportWord(&word, reference);
    DisplayListPositionAt(word, 0, 0);
}

int DisplayListRead() {
    if (!CurrentViewport) return -1;
    ViewportDisplayList& l = List();
    DisplayListItemRecord& item = DisplayListItem;
    for (;;) {
        if (l.readPos >= l.refillLimit && !NextItemInWindow(l) && Refill(l) != 0) return -1;
        // Bytes of the item beyond the valid data (a damaged chunk) end it.
        const auto has = [&l](int bytes) { return l.readPos + bytes <= l.dataEnd; };
        if (!has(1)) return -1;
        const std::uint8_t* at = l.window + l.readPos;
        const std::uint8_t control = at[0];
        if ((control & kListControlMask) != kListControlMask) {
            if (!has(kVectorBytes)) return -1;
            std::uint8_t bytes[kVectorBytes];
            std::memcpy(bytes, at, kVectorBytes);
            std::swap(bytes[0], bytes[3]);
            item = {Get32(bytes), Get32(bytes + 4), Get32(bytes + 8), Get32(bytes + 12)};
            l.readPos += kVectorBytes;
        } else {
            std::int32_t marker = 0;
            int size = 1;
            switch (control) {
            case kListEnd: return -1;
            case kListPolygonCentroid:
                if (!has(9)) return -1;
                item = {0, kItemPolygonCentroid, Get32(at + 1), Get32(at + 5)};
                l.readPos += 9;
                break;
            case kListPolygonCount:
                if (!has(2)) return -1;
                item = {0, kItemPolygonCount, at[1], kItemPolygonCount};
                l.readPos += 2;
                break;
            case kListPolygonEnd:
                item = {0, kItemPolygonEnd, 0, kItemPolygonEnd};
                l.readPos += 1;
                break;
            case kListLayer:
                if (!has(3)) return -1;
                l.currentLayer = static_cast<std::int16_t>(at[1] | (at[2] << 8));
                l.shortRefill = 0;
                l.readPos += 3;
                continue;
            case kListColour:
                if (!has(2)) return -1;
                l.currentColour = at[1];
                l.shortRefill = 0;
                l.readPos += 2;
                continue;
            case kListMarkerBlock: marker = -3; size = 5; break;
            case kListMarkerNestedEnd: marker = -4; size = 5; break;
            case kListMarkerNested14: marker = -5; size = 5; break;
            case kListMarkerNested15: marker = -6; size = 5; break;
            case kListMarkerSeqEnd: marker = -7; break;
            case kListMarkerBlockEnd: marker = -11; break;
            case kListMarkerClose: marker = -10; break;
            case kListMarkerArray: marker = -12; break;
            case kListMarkerHeader: marker = -13; size = 5; break;
            case kListMarkerAttribute: marker = -14; size = 5; break;
            case kListMarkerDimension: marker = -15; size = 5; break;
            case kListMarkerSubEntity: marker = kItemSubEntity; size = 5; break;
            default:  // 0xD2..0xFF
                l.readPos += 1;
                continue;
            }
            if (marker != 0) {
                if (!has(size)) return -1;
                const std::int32_t payload = size == 5 ? Get32(at + 1) : 0;
                if (control == kListMarkerSubEntity) {
                    l.subEntityMarker = payload;
                    LastMarkerValue = payload;
                } else if (size == 5) {
                    l.markerReference = payload;
                }
                item = {0, marker, payload, marker};
                l.readPos += size;
                l.shortRefill = 0;
                return 0;
            }
        }
        // A vector or a polygon item.
        l.shortRefill = 0;
        if (LayerIsOff(l)) continue;
        return 0;
    }
}

// ---- Drawing items ------------------------------------------------------------------------------------------

void DisplayListItemColourSet() {
    const ViewportDisplayList& l = List();
    DrawColour = l.currentColour != 0 ? l.currentColour
                                      : static_cast<std::int16_t>(std::abs(LayerColourOf(l.currentLayer)));
}

void DisplayListApplyAttrs() {
    ++DisplayListItemsDrawn;
    Viewport* const v = CurrentViewport;
    ViewportDisplayList& l = v->displayList;
    DisplayListItemColourSet();
    if (LayerIsOff(l) && ChainHold == 0) return;
    if (EraseFlag) DrawColour = 0;
    const DisplayListItemRecord& item = DisplayListItem;
    if (item.w1 < 0) {
        if (item.w1 == kItemPolygonEnd) {
            PixelPoint points[kListPolygonVertices];
            for (int i = 0; i < l.polygonCount; ++i) points[i] = {l.polygonVertices[i][0], l.polygonVertices[i][1]};
            ScreenPolygonFill(ScreenPolygon{l.polygonCount, l.polygonFillMode, points}, v->virtualScreenOn,
                              RedrawFlag);
            l.polygonMode = 0;
        } else if (item.w1 == kItemPolygonCentroid || item.w1 == kItemPolygonCount) {
            l.polygonCount = 0;
            l.polygonFillMode = static_cast<std::int16_t>(-item.w1);
            l.polygonMode = l.polygonFillMode;
        }
        return;
    }
    if (l.polygonMode == 2) {
        // A twelfth vertex has no room and is dropped.
        if (l.polygonCount < kListPolygonVertices) {
            l.polygonVertices[l.polygonCount][0] = item.w0;
            l.polygonVertices[l.polygonCount][1] = item.w1;
            ++l.polygonCount;
        }
        return;
    }
    if (ChainHold)
        ScreenVectorHooked(item.w0, item.w1, item.w2, item.w3);
    else if (RedrawFlag == 0)
        ScreenListVector(item.w0, item.w1, item.w2, item.w3);
    else if (v->virtualScreenOn)
        ScreenVectorDrawMode(item.w0, item.w1, item.w2, item.w3, 0);
    else
        ScreenVectorDrawPlane(item.w0, item.w1, item.w2, item.w3, 0);
}

void DisplayListApplyAttrsMode2() {
    const std::int16_t saved = RedrawFlag;
    RedrawFlag = 2;
    DisplayListApplyAttrs();
    RedrawFlag = saved;
}

void DisplayListWriterReset() {
    ViewportDisplayList& l = List();
    // The writer-reset step: the reader's window state is dropped (the window is the writer's again).
    l.readPos = l.dataEnd = l.refillLimit = 0;
    l.bytesLeft = 0;
    l.polygonMode = 0;
    EraseFlag = 0;
    l.recordedLayer = l.recordedColour = l.currentColour = -1;
}

// ---- The list file ------------------------------------------------------------------------------------------

void DisplayListFileCreate() {
    if (!CurrentViewport || CurrentViewport->displayList.listStream) return;
    ViewportDisplayList& l = List();
    // A private temporary stream: no name, nothing another process can open.
    l.listStream = StreamOpen(nullptr, "t");
    if (!l.listStream) return;
    ChunksForget(CurrentViewport);
    // Position 0 holds an empty chunk, so that a cleared entity word replays nothing.
    const std::uint8_t end = kListEnd;
    if (const int rc = DisplayListWriteAt(0, 0, &end, 1); rc != 0) {
        DisplayListError(rc);
        return;
    }
    l.listEnd = 1;
}

void DisplayListFileClose() {
    if (!CurrentViewport) return;
    ViewportDisplayList& l = List();
    ChunksForget(CurrentViewport);
    static_cast<void>(StreamDiscardAndNull(&l.listStream));
    l.listEnd = 0;
    l.readPos = l.dataEnd = l.refillLimit = 0;
    l.bytesLeft = 0;
    l.writePos = 0;
}

// ---- Retired chunks ---------------------------------------------------------------------------------------

void DisplayListChunkRetire(Viewport* viewport, std::uint32_t chunkStart, ObjectId id) {
    ChunkRecord* const chunk = chunkStart != 0 ? ChunkAt(viewport, chunkStart) : nullptr;
    if (chunk && chunk->id == id) chunk->retired = true;
}

int DisplayListChunkRetired(const Viewport* viewport, std::uint32_t chunkStart) {
    const ChunkRecord* const chunk = ChunkAt(viewport, chunkStart);
    return chunk && chunk->retired ? 1 : 0;
}

void DisplayListError(int code) {
    ConsolePrint("%s", MsgTextOr(kRegenMessageGroup, code, "A display list could not be read or written.\n"));
    DisplayListFileClose();
    List().regenRequired = 1;
}

// ---- Module utilities -------------------------------------------------------------------------------------

// ---- The entity-index query ------------------------------------------------------------------------------

namespace {
EntityIndexQueryHooks g_queryHooks;
}  // namespace

EntityIndexQueryHooks EntityIndexQueryHooksSet(const EntityIndexQueryHooks& hooks) {
    const EntityIndexQueryHooks old = g_queryHooks;
    g_queryHooks = hooks;
    return old;
}

int EntityIndexQueryFirst(EntityIndexQuery* query, int viewTest, Viewport* viewports, Viewport** chain,
                          ObjectId* reference, std::uint8_t* flags) {
    *query = EntityIndexQuery{viewports, static_cast<std::int16_t>(viewTest), nullptr, 0};
    return g_queryHooks.first ? g_queryHooks.first(query, chain, reference, flags) : 0;
}

int EntityIndexQueryNext(EntityIndexQuery* query, Viewport** chain, ObjectId* reference,
                         std::uint8_t* flags) {
    return g_queryHooks.next ? g_queryHooks.next(query, chain, reference, flags) : 0;
}

void ReleaseNodeList(EntityIndexQuery* query) {
    if (g_queryHooks.release) g_queryHooks.release(query);
    query->nodeList = nullptr;
}

// ---- Regeneration
// ----------------------------------------------------------------------------------------------

std::int16_t RegenDeferral = 0;
Viewport* RegenInProgress = nullptr;
std::int16_t RegenFinished = 0;
std::uint32_t DisplayListItemsDrawn = 0;
std::int16_t RegenCounters[kRegenCounterSlots] = {};
std::uint8_t RegenCounterIndex = 0;

namespace display_list_detail {

bool InList(const Viewport* list, const Viewport* viewport) {
    for (const Viewport* v = list; v; v = v->chainNext)
        if (v == viewport) return true;
    return false;
}

// The break countdown of the drawing phase, counted in items drawn.
struct BreakCountdown {
    int left = kRegenBreakEvery;
    std::uint32_t seen = DisplayListItemsDrawn;
    bool broken = false;
    // Counts the items drawn since the last call; at zero the countdown starts again and the user is asked.
    bool Tick() {
        left -= static_cast<int>(DisplayListItemsDrawn - seen);
        seen = DisplayListItemsDrawn;
        if (left > 0) return false;
        left = kRegenBreakEvery;
        if (CheckUserBreak()) broken = true;
        return broken;
    }
};

void PrintBreak() {
    ConsolePrint("%s", MsgTextOr(kBreakMessageGroup, kBreakMessageItem, "*Interrupted*\n"));
}

// Redraws the viewports of a list from their lists, each made current.
void RedrawList(Viewport* list) {
    for (Viewport* v = list; v && !RegenFinished; v = v->chainNext) {
        CurrentViewport = v;
        RedrawCurrentViewport();
    }
}

// The refresh list redrawn (after the in-progress and rebuild lists when redrawAll); a refreshed viewport
// whose refresh request answers non-zero moves to the front of the rebuild list with its list started.
void RegenRefreshStep(Viewport** listA, Viewport** listB, Viewport** listC, bool redrawAll) {
    if (redrawAll) {
        RedrawList(*listA);
        RedrawList(*listB);
    }
    RedrawList(*listC);
    Viewport** link = listC;
    while (*link && !RegenFinished) {
        Viewport* const v = *link;
        CurrentViewport = v;
        if (ViewportRefreshRequest(0) == 0) {
            link = &v->chainNext;
            continue;
        }
        *link = v->chainNext;
        v->chainNext = *listB;
        *listB = v;
        DisplayListStart();
    }
}

// Draws the entity the reader was set on with its sub-entities (a complex entity's vertices or attributes
// and its end, which the reader walks into).
void RegenDrawEntity(ObjectId reference, std::uint8_t flags) {
    if (EntityLoadById(reference) != 0) return;
    // A query may leave the flags to the entity loaded.
    flags = static_cast<std::uint8_t>(flags | EntityState().AccessRecord.flags);
    LoadedEntityKeep();
    DrawCurrentEntity();
    g_loaded.id = kNullObjectId;
    // The entity ends (a block reference's chunk holds its contents).
    DisplayListEntityBracket(0);
    if ((flags & kAccessKindMask) != kAccessKindSubEntities) return;
    while (EntityReadNext() == 0 && EntityReaderOwnerId(&GlobalEntityReader()) == reference) {
        LoadedEntityKeep();
        DrawCurrentEntity();
        g_loaded.id = kNullObjectId;
        DisplayListEntityBracket(0);
    }
}

// The entity pass: the rebuild list's lists (just started) get their list-start chunk, then every entity
// the index query yields is drawn into the viewports that show it, through the display-list writers.
// → 1 when every entity was drawn, 0 after a user break.
int RegenEntityPass(Viewport* listB, BreakCountdown* countdown) {
    const OutputVectorFn savedVector = OutputVector;
    const OutputAttrFn savedAttr = OutputAttr;
    const OutputEndFn savedEnd = OutputEnd;
    OutputCallbacksWriterInstall();
    ActiveChainHead = CurrentViewport = listB;
    SecondaryChainHead = nullptr;
    // The list-start chunk: kind 10 fills every list-start record.
    DisplayOpenedId = kNullObjectId;
    DisplayEntityOpen = 0;
    DisplayListWriteAttr(10, 0, 0, kNullObjectId);
    DisplayListEntityBracket(10);
    EntityIndexQuery query{};
    Viewport* chain = nullptr;
    ObjectId reference = kNullObjectId;
    std::uint8_t flags = 0;
    const int viewTest = (listB->viewMode & 0x4) ? 1 : 0;
    int more = EntityIndexQueryFirst(&query, viewTest, listB, &chain, &reference, &flags);
    RegenLayerPassBegin();
    while (more && !countdown->broken) {
        if (countdown->left > kRegenBreakPerEntity) countdown->left = kRegenBreakPerEntity;
        if (chain) {
            ActiveChainHead = CurrentViewport = chain;
            RegenDrawEntity(reference, flags);
        }
        if (countdown->Tick()) break;
        more = EntityIndexQueryNext(&query, &chain, &reference, &flags);
    }
    RegenLayerPassEnd();
    ReleaseNodeList(&query);
    OutputVector = savedVector;
    OutputAttr = savedAttr;
    OutputEnd = savedEnd;
    ActiveChainHead = listB;
    return countdown->broken ? 0 : 1;
}

// Step 10: the rebuild list marked changed, its list-start chunks drawn, then the entity pass. → 1 when it
// completed, 0 after a user break.
int RegenDrawingPhase(Viewport* listB) {
    if (!listB) return 1;
    BreakCountdown countdown;
    for (Viewport* v = listB; v; v = v->chainNext) v->viewChanged = 1;
    for (Viewport* v = listB; v && !countdown.broken; v = v->chainNext) {
        CurrentViewport = v;
        DisplayListRewind();
        while (DisplayListRead() == 0) {
            DisplayListApplyAttrs();
            if (countdown.Tick()) break;
        }
    }
    if (countdown.broken || !RegenEntityPass(listB, &countdown)) {
        PrintBreak();
        return 0;
    }
    for (Viewport* v = listB; v; v = v->chainNext) v->viewChanged = 0;
    return 1;
}

// The list-finish step: what the window still holds goes to the list file.
void ListFinish(Viewport* list) {
    for (Viewport* v = list; v; v = v->chainNext) {
        CurrentViewport = v;
        DisplayListFlush();
    }
}

}  // namespace display_list_detail

int RegenViewports(Viewport* listA, Viewport* listB, Viewport* listC) {
    // A session without a display (a plot or export run with the display off) has no list to draw into.
    if (ScreenSettingsGet().displayOff || DisplayOffFlag) return 1;
    if (RegenDeferral & kRegenDeferred) {
        RegenDeferral |= kRegenDeferredAsked;
        return 0;
    }
    if (!listA && !listB && !listC) return 1;
    RegenBracket(4);
    int result = 0;
    RegenInProgress = listA;
    RegenFinished = 0;
    PendingUiRefresh();
    if (RegenFinished) {
        // A regeneration started by the refresh finished meanwhile.
        RegenInProgress = nullptr;
        RegenBracket(-4);
        return result;
    }
    Viewport* const savedCurrent = CurrentViewport;
    DisplayListHeadsPush();
    const ReaderPosition savedReader = EntityReaderPosition();
    // The entities the pass reads are closed after it; the caller's current entity comes back.
    std::optional<EditStateScope> editState(std::in_place);
    // The caller's chain survives the drawing-state push.
    ViewportChainPush();
    DrawStatePush();
    ViewportChainPop();
    if (!listA && ViewportListHead) {
        CurrentViewport = ViewportListHead;
        ViewportDrawBorder(2);
    }
    bool allInA = true;
    bool allListed = true;
    for (const Viewport* v = ViewportListHead; v; v = v->next) {
        const bool inA = InList(listA, v);
        allInA = allInA && inA;
        allListed = allListed && (inA || InList(listB, v) || InList(listC, v));
    }
    for (Viewport* list : {listA, listB}) {
        for (Viewport* v = list; v; v = v->chainNext) {
            CurrentViewport = v;
            ViewportRefreshRequest(1);
        }
    }
    for (Viewport* v = listB; v; v = v->chainNext) {
        CurrentViewport = v;
        DisplayListStart();
    }
    // In the tiled layout with viewports outside the lists, every listed viewport is redrawn first.
    RegenRefreshStep(&listA, &listB, &listC, !allListed && TiledLayout != 0);
    if (!RegenFinished) {
        bool broken = false;
        if (!allInA && CheckUserBreak()) {
            PrintBreak();
            broken = true;
        }
        if (!broken) {
            // A regeneration that draws the drawing again recomputes extents an erase left stale.
            if (listB) {
                for (int space = 0; space < 2; ++space)
                    if (DrawingExtentsStale(space)) DrawingExtentsRecompute(space);
            }
            RegenBracket(3);
            result = RegenDrawingPhase(listB);
        }
        if (!listA) ViewportsDrawBorders();
        RegenBracket(-3);
        ListFinish(listC);
        ListFinish(listB);
        if (!listA && ViewportListHead) {
            CurrentViewport = ViewportListHead;
            ViewportDrawBorder(2);
        }
    }
    DrawStatePop();
    editState.reset();
    EntityReaderSeek(savedReader);
    DisplayListHeadsPop();
    CurrentViewport = savedCurrent;
    RegenBracket(-4);
    RegenInProgress = nullptr;
    RegenFinished = 1;
    return result;
}

namespace display_list_detail {

// Chains every viewport outside the in-progress list in list order → the chain's head.
Viewport* ChainOutsideInProgress() {
    Viewport* head = nullptr;
    Viewport** link = &head;
    for (Viewport* v = ViewportListHead; v; v = v->next) {
        if (InList(RegenInProgress, v)) continue;
        *link = v;
        link = &v->chainNext;
    }
    *link = nullptr;
    return head;
}

void RegenAll(bool refresh) {
    if (ScreenSettingsGet().displayOff || DisplayOffFlag) return;
    DisplayListHeadsPush();
    Viewport* const list = ChainOutsideInProgress();
    if (refresh)
        RegenViewports(RegenInProgress, nullptr, list);
    else
        RegenViewports(RegenInProgress, list, nullptr);
    DisplayListHeadsPop();
}

// → the driver's answer, or -1 when the current viewport is in progress (nothing done).
int RegenCurrent(bool refresh) {
    Viewport* const v = CurrentViewport;
    if (!v || InList(RegenInProgress, v)) return -1;
    DisplayListHeadsPush();
    v->chainNext = nullptr;
    const int result =
        refresh ? RegenViewports(RegenInProgress, nullptr, v) : RegenViewports(RegenInProgress, v, nullptr);
    DisplayListHeadsPop();
    return result;
}

}  // namespace display_list_detail

void RegenAllViewports() {
    RegenAll(false);
}

void RegenAllViewportsAlt() {
    RegenAll(true);
}

void RegenCurrentViewportRebuild() {
    RegenCurrent(false);
}

void RegenCurrentViewport() {
    // The redraw-count test: the refresh completed.
    if (RegenCurrent(true) != 1 || RegenCounterIndex >= kRegenCounterSlots) return;
    std::int16_t& counter = RegenCounters[RegenCounterIndex];
    counter = RegenCounterStep(counter);
}

std::int16_t RegenCounterStep(std::int16_t value) {
    if (value == 0) return 90;
    if (value <= 2) return value;
    if (value <= 53) return static_cast<std::int16_t>(value - 1);
    return 53;
}

void* RegenAlloc(std::size_t size) {
    void* block = MemAlloc(size);
    if (!block && size != 0)
        RegenFatal(MsgTextOr(kRegenMessageGroup, kRegenNoMemoryItem, "Out of memory for the display."));
    return block;
}

void RegenFatal(const char* text) {
    FatalErrorExit("%s: %s", MsgTextOr(kRegenMessageGroup, kRegenReportItem, "Display"), text);
}

namespace {
AlertBoxHook g_alertBox = nullptr;
}  // namespace

AlertBoxHook AlertBoxHookSet(AlertBoxHook hook) {
    const AlertBoxHook previous = g_alertBox;
    g_alertBox = hook;
    return previous;
}

void AlertBox(const char* text) {
    if (g_alertBox) {
        (void)g_alertBox(text ? text : "");
        return;
    }
    ConsolePrint("%s\n", text);
}

void RegenNotice(int value) {
    if (RegenNoticesOff) return;
    char buffer[100];
    FormatToBufferN(buffer, sizeof buffer, MsgTextOr(kRegenMessageGroup, kRegenNoticeItem, "Regenerating: %d"),
                   value);
    PromptLineShow(buffer);
}

}  // namespace drafter
