// Temporary entity chains: the line and arc pieces a command traces through several entities (boundaries,
// fills), one chain record a piece, each remembering the entity it came from.
//
// A command keeps its chains in a list (EntityChainPushNew), fills each with records (EntityChainAppend),
// may show them highlighted while it runs (EntityChainHighlightAll), closes and cleans one before use
// (EntityChainPrepare) and frees them when done (EntityChainFreeAll), which writes back the entities the
// chains own or drew and redraws the entities under highlighted pieces:
//
//     EntityChain* list = nullptr;
//     EntityChain* chain = EntityChainPushNew(&list);
//     ChainRecord* r = ChainRecordNew();            // filled by the tracing command
//     EntityChainAppend(chain, r);
//     EntityChainHighlightAll(1, &list);            // pieces drawn highlighted; redraws keep them so
//     EntityChainPrepare(chain);                    // closed, zero-length pieces dropped, sweeps computed
//     EntityChainSelectTexts(chain);                // texts the outline meets into EntityChainTextSet()
//     EntityChainFreeAll(&list);
//
// Pieces lie in the module's plane (EntityChainPlaneSet; the current user plane until a command sets one):
// their points are coordinates of that plane. What the module needs of the display, of interactive input
// and of the commands comes through EntityChainHooks, which the command layer installs at start-up
// (commands/display/entity_chain_services.h); without it display output counts as off, nothing is drawn and the
// text selection finds nothing.
//
// Records and holders come from the pool allocator; records are freed here once a chain lets them go, so
// a command allocates them with ChainRecordNew. Everything runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"
#include "geometry/transform34.h"

