// Pick information: how a selected entity was picked, and the nesting path of an entity picked inside
// block references.
//
// A PickInfo is a small reference-counted record. Object selection makes one per pick (or one per area
// operation, shared by every member it selects) and selection-set members hold references to it:
//
//     PickInfo* pick = PickInfoSetData(PickInfoCreate(kPickAtPoint), &data);
//     member.pick = PickInfoAddRef(pick);   // each holder takes a reference ...
//     PickInfoRelease(pick);                // ... and gives it back; the last release frees it
//
// Every live record is linked into one process-wide list in creation order (PickInfoLast is its end). Kind
// kPickPlain has one shared instance: a second request adds a reference to it.
//
// A NamePath is the stack of nesting levels (block references, attributes, dimensions, sequences) above a
// picked entity, built while the entity's display-list chunk is replayed: NamePathTrackItem applies one
// marker item of the list (display/entity_redraw.h: NamePathTrack feeds it the item the reader returned).
// PickInfoNested wraps a pick and its path into a kind-7 record.
//
// 64-bit: payloads and links are pointers in memory and never leave the process; a path entry is {int32
// code, ObjectId}.
#pragma once

#include <cstdint>

#include "foundation/object_id.h"
#include "geometry/point_vector.h"

namespace drafter {

// ---- Kinds ------------------------------------------------------------------------------------------------

constexpr std::int32_t kPickAtPoint = 1;     // payload: a copy of the pick data
constexpr std::int32_t kPickArea = 2;        // payload: a list of pick-data nodes, newest first
constexpr std::int32_t kPickAreaOther = 3;   // the same
constexpr std::int32_t kPickPlain = 5;       // no payload; one shared instance
constexpr std::int32_t kPickNested = 7;      // payload: {inner pick, path}
constexpr std::int32_t kPickText = 8;        // payload: a 249-byte text buffer
constexpr std::int32_t kPickLetter = 9;      // no payload
constexpr std::int32_t kPickValue = 10;      // payload: one 32-bit integer

// The text buffer of kind 8 and the longest text it takes.
constexpr int kPickTextBuffer = 249;
constexpr int kPickTextLimit = 248;

// ---- Records ------------------------------------------------------------------------------------------

// The data of one pick; it begins with the picked point in world coordinates (object selection decides
// what follows).
struct PickData {
    Point3 point;
};

struct PickInfo {
    std::int32_t references;  // 1 at creation
    std::int32_t kind;
    void* payload;
    PickInfo* previous;  // created before it
    PickInfo* next;      // created after it
    std::int32_t spare;
    std::uint32_t token;  // its entry in the table of live records (pick_info.h: PickInfoToken)
};

// A node of the pick-data list of kinds 2 and 3.
struct PickDataNode {
    PickDataNode* next;  // the older node
    std::int32_t spare;
    PickData data;
};
// A node of a keyed list: the key follows the next and spare words.
struct PickKeyedNode {
    PickKeyedNode* next;
    std::int32_t spare;
    double key;
    PickData data;
};

// One nesting level: the marker code that opened it and the entity the list named for it (or
// kNamePathNoEntity).
struct NamePathEntry {
    std::int32_t code;
    ObjectId entity;
};
struct NamePath {
    std::int32_t last;      // index of the current (innermost) entry
    std::int32_t capacity;  // entries allocated
    NamePathEntry* entries;
};
constexpr ObjectId kNamePathNoEntity = static_cast<ObjectId>(-1);
// The code of an empty current level, the first capacity and the growth step.
constexpr std::int32_t kNamePathEmptyCode = -16;
constexpr std::int32_t kNamePathInitialCapacity = 10;
constexpr std::int32_t kNamePathGrowth = 10;

// The payload of kind 7.
struct PickNestedBlock {
    PickInfo* inner;
    NamePath path;
};

// ---- Life ---------------------------------------------------------------------------------------------

// A new record of the kind (count 1, linked last); kind 5 answers the shared record with one more reference.
PickInfo* PickInfoCreate(std::int32_t kind);
// Null is ignored. → pick.
PickInfo* PickInfoAddRef(PickInfo* pick);
// Null is ignored (0). → the remaining count; at 0 the record and its payload are freed.
int PickInfoRelease(PickInfo* pick);
// The last record of the process-wide list (null when none lives).
PickInfo* PickInfoLast();
// Empties the process-wide list (used when its records were released wholesale): the records stay valid for
// their holders, and their tokens keep naming them.
void PickInfoListReset();

// ---- Tokens -----------------------------------------------------------------------------------------------
//
// Records that hold a pick in a 32-bit word (selection-set members) hold its token: an index into the table
// of live records, 0 for none. A record's token lives as long as the record; a freed record's token may be
// given to a later record.

std::uint32_t PickInfoToken(const PickInfo* pick);
// The live record of a token (null for 0 or a token that names no live record).
PickInfo* PickInfoFromToken(std::uint32_t token);
// The number of live records (for tests and checks).
int PickInfoLiveCount();

// ---- Payloads -----------------------------------------------------------------------------------------

// A copy of the data as the payload. → pick.
PickInfo* PickInfoSetData(PickInfo* pick, const PickData* data);
// The name of the selection's current source object as the payload (a 249-byte buffer) → the bytes
// copied, its terminating zero included.
int PickInfoSetText(PickInfo* pick);
// The selection code's current source object: a function that writes its name (at most size - 1
// characters and a zero) into out. Object selection installs it; without one the name is empty. → the
// previous one.
using PickSourceNameFn = void (*)(char* out, int size);
PickSourceNameFn PickInfoSourceNameSet(PickSourceNameFn source);
// One integer as the payload.
void PickInfoSetValue(PickInfo* pick, std::int32_t value);
// A node with a copy of the data put first in the payload list. → pick.
PickInfo* PickInfoAddPath(PickInfo* pick, const PickData* data);
// A keyed node (area kinds 2 and 3, whose list payloads are freed node by node): first when the list is
// empty or its first key is not below key, else right after the first node (only the first node is
// compared: the smallest key seen stays first).
void PickInfoAddKeyed(PickInfo* pick, double key, const PickData* data);
// With a path of length 2 or more: a new kind-7 record that owns pick (the caller's reference passes into
// it) and a copy of the path. Otherwise pick itself.
PickInfo* PickInfoNested(PickInfo* pick, const NamePath* path);

// ---- Sorting pick results -----------------------------------------------------------------------------

// The key of a result: the key of the first node of its pick's keyed payload. A result without one (null
// pick, no payload, a kind other than 2 or 3) sorts after every keyed one.
double PickResultKey(const PickInfo* pick);
// -1, 0 or 1 as a's key is below, equal to or above b's.
int PickResultCompare(const PickInfo* a, const PickInfo* b);
// The strict order for std::sort: ascending keys.
bool PickResultLess(const PickInfo* a, const PickInfo* b);

// ---- Name paths ---------------------------------------------------------------------------------------

// last 0, capacity 10, entry 0 the empty level {-16, -1}.
void NamePathInit(NamePath* path);
// Frees the entries (the path is empty afterwards; init it again to use it).
void NamePathFree(NamePath* path);
// {code, entity} into the current entry, then a new empty current entry (growing by 10 entries).
void NamePathPush(NamePath* path, std::int32_t code, ObjectId entity);
void NamePathSetLast(NamePath* path, std::int32_t code, ObjectId entity);
void NamePathPop(NamePath* path);
// The code and the entity of entry i; -1 is the current entry.
std::int32_t NamePathWordAt(const NamePath* path, int i);
ObjectId NamePathEntityAt(const NamePath* path, int i);
// last + 1.
int NamePathLength(const NamePath* path);
// dst (not initialised) gets src's entries 0 to last, with capacity last + 1.
void NamePathCopy(NamePath* dst, const NamePath* src);
// dst (initialised) takes src's entries 0 to last, in the entries it has when they have room: a path
// filled again and again (a candidate test per entity) allocates only to grow.
void NamePathAssign(NamePath* dst, const NamePath* src);
// The path back to its first, empty level (as NamePathInit leaves it), keeping its entries.
void NamePathReset(NamePath* path);
// 1 when both have the same entries (an entry of code -6 compares its code only), else 0.
int NamePathEqual(const NamePath* a, const NamePath* b);
// Applies one display-list item to the path: code is the item's marker code (negative), entity the entity
// the reader holds for the current viewport. Pushes for -15, -13, -5, -3; sets the current entry for -14,
// -6, -4 (and for -12 with no entity); pops for -11, -10, and for -7 unless the current code is -14 or -13.
void NamePathTrackItem(NamePath* path, std::int32_t code, ObjectId entity);

}  // namespace drafter
