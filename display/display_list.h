// Per-viewport display lists.
//
// Every viewport keeps a display list: a byte stream in a private temporary stream of its own, passed through
// the 1024-byte window of its ViewportDisplayList. For each entity drawn in the viewport the list holds one
// chunk: layer and colour changes (only when they change), structure and sub-entity markers, polygon items
// and 16-byte vector records in virtual pixels. Regeneration writes the lists through the output callback
// triple; redraw, highlight, erase and picking read them back without touching the database:
//
//     DisplayListReplay(&record, id);        // the reader at the entity's chunk (current viewport)
//     while (DisplayListRead() == 0)         // the next item into DisplayListItem
//         DisplayListApplyAttrs();           // drawn with the item's layer and colour
//
// Byte format (every control byte has its two top bits set; payloads little-endian; kept in memory only, but
// every reader of this program relies on it):
//   0xC0 end of chunk, 0xC1 x y polygon start with a centroid, 0xC2 n polygon start with a count, 0xC3 polygon
//   end, 0xC4 layer (2 bytes), 0xC5 colour (1 byte), 0xC6..0xC9 and 0xCE..0xD0 a marker with a 4-byte
//   entity reference (the ObjectId), 0xCA 0xCB 0xCC 0xCD markers without payload, 0xD1 a 4-byte sub-entity
//   marker, 0xD2..0xFF skipped. Any other first byte starts a vector record: x1, y1, x2, y2 as 32-bit
//   little-endian with the first and fourth byte of x1 exchanged, so that it never starts with a control
//   byte (x1 must be non-negative: a negative x1 is an internal error).
//
// Each chunk ends with 0xC0. The first byte of every list is a 0xC0 of its own, so that position 0 (a
// cleared entity word) replays nothing. Every chunk starts from layer 0 and colour 0: the writer resets the
// recorded layer and colour at each chunk start, so a chunk read alone decodes with the same attributes.
//
// A failed list transfer (codes 5 to 9) is reported with its message, the viewport's list is discarded and
// the viewport is marked for regeneration (regenRequired); the program goes on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/entity/entity_access.h"
#include "foundation/object_id.h"

