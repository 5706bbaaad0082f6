// The entity sequence state machine of the older-format conversion.
//
// Entities of an older-format drawing stream arrive one by one; complex entities come as sequences (a
// polyline header, its vertices, a sequence end; a block reference with attributes, its attributes, a
// sequence end) and the entities of a block definition between its begin and end markers. The checked
// entity sink (editing/older_format/older_format_sinks.h) fires the event of every arriving entity on a
// SequenceStateTable; a cell that holds a repair value (kSequenceRepairTag + state) says the sequence is
// broken in that state, and SequenceRepair creates the absent pieces before the entity goes on:
//
//   SequenceStateTable table;
//   table.IntMatrixSetSize(kSequenceStateCount, kSequenceColumnCount);
//   SequenceTableBuild(&table);
//   table.SequenceStateTableSetCurrent(kSequenceStateEntities);
//   table.SequenceStateTableFire(SequenceEventOf(type, follows).Value());
//   if (SequenceIsRepairValue(table.SequenceStateTableCurrent())) ... SequenceRepair(...) ...
//
// States (rows): 0 the entity section; 1 to 3 a polyline with no, one, two or more vertices; 4 inside a
// block definition; 5 to 7 a polyline inside a block; 8 and 9 a block reference waiting for, or taking,
// its attributes; 10 and 11 the same inside a block; 12 waiting for a block begin; 13 finished. Events
// (columns 1 to 28; column 0 holds no event) come from the entity's type code and its sub-entities-follow
// flag (SequenceEventOf); 28 is the end of the stream.
//
// Repairs: the action table holds one entry {event, state, target, kind} per repair situation; a repair
// cell without an entry answers 61. Kind 6 drops the arriving entity (191): a stray block marker, sequence
// end or attribute, or an entity a block definition cannot hold. Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "foundation/int_matrix.h"
#include "foundation/transition_table.h"

namespace drafter {

class ApiObject;
class CheckedEntitySink;

// ---- Sizes, tags and statuses -------------------------------------------------------------------------

constexpr int kSequenceStateCount = 14;
constexpr int kSequenceColumnCount = 29;
// A cell with any of these bits set is a repair value; the state is the value without them.
constexpr std::int32_t kSequenceRepairTag = static_cast<std::int32_t>(kTransitionErrorBits);
// Ends the value list of SequenceStateTableSetRow.
constexpr std::int32_t kSequenceRowEnd = 999;

// Statuses of the machine and its sinks.
constexpr int kSequenceInvalid = 61;    // an event, cell or state outside the table, or no repair applies
constexpr int kSequenceConsumed = 191;  // repair kind 6: the arriving entity is dropped (not a failure)

// States.
enum SequenceState : int {
    kSequenceStateEntities = 0,
    kSequenceStatePolyline0 = 1,
    kSequenceStatePolyline1 = 2,
    kSequenceStatePolyline2 = 3,
    kSequenceStateBlock = 4,
    kSequenceStateBlockPolyline0 = 5,
    kSequenceStateBlockPolyline1 = 6,
    kSequenceStateBlockPolyline2 = 7,
    kSequenceStateReference = 8,
    kSequenceStateReferenceAttributes = 9,
    kSequenceStateBlockReference = 10,
    kSequenceStateBlockReferenceAttributes = 11,
    kSequenceStateWaitBlockBegin = 12,
    kSequenceStateFinished = 13,
};

// Events with a role in the table (the others are ordinary entities).
constexpr int kSequenceEventBlockBegin = 12;
constexpr int kSequenceEventBlockEnd = 13;
constexpr int kSequenceEventReferenceWithAttributes = 15;
constexpr int kSequenceEventAttribute = 17;
constexpr int kSequenceEventSeqEnd = 18;
constexpr int kSequenceEventPolyline = 20;
constexpr int kSequenceEventVertex = 21;
constexpr int kSequenceEventEnd = 28;

// ---- Value classes ------------------------------------------------------------------------------------

// A row (state) of the table; -1 when none.
class StateValue {
public:
    explicit StateValue(std::int32_t value = -1) : value_(value) {}
    StateValue(const StateValue&) = default;
    StateValue& operator=(const StateValue&) = default;
    virtual ~StateValue() = default;
    std::int32_t Value() const { return value_; }

private:
    std::int32_t value_;
};

// A column (event) of the table; -1 when none.
class EventValue {
public:
    explicit EventValue(std::int32_t value = -1) : value_(value) {}
    EventValue(const EventValue&) = default;
    EventValue& operator=(const EventValue&) = default;
    virtual ~EventValue() = default;
    std::int32_t Value() const { return value_; }

private:
    std::int32_t value_;
};

// The event an entity raises (SequenceEventOf); it also carries the end event into the final repair.
class SequenceToken : public EventValue {
public:
    explicit SequenceToken(std::int32_t value = -1) : EventValue(value) {}
    explicit SequenceToken(const EventValue& other) : EventValue(other.Value()) {}
    ~SequenceToken() override = default;
};

StateValue StateValueMake(std::int32_t value);
EventValue EventValueMake(std::int32_t value);
// The value without the repair tag.
std::int32_t StripRepairTag(std::int32_t value);
// Whether the value carries the repair tag.
inline bool SequenceIsRepairValue(std::int32_t value) {
    return (value & kSequenceRepairTag) != 0;
}

// ---- The table ----------------------------------------------------------------------------------------

// Rows are states, columns events; a cell holds the raw next value (n, or kSequenceRepairTag + n).
class SequenceStateTable : public IntMatrix {
public:
    // SequenceStateTableCreate(null): 0 x 0, Current -1.
    SequenceStateTable() = default;
    // SequenceStateTableCreate(other): 0 x 0, then other's cells copied when other is given.
    explicit SequenceStateTable(const SequenceStateTable* other);
    // Resets, then the matrix is cleared.
    ~SequenceStateTable() override;