namespace drafter {

struct SelectionSet;

// ---- Records
// ------------------------------------------------------------------------------------------------

// Piece kinds.
constexpr std::int32_t kChainPieceLine = 0;
constexpr std::int32_t kChainPieceArc = 1;
constexpr std::int32_t kChainPieceArcUnswept = 2;  // an arc whose sweep is still to be computed

// One traced piece. The fields after sweep belong to the filling command (ChainRecordDerive keeps them).
struct ChainRecord {
    std::int32_t kind;
    ChainRecord* next;
    ObjectId source;  // the entity the piece was traced from
    Point3 start;
    Point3 end;
    const Point3* arcSource;  // arcs: the centre a polygon of the chain uses (null: centre below)
    ObjectId temporary;       // an entity drawn for this piece's highlight, or null
    Point3 centre;
    double radius;
    double sweep;       // signed; negative = clockwise
    void* commandData;  // the filling command's derived data; not touched here
};

// A cleared record from the pool → null when memory is short. ChainRecordFree gives it back.
ChainRecord* ChainRecordNew();
void ChainRecordFree(ChainRecord* record);

// The holder. Seven words as the command layer knows them; the two command words are never touched here.
struct EntityChain {
    EntityChain* next;
    ChainRecord* first;
    std::uint32_t flags;
    std::uintptr_t commandWords[2];
    ObjectId entity;  // owned by the chain: written back when it is released
    std::int32_t state;
};
// Flag bits the module reads; the other bits are the owning command's.
constexpr std::uint32_t kChainHighlighted = 0x1;
constexpr std::uint32_t kChainNoRehighlight = 0x4;
// States.
constexpr std::int32_t kChainCreated = 1;
constexpr std::int32_t kChainPrepared = 2;

// ---- Holders and lists
// --------------------------------------------------------------------------------------

// A new holder (state 1) → null when memory is short.
EntityChain* EntityChainCreate();
// Clears next, first record, flags, entity and state → chain.
EntityChain* EntityChainClear(EntityChain* chain);
// record becomes the only record (its next cleared) → chain.
EntityChain* EntityChainSetFirst(EntityChain* chain, ChainRecord* record);
// Clears the record's temporary entity and links it last.
void EntityChainAppend(EntityChain* chain, ChainRecord* record);
// The last record, or null; remembers the one before it.
ChainRecord* EntityChainLast(EntityChain* chain);
// The last record released (display resources) and cut off, not freed; *previous the new last or null.
ChainRecord* EntityChainRemoveLast(EntityChain* chain, ChainRecord** previous);
// The first n records released and freed. n above the count is a fatal report.
void EntityChainDropFirst(EntityChain* chain, int n);
int EntityChainCount(const EntityChain* chain);
// to takes from's records and state; from keeps no records.
void EntityChainMoveRecords(EntityChain* from, EntityChain* to);
void EntityChainPush(EntityChain** list, EntityChain* chain);
// A new chain at the head of list → it (null when memory is short; the list is unchanged then).
EntityChain* EntityChainPushNew(EntityChain** list);

// ---- Release
// ------------------------------------------------------------------------------------------------

// The owned entity written back, the highlight removed, temporary entities written back (their sources
// queued for redraw, while display output is on) and every record freed → 1 when the display changed.
int EntityChainRelease(EntityChain* chain);
// EntityChainRelease, the holder freed, *holder cleared → the release result.
int EntityChainFree(EntityChain** holder);
// Frees every chain in order, draining the redraw queue after each once any release changed the display.
void EntityChainFreeAll(EntityChain** list);
// Frees the chains whose flags share a bit with mask (the others keep their order); drains the redraw queue
// once at the end when a release changed the display.
void EntityChainDropFlagged(EntityChain** list, std::uint32_t mask);
// 1 when a record of a chain of the list has that temporary entity; the search stops (0) at the first chain
// without records.
int EntityChainListHasTemporary(const EntityChain* list, ObjectId entity);

// ---- Highlight and the redraw queue
// -------------------------------------------------------------------------

// Draws every record highlighted (on 1) or normal (0) and sets or clears kChainHighlighted → the last
// piece-drawing result; 0 for a null chain or while display output is off.
int EntityChainHighlight(int on, EntityChain* chain);
// EntityChainHighlight on every chain of the list; with on the list is remembered as the highlighted list,
// with 0 the redraw queue is drained and the list forgotten.
void EntityChainHighlightAll(int on, EntityChain** list);
void EntityChainSetHighlightList(EntityChain** list);
// Queues the entity for redraw (once) → its node; null for a null entity.
struct RedrawQueueNode {
    RedrawQueueNode* next;
    ObjectId entity;
};
RedrawQueueNode* RedrawQueueAdd(ObjectId entity);
// on 0: redraws every queued entity, then draws again highlighted the pieces of highlighted chains (of the
// remembered list, not marked kChainNoRehighlight) traced from it. on non-zero: nothing.
void EntityChainFlushRedraw(int on);
// The number of entities queued for redraw.
int RedrawQueueCount();

// ---- Preparation and text selection
// -------------------------------------------------------------------------

// Closes the chain (each end becomes the next start, the last the first start), drops pieces of zero length
// in plan, computes arc sweeps keeping their direction (a sweep below ChainSweepTolerance makes a line
// piece) and has the command derive each record again; state 2 → chain.
EntityChain* EntityChainPrepare(EntityChain* chain);
// Selects through a crossing polygon along the chain's outline (arcs as chords) and adds the texts found to
// EntityChainTextSet(), highlighted → 1; 0 when the chain has no records or the polygon cannot be built.
int EntityChainSelectTexts(EntityChain* chain);
// The module's text set (made, or opened again, on use; the command empties it with SelSetFree).
SelectionSet* EntityChainTextSet();

// Most chords an arc piece of the polygon gets; the chord count without a command's rule (a full turn).
constexpr int kChainChordsMax = 64;
constexpr int kChainChordsPerTurn = 32;
// The polygon answers of the selection run by EntityChainSelectTexts (the input layer's codes and modes).
constexpr int kChainPolygonCode = -9;
constexpr int kChainPolygonStart = 16;   // start, quiet
constexpr int kChainPolygonVertex = 17;  // add and draw, quiet
constexpr int kChainPolygonClose = 18;   // add, quiet
constexpr int kChainPolygonFree = 19;    // free, quiet
// The replayed answer of that selection: the crossing polygon, in the language-neutral word.
constexpr char kChainReplayChar = 'C';
constexpr const char* kChainReplayText = "_CP";
constexpr int kChainSelectFlags = 2;
constexpr const char* kChainSelectOptions = "";

// ---- The module's plane
// -------------------------------------------------------------------------------------

// The plane of the pieces: the plane of normal (PlaneTransformOfNormal), or null for the current user plane.
void EntityChainPlaneSet(const Vector3* normal);
// The plane's transform (plane coordinates to world) as last set up.
const Transform34& EntityChainPlaneTransform();

// ---- Hooks of the layers above
// ------------------------------------------------------------------------------

struct EntityChainHooks {
    // Display output is on → 1 (null: off).
    int (*displayOutputOn)() = nullptr;
    // Redraws the entity with its sub-entities.
    void (*entityRedraw)(ObjectId entity) = nullptr;
    // Draws one piece (plane coordinates through plane) highlighted (on 1) or normal (0), making no
    // entity → non-zero when it drew nothing.
    int (*pieceDraw)(const ChainRecord* record, const Transform34* plane, int on) = nullptr;
    // Pool memory for a redraw-queue node; a failure is the regeneration's fatal report.
    void* (*queueAlloc)(std::size_t size) = nullptr;
    // The chords of an arc of radius and sweep by the display's arc rule (null: kChainChordsPerTurn a turn).
    int (*chordCount)(double radius, double sweep) = nullptr;
    // Recomputes a record's derived data after preparation (the filling command's).
    void (*recordDerive)(ChainRecord* record) = nullptr;
    // Interactive input: the previous selection emptied; a polygon vertex (code, mode, user-plane point or
    // null) → 0 accepted; the selection's replay character and answer text; object selection → the number
    // selected; the automatic-selection setting set → its former value; the previous set.
    void (*previousSelectionReset)() = nullptr;
    int (*polygonVertex)(int code, int mode, const Point3* point) = nullptr;
    void (*replaySet)(char replay, const char* text) = nullptr;
    int (*selectObjects)(int flags, const char* options, std::uint32_t mask) = nullptr;
    int (*autoSelectSet)(int value) = nullptr;
    SelectionSet* (*previousSet)() = nullptr;
};
// Installs the record (copied) → the previous one.
EntityChainHooks EntityChainHooksInstall(const EntityChainHooks& hooks);
const EntityChainHooks& EntityChainHooksGet();

// Puts the module's state back: no highlighted list, empty queues, the user plane, the text set freed.
void EntityChainReset();

}  // namespace drafter