namespace drafter {

struct Viewport;

// ---- Constants -----------------------------------------------------------------------------------------

// Control bytes of the list format.
constexpr std::uint8_t kListEnd = 0xC0;
constexpr std::uint8_t kListPolygonCentroid = 0xC1;
constexpr std::uint8_t kListPolygonCount = 0xC2;
constexpr std::uint8_t kListPolygonEnd = 0xC3;
constexpr std::uint8_t kListLayer = 0xC4;
constexpr std::uint8_t kListColour = 0xC5;
constexpr std::uint8_t kListMarkerBlock = 0xC6;       // -3
constexpr std::uint8_t kListMarkerNestedEnd = 0xC7;   // -4
constexpr std::uint8_t kListMarkerNested14 = 0xC8;    // -5
constexpr std::uint8_t kListMarkerNested15 = 0xC9;    // -6
constexpr std::uint8_t kListMarkerSeqEnd = 0xCA;      // -7
constexpr std::uint8_t kListMarkerBlockEnd = 0xCB;    // -11
constexpr std::uint8_t kListMarkerClose = 0xCC;       // -10
constexpr std::uint8_t kListMarkerArray = 0xCD;       // -12
constexpr std::uint8_t kListMarkerHeader = 0xCE;      // -13
constexpr std::uint8_t kListMarkerAttribute = 0xCF;   // -14
constexpr std::uint8_t kListMarkerDimension = 0xD0;   // -15
constexpr std::uint8_t kListMarkerSubEntity = 0xD1;   // -17
constexpr std::uint8_t kListControlMask = 0xC0;

// Item names in w1 (and w3) of DisplayListItem.
constexpr std::int32_t kItemPolygonCentroid = -1;
constexpr std::int32_t kItemPolygonCount = -2;
constexpr std::int32_t kItemPolygonEnd = -9;
constexpr std::int32_t kItemSubEntity = -17;

// The room test: a writer flushes first when fewer than this many bytes of the window are free.
constexpr int kListItemReserve = 17;
// The first refill after positioning reads at most this many bytes.
constexpr int kListShortRefill = 36;
// Vertices a polygon in fill mode 2 collects; later ones are dropped.
constexpr int kListPolygonVertices = 11;

// Output callback kinds of the vector callback.
constexpr int kVectorLine = 1;
constexpr int kVectorPolygonStart = 2;
constexpr int kVectorPolygonEdge = 3;
constexpr int kVectorPolygonEnd = 4;
// Attribute kinds besides the drawing kinds 1-28.
constexpr int kAttrColour = 30;
constexpr int kAttrLayer = 31;
constexpr int kAttrSubEntity = 32;

// Display-list error codes (the seek and transfer codes are viewport.h's 6 to 9).
constexpr int kDisplayListRefillFailed = 5;
// Messages of the module.
constexpr int kRegenMessageGroup = 485;
constexpr int kRegenNoticeItem = 1;
constexpr int kRegenReportItem = 2;
constexpr int kRegenNoMemoryItem = 3;
constexpr int kBreakMessageGroup = 290;
constexpr int kBreakMessageItem = 1;

// ---- Program-wide state ----------------------------------------------------------------------------------

// The item last read or being written: a vector's x1, y1, x2, y2; for every other item w1 is negative and
// names it.
struct DisplayListItemRecord {
    std::int32_t w0, w1, w2, w3;
};
extern DisplayListItemRecord DisplayListItem;

// Display flags set by the entity redraw (1 redraw, 2 for one DisplayListApplyAttrsMode2 call) and by erase.
extern std::int16_t RedrawFlag;
extern std::int16_t EraseFlag;
// The payload of the last sub-entity marker read.
extern std::int32_t LastMarkerValue;

// The display module's access record: the entity being drawn, filled at every entity start; the entity id
// it was opened from; the pending header reference (kinds 2 and 18); set when a kind 31 layer differs from
// the entity-start layer.
extern EntityAccessRecord DisplayAccessRecord;
extern ObjectId DisplayOpenedId;
extern ObjectId DisplayPendingHeader;
extern std::int16_t DisplayLayerChanged;
// 1 while DisplayAccessRecord holds an entity opened by an entity start (the end callback closes it: its
// access record is stored back).
extern std::int16_t DisplayEntityOpen;

// Start-up: installs the display-list positions the entity words are set from (editing/viewport_words.h).
void DisplayListInstall();

// ---- Output callbacks ---------------------------------------------------------------------------------

// The vector callback during regeneration, for the current viewport.
void DisplayListWriteVector(int kind, int x1, int y1, int x2, int y2);
// The attribute callback during regeneration, for every viewport of the active chain.
void DisplayListWriteAttr(int kind, int layer, int colour, ObjectId reference);
// The append pair installed between regenerations.
void DisplayListAppendAttr(int kind, int layer, int colour, ObjectId reference);
int DisplayListAppendEnd(int kind);
// The writer's end callback (the display-list steps: chunk end, markers, list start); → 0.
int DisplayListEntityBracket(int kind);

// ---- Writing helpers --------------------------------------------------------------------------------------

// The room test of the current viewport: flushes when fewer than 17 bytes of the window are free.
void DisplayListRoomTest();
// Writes the window's bytes at the list end and empties it (current viewport).
void DisplayListFlush();
// Ends the current viewport's chunk: 0xC0, then the flush.
void DisplayListChunkEnd();
// The list-start step: an empty list (only its leading 0xC0) for the current viewport.
void DisplayListStart();
// 1 when the viewport receives the entity being drawn (the space test; always in the tiled layout).
int DisplayListSpaceTest(const Viewport* viewport);

// ---- Reading and drawing ------------------------------------------------------------------------------

// The positioning step: the current viewport's reader at a chunk, with its layer and colour.
void DisplayListPositionAt(std::uint32_t position, int layer, int colour);
void DisplayListRewind();
void DisplayListReplay(const EntityAccessRecord* record, ObjectId reference);
// The next item into DisplayListItem → 0, or -1 at the end of the chunk.
int DisplayListRead();
void DisplayListApplyAttrs();
void DisplayListApplyAttrsMode2();
void DisplayListItemColourSet();
void DisplayListWriterReset();

// ---- The list file ----------------------------------------------------------------------------------------

// Makes the current viewport's list (a private temporary stream) when it has none.
void DisplayListFileCreate();
// Closes and discards the current viewport's list.
void DisplayListFileClose();

// ---- Retired chunks ---------------------------------------------------------------------------------------

// The chunks of a list since it was started, with the entity each was drawn for. An entity whose word is
// cleared (erased from the display, or its display index dropped) retires the chunk its word named, and a
// full redraw passes over retired chunks, so that an erased or changed entity does not come back on the
// screen before the next regeneration. A word left over from an earlier list names no chunk of this one
// (or a chunk of another entity) and retires nothing.
void DisplayListChunkRetire(Viewport* viewport, std::uint32_t chunkStart, ObjectId id);
// 1 when the chunk starting at chunkStart in the viewport's list is retired.
int DisplayListChunkRetired(const Viewport* viewport, std::uint32_t chunkStart);
// The error step: reports (485, code), discards the current viewport's list and marks it for regeneration.
void DisplayListError(int code);

// ---- The entity-index query -------------------------------------------------------------------------------

// A query over the entities the given viewports can show, in drawing order. Each result is an entity
// reference, its access flags byte (low two bits: 1 has sub-entities, 2 is a sub-entity) and the chain of
// viewports that show it, linked through regenNext. The command layer installs the query; without it a
// query finds nothing.
struct EntityIndexQuery {
    Viewport* viewports;  // the viewports asked about, linked through chainNext
    std::int16_t viewTest;
    void* nodeList;  // the query's result store, freed by ReleaseNodeList
    std::size_t nextNode;
};
struct EntityIndexQueryHooks {
    int (*first)(EntityIndexQuery* query, Viewport** chain, ObjectId* reference,
                 std::uint8_t* flags) = nullptr;
    int (*next)(EntityIndexQuery* query, Viewport** chain, ObjectId* reference,
                std::uint8_t* flags) = nullptr;
    void (*release)(EntityIndexQuery* query) = nullptr;
};
// Installs the query (null members: nothing found) → the previous hooks.
EntityIndexQueryHooks EntityIndexQueryHooksSet(const EntityIndexQueryHooks& hooks);
// The first result → 1, or 0 when there is none; the query record is set up here.
int EntityIndexQueryFirst(EntityIndexQuery* query, int viewTest, Viewport* viewports, Viewport** chain,
                          ObjectId* reference, std::uint8_t* flags);
// The next result → 1, or 0 when there are no more.
int EntityIndexQueryNext(EntityIndexQuery* query, Viewport** chain, ObjectId* reference, std::uint8_t* flags);
// Frees the query's result store.
void ReleaseNodeList(EntityIndexQuery* query);

// ---- Regeneration ------------------------------------------------------------------------------------------

// The session's regeneration words: bit 0 of RegenDeferral defers regeneration (RegenViewports then sets bit
// 1 and answers 0); RegenInProgress is the in-progress list of the running regeneration (null outside one);
// RegenFinished is set when a regeneration ends, so that an outer one notices a nested one.
constexpr std::int16_t kRegenDeferred = 0x1;
constexpr std::int16_t kRegenDeferredAsked = 0x2;
extern std::int16_t RegenDeferral;
extern Viewport* RegenInProgress;
extern std::int16_t RegenFinished;
// The user-break countdown of the drawing phase: a break test once per this many items drawn, and no later
// than kRegenBreakPerEntity items into each entity of the entity pass.
constexpr int kRegenBreakEvery = 100;
constexpr int kRegenBreakPerEntity = 15;
// Items drawn by DisplayListApplyAttrs since start-up (the countdown's clock; wraps).
extern std::uint32_t DisplayListItemsDrawn;

// The regeneration driver over three chains of viewports linked through chainNext (null for empty): the
// in-progress list, the rebuild list and the refresh list. The rebuild list's lists are started again and
// every entity is drawn into them; the refresh list's viewports are redrawn from their lists (a viewport
// whose refresh request answers non-zero moves to the rebuild list). The reader position, both chain heads
// and the current viewport are the caller's again afterwards. 1 when the drawing phase completed (or there
// was nothing to do, or display is off); 0 when deferred or interrupted (message (290, 1)).
int RegenViewports(Viewport* listA, Viewport* listB, Viewport* listC);
// Wrappers; each saves and restores the two chain heads around the call. RegenAllViewports: every viewport
// not in the in-progress list rebuilt (Alt: refreshed); RegenCurrentViewportRebuild: the current viewport
// rebuilt (RegenCurrentViewport: refreshed, then the redraw counter stepped) unless it is in progress.
void RegenAllViewports();
void RegenAllViewportsAlt();
void RegenCurrentViewportRebuild();
void RegenCurrentViewport();
// The redraw counters RegenCurrentViewport steps after a completed refresh: the one RegenCounterIndex
// selects. The step: 0 becomes 90, 1 and 2 stay, 3..53 count down by one, above 53 becomes 53.
constexpr int kRegenCounterSlots = 4;
extern std::int16_t RegenCounters[kRegenCounterSlots];
extern std::uint8_t RegenCounterIndex;
std::int16_t RegenCounterStep(std::int16_t value);

// ---- Module utilities -----------------------------------------------------------------------------------

// Pool memory; a failure with a non-zero size ends the program (485, 3).
void* RegenAlloc(std::size_t size);
[[noreturn]] void RegenFatal(const char* text);
void AlertBox(const char* text);
// The program's alert that AlertBox reaches (the command layer's ShowAlert, installed at start-up); without
// it the text goes to the console. Answers the previous hook.
using AlertBoxHook = int (*)(const char* text);
AlertBoxHook AlertBoxHookSet(AlertBoxHook hook);
// Unless notices are off (the default), shows the module's notice with the value on the prompt line.
extern std::int16_t RegenNoticesOff;
void RegenNotice(int value);

}  // namespace drafter