    // Frees the cells, Current -1 → -1.
    int SequenceStateTableReset();
    // Stores the raw value → 1; 0 (nothing stored) when the state is not a row, the event not a column
    // or the value without its repair tag not a row.
    int SequenceStateTableSet(std::int32_t state, std::int32_t event, std::int32_t value);
    // Stores values for events 1, 2, ... until kSequenceRowEnd, stopping at the first refused cell → 1
    // when the list ended with kSequenceRowEnd, else 0.
    int SequenceStateTableSetRow(std::int32_t state, std::initializer_list<std::int32_t> values);
    // Sets Current → 1; 0 when the state is not a row.
    int SequenceStateTableSetCurrent(std::int32_t state);
    // Current = the cell (Current, event), raw → 1; 0 (Current kept) when the event is not a column or
    // Current is not a row.
    int SequenceStateTableFire(std::int32_t event);
    // Current's raw value.
    std::int32_t SequenceStateTableCurrent() const { return current_.Value(); }

private:
    bool IsRow(std::int32_t state) const { return state >= 0 && state < Rows(); }
    bool IsColumn(std::int32_t event) const { return event >= 0 && event < Columns(); }
    StateValue current_;
};

// Fills a 14 x 29 table with the transition table → 1; 0 when the table has another size (nothing
// stored beyond the first refused cell).
int SequenceTableBuild(SequenceStateTable* table);

// ---- Events -------------------------------------------------------------------------------------------

// One event-table entry: an entity's type code and sub-entities-follow flag, and its event.
struct SequenceEventEntry {
    std::int32_t typeCode;
    std::int32_t follows;
    std::int32_t event;
};
constexpr int kSequenceEventEntryCount = 28;
const SequenceEventEntry* SequenceEventTable();
// The event of the first entry whose type code and flag equal the two values; -1 when none matches.
SequenceToken SequenceEventOf(std::int32_t typeCode, std::int32_t follows);

// ---- Repairs ------------------------------------------------------------------------------------------

// Repair kinds.
enum SequenceRepairKind : int {
    kRepairTwoVerticesAndEnd = 1,
    kRepairVertexAndEnd = 2,
    kRepairEnd = 3,
    kRepairBlockBegin = 4,
    kRepairBlockEnd = 5,
    kRepairConsume = 6,
    kRepairBlockBeginAndEnd = 7,
    kRepairTwoVertices = 8,
    kRepairVertex = 9,
    kRepairPolyline = 10,
    kRepairEndAndPolyline = 11,
};

// One action-table entry.
struct SequenceAction {
    std::int32_t event;
    std::int32_t state;
    std::int32_t target;
    std::int32_t kind;
};
// The action table, searched in order, and its entry count.
const SequenceAction* SequenceActionTable(int* outCount);

// Repairs the sequence for the event arriving in the state (the repair value without its tag) → 0
// (Current = the entry's target), 191 (kind 6: the entity is dropped, Current = the target), 61 (no entry,
// a target that is not a row, or a class no repair fits), 6 (an object cannot be made) or the sink's
// status. entity is the arriving object (null for the end of the stream), pending the sink's
// PendingComplex. For an attribute (event 17) with an entity the current record is re-typed as an
// attribute definition first.
int SequenceRepair(CheckedEntitySink* sink, const EventValue& event, std::int32_t state, ApiObject* entity,
                   ApiObject* pending);

// Creation steps: a new public object handed to the sink (AssignHandle, the database's add, then
// PlaceInComplex or PlaceInBlock with closeAfter) → 0, 6 or the sink's status. The first mesh family is
// the polyface mesh, the second the polygon mesh.
int AddSequenceEnd(CheckedEntitySink* sink);
int AddPlainVertex(CheckedEntitySink* sink);
int Add3dVertex(CheckedEntitySink* sink);
int AddFirstMeshVertex(CheckedEntitySink* sink);
int AddSecondMeshVertex(CheckedEntitySink* sink);
int AddPlainPolyline(CheckedEntitySink* sink);
int Add3dPolyline(CheckedEntitySink* sink);
int AddFirstMesh(CheckedEntitySink* sink);
int AddSecondMesh(CheckedEntitySink* sink);
int AddBlockBegin(CheckedEntitySink* sink);
int AddBlockEnd(CheckedEntitySink* sink);
// The vertex step that fits the complex entity (an entity without a class descriptor gets a plain
// vertex); 61 for null or an entity that fits no family.
int AddVertexFor(CheckedEntitySink* sink, ApiObject* complex);
// The polyline step that fits the vertex; 61 for null or an entity that is no vertex.
int AddPolylineFor(CheckedEntitySink* sink, ApiObject* vertex);

}  // namespace drafter
