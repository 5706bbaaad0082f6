// The entity sequence state machine of the older-format conversion: the table, the events and the repairs.
#include "editing/older_format/older_format_sequence.h"

#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/database_impl.h"
#include "database/core/db_object_impl.h"
#include "database/entity/entity_impl.h"
#include "database/core/object_open.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/older_format/older_format_sinks.h"
#include "foundation/status.h"

namespace drafter {

namespace older_format_sequence_detail {

constexpr std::int32_t S(std::int32_t n) {
    return kSequenceRepairTag + n;
}

// One row of the transition table: the value of every event not listed, then the listed ones.
struct RowSpec {
    std::int32_t state;
    std::int32_t others;
    std::initializer_list<std::pair<std::int32_t, std::int32_t>> cells;
};

// The transition table: rows are states, values plain states or repair values.
const RowSpec kRows[kSequenceStateCount] = {
    {0, 0, {{12, S(0)}, {13, S(0)}, {17, S(0)}, {18, S(0)}, {21, S(0)}, {15, 8}, {20, 1}, {28, 13}}},
    {1, S(1), {{21, 2}}},
    {2, S(2), {{21, 3}}},
    {3, S(3), {{18, 0}, {21, 3}}},
    {4, 4, {{12, S(4)}, {17, S(4)}, {18, S(4)}, {19, S(4)}, {21, S(4)}, {26, S(4)}, {27, S(4)}, {28, S(4)},
            {13, 13}, {15, 10}, {20, 5}}},
    {5, S(5), {{21, 6}}},
    {6, S(6), {{21, 7}}},
    {7, S(7), {{18, 4}, {21, 7}}},
    {8, S(8), {{17, 9}, {18, 0}}},
    {9, S(9), {{17, 9}, {18, 0}}},
    {10, S(10), {{17, 11}, {18, 4}}},
    {11, S(11), {{17, 11}, {18, 4}}},
    {12, S(12), {{12, 4}}},
    {13, S(13), {{28, 13}}},
};

// The raw value of a cell of the transition table.
std::int32_t CellOf(std::int32_t state, std::int32_t event) {
    const RowSpec& row = kRows[state];
    for (const auto& cell : row.cells)
        if (cell.first == event) return cell.second;
    return row.others;
}

// The event table: types 1 to 13 raise their own number; a block reference raises 14, or 15 when
// attributes follow; the types from 15 on raise their number + 1 (a polyline 20 with or without the flag);
// 28, the end of the stream, is no entity's.
const SequenceEventEntry kEvents[kSequenceEventEntryCount] = {
    {1, 0, 1},   {2, 0, 2},   {3, 0, 3},   {4, 0, 4},   {5, 0, 5},   {6, 0, 6},   {7, 0, 7},
    {8, 0, 8},   {9, 0, 9},   {10, 0, 10}, {11, 0, 11}, {12, 0, 12}, {13, 0, 13}, {14, 0, 14},
    {14, 1, 15}, {15, 0, 16}, {16, 0, 17}, {17, 0, 18}, {18, 0, 19}, {19, 1, 20}, {19, 0, 20},
    {20, 0, 21}, {21, 0, 22}, {22, 0, 23}, {23, 0, 24}, {24, 0, 25}, {25, 0, 26}, {26, 0, 27},
};

// The action table, made from the transition table by the roles of the states:
//   0 and 4 (entity section, block definition): a lone vertex gets a polyline (10), the end of the stream
//     in a block gets the block end (5), other stray pieces are dropped (6);
//   1 to 3 and 5 to 7 (an open polyline with 0, 1, 2+ vertices): a sequence end gets the vertices it lacks
//     (8, 9); another entity closes the polyline (1, 2, 3) when its place outside the polyline is plain,
//     else it is dropped and the polyline stays open;
//   8 to 11 (a block reference taking attributes): a vertex gets a sequence end and a polyline (11); an
//     entity whose place outside is plain closes the reference (3); else it is dropped;
//   12 (waiting for a block begin): the end of the stream gets begin and end (7), an entity that a block
//     takes gets the begin (4), others are dropped;
//   13 (finished): everything is dropped.
// An open sequence inside a block at the end of the stream would need two repairs: no entry (61).
std::vector<SequenceAction> BuildActions() {
    std::vector<SequenceAction> actions;
    for (std::int32_t state = 0; state < kSequenceStateCount; ++state) {
        for (std::int32_t event = 1; event < kSequenceColumnCount; ++event) {
            if (!SequenceIsRepairValue(CellOf(state, event))) continue;
            const bool inBlock = (state >= 4 && state <= 7) || state == 10 || state == 11;
            const std::int32_t base = inBlock ? kSequenceStateBlock : kSequenceStateEntities;
            const std::int32_t after = CellOf(base, event);
            const bool afterPlain = !SequenceIsRepairValue(after);
            SequenceAction a{event, state, state, kRepairConsume};
            switch (state) {
                case kSequenceStateEntities:
                case kSequenceStateBlock:
                    if (event == kSequenceEventVertex) {
                        a = {event, state, state + 2, kRepairPolyline};
                    } else if (event == kSequenceEventEnd) {
                        a = {event, state, kSequenceStateFinished, kRepairBlockEnd};
                    }
                    break;
                case kSequenceStatePolyline0:
                case kSequenceStatePolyline1:
                case kSequenceStatePolyline2:
                case kSequenceStateBlockPolyline0:
                case kSequenceStateBlockPolyline1:
                case kSequenceStateBlockPolyline2: {
                    const int vertices = (state - 1) % 4;
                    if (event == kSequenceEventSeqEnd) {
                        a = {event, state, base, vertices == 0 ? kRepairTwoVertices : kRepairVertex};
                    } else if (afterPlain) {
                        const int kinds[3] = {kRepairTwoVerticesAndEnd, kRepairVertexAndEnd, kRepairEnd};
                        a = {event, state, after, kinds[vertices]};
                    } else if (event == kSequenceEventEnd) {
                        continue;
                    }
                    break;
                }
                case kSequenceStateReference:
                case kSequenceStateReferenceAttributes:
                case kSequenceStateBlockReference:
                case kSequenceStateBlockReferenceAttributes:
                    if (event == kSequenceEventVertex) {
                        a = {event, state, base + 2, kRepairEndAndPolyline};
                    } else if (afterPlain) {
                        a = {event, state, after, kRepairEnd};
                    } else if (event == kSequenceEventEnd) {
                        continue;
                    }
                    break;
                case kSequenceStateWaitBlockBegin:
                    if (event == kSequenceEventEnd) {
                        a = {event, state, kSequenceStateFinished, kRepairBlockBeginAndEnd};
                    } else if (!SequenceIsRepairValue(CellOf(kSequenceStateBlock, event))) {
                        a = {event, state, CellOf(kSequenceStateBlock, event), kRepairBlockBegin};
                    }
                    break;
                default:
                    break;
            }
            actions.push_back(a);
        }
    }
    return actions;
}

const std::vector<SequenceAction>& Actions() {
    static const std::vector<SequenceAction> actions = BuildActions();
    return actions;
}

// Whether the entity is of the class: its class derives from it, or it has no class descriptor.
template <typename T>
bool Of(ApiObject* entity) {
    return KindCast<T>(static_cast<ObjectBase*>(entity)) != nullptr;
}

// Hands a new object to the sink: a handle, the database's add, then the placement.
int PlaceNew(CheckedEntitySink* sink, ApiObject* object, bool inComplex) {
    if (!object || !ObjectImpl(object)) {
        delete object;
        return kStatusOutOfMemory;
    }
    // The new piece takes the drawing's defaults, and a vertex or sequence end the properties of its
    // complex entity.
    if (EntityImpl* entity = EntityImplOf(ObjectImpl(object))) {
        static_cast<void>(EntitySetDatabaseDefaults(entity, sink->Database->PublicDatabase()));
        if (inComplex && sink->PendingComplex)
            static_cast<void>(
                EntitySetPropertiesFrom(entity, KindCast<ApiEntity>(static_cast<ObjectBase*>(sink->PendingComplex))));
    }
    Handle64 handle;
    if (const int status = sink->AssignHandle(nullptr, &handle); status != kStatusOk) {
        delete object;
        return status;
    }
    HandleNode* node = nullptr;
    // The add's status is not examined: an object that did not get in is refused by the placement.
    static_cast<void>(DatabaseAddObjectWithHandle(sink->Database, &node, object, handle));
    if (!ObjectImpl(object)->Node()) {
        delete object;
        return kSequenceInvalid;
    }
    return inComplex ? sink->PlaceInComplex(object, 1) : sink->PlaceInBlock(object, 1);
}

template <typename T>
int PlaceNewInComplex(CheckedEntitySink* sink) {
    return PlaceNew(sink, new T(), true);
}
template <typename T>
int PlaceNewInBlock(CheckedEntitySink* sink) {
    return PlaceNew(sink, new T(), false);
}

// Runs the steps in order until one answers non-zero.
int Steps(CheckedEntitySink* sink, std::initializer_list<int (*)(CheckedEntitySink*)> steps) {
    for (auto step : steps)
        if (const int status = step(sink); status != kStatusOk) return status;
    return kStatusOk;
}

}  // namespace older_format_sequence_detail

using namespace older_format_sequence_detail;

// ---- Value classes ------------------------------------------------------------------------------------

StateValue StateValueMake(std::int32_t value) {
    return StateValue(value);
}

EventValue EventValueMake(std::int32_t value) {
    return EventValue(value);
}

std::int32_t StripRepairTag(std::int32_t value) {
    return value & ~kSequenceRepairTag;
}

// ---- The table ----------------------------------------------------------------------------------------

SequenceStateTable::SequenceStateTable(const SequenceStateTable* other) {
    if (other && other != this) IntMatrixAssign(*other);
}

SequenceStateTable::~SequenceStateTable() {
    SequenceStateTableReset();
}

int SequenceStateTable::SequenceStateTableReset() {
    IntMatrixClear();
    current_ = StateValue(-1);
    return -1;
}

int SequenceStateTable::SequenceStateTableSet(std::int32_t state, std::int32_t event, std::int32_t value) {
    if (!IsRow(state) || !IsColumn(event) || !IsRow(StripRepairTag(value))) return 0;
    Row(state)[event] = value;
    return 1;
}

int SequenceStateTable::SequenceStateTableSetRow(std::int32_t state, std::initializer_list<std::int32_t> values) {
    std::int32_t event = 1;
    for (const std::int32_t value : values) {
        if (value == kSequenceRowEnd) return 1;
        if (!SequenceStateTableSet(state, event, value)) return 0;
        ++event;
    }
    return 0;
}

int SequenceStateTable::SequenceStateTableSetCurrent(std::int32_t state) {
    if (!IsRow(state)) return 0;
    current_ = StateValue(state);
    return 1;
}

int SequenceStateTable::SequenceStateTableFire(std::int32_t event) {
    const std::int32_t state = StripRepairTag(current_.Value());
    if (!IsColumn(event) || current_.Value() < 0 || !IsRow(state)) return 0;
    current_ = StateValue(Row(state)[event]);
    return 1;
}

int SequenceTableBuild(SequenceStateTable* table) {
    if (!table) return 0;
    for (const RowSpec& row : kRows)
        for (std::int32_t event = 1; event < kSequenceColumnCount; ++event)
            if (!table->SequenceStateTableSet(row.state, event, CellOf(row.state, event))) return 0;
    return 1;
}

// ---- Events -------------------------------------------------------------------------------------------

const SequenceEventEntry* SequenceEventTable() {
    return kEvents;
}

SequenceToken SequenceEventOf(std::int32_t typeCode, std::int32_t follows) {
    for (const SequenceEventEntry& entry : kEvents)
        if (entry.typeCode == typeCode && entry.follows == follows) return SequenceToken(entry.event);
    return SequenceToken(-1);
}

// ---- Repairs ------------------------------------------------------------------------------------------

const SequenceAction* SequenceActionTable(int* outCount) {
    if (outCount) *outCount = static_cast<int>(Actions().size());
    return Actions().data();
}

int AddSequenceEnd(CheckedEntitySink* sink) {
    return PlaceNewInComplex<ApiSequenceEnd>(sink);
}
int AddPlainVertex(CheckedEntitySink* sink) {
    return PlaceNewInComplex<ApiVertex2d>(sink);
}
int Add3dVertex(CheckedEntitySink* sink) {
    return PlaceNewInComplex<ApiVertex3d>(sink);
}
int AddFirstMeshVertex(CheckedEntitySink* sink) {
    return PlaceNewInComplex<ApiPolyFaceMeshVertex>(sink);
}
int AddSecondMeshVertex(CheckedEntitySink* sink) {
    return PlaceNewInComplex<ApiPolygonMeshVertex>(sink);
}
int AddPlainPolyline(CheckedEntitySink* sink) {
    return PlaceNewInBlock<ApiPolyline2d>(sink);
}
int Add3dPolyline(CheckedEntitySink* sink) {
    return PlaceNewInBlock<ApiPolyline3d>(sink);
}
int AddFirstMesh(CheckedEntitySink* sink) {
    return PlaceNewInBlock<ApiPolyFaceMesh>(sink);
}
int AddSecondMesh(CheckedEntitySink* sink) {
    return PlaceNewInBlock<ApiPolygonMesh>(sink);
}
int AddBlockBegin(CheckedEntitySink* sink) {
    return PlaceNew(sink, BlockMarkerObjectCreate(1), false);
}
int AddBlockEnd(CheckedEntitySink* sink) {
    return PlaceNew(sink, BlockMarkerObjectCreate(0), false);
}

int AddVertexFor(CheckedEntitySink* sink, ApiObject* complex) {
    if (!complex) return kSequenceInvalid;
    if (Of<ApiPolyline2d>(complex)) return AddPlainVertex(sink);
    if (Of<ApiPolyline3d>(complex)) return Add3dVertex(sink);
    if (Of<ApiPolyFaceMesh>(complex)) return AddFirstMeshVertex(sink);
    if (!Of<ApiPolygonMesh>(complex)) {
        if (Of<ApiVertex2d>(complex)) return AddPlainVertex(sink);
        if (Of<ApiVertex3d>(complex)) return Add3dVertex(sink);
        if (Of<ApiPolyFaceMeshVertex>(complex)) return AddFirstMeshVertex(sink);
        if (!Of<ApiPolygonMeshVertex>(complex)) return kSequenceInvalid;
    }
    return AddSecondMeshVertex(sink);
}

int AddPolylineFor(CheckedEntitySink* sink, ApiObject* vertex) {
    if (!vertex) return kSequenceInvalid;
    if (Of<ApiVertex2d>(vertex)) return AddPlainPolyline(sink);
    if (Of<ApiVertex3d>(vertex)) return Add3dPolyline(sink);
    if (Of<ApiPolyFaceMeshVertex>(vertex)) return AddFirstMesh(sink);
    if (Of<ApiPolygonMeshVertex>(vertex)) return AddSecondMesh(sink);
    return kSequenceInvalid;
}

int SequenceRepair(CheckedEntitySink* sink, const EventValue& event, std::int32_t state, ApiObject* entity,
                   ApiObject* pending) {
    const SequenceAction* found = nullptr;
    for (const SequenceAction& action : Actions()) {
        if (action.event == event.Value() && action.state == state) {
            found = &action;
            break;
        }
    }
    if (!found || !sink || !sink->Checker) return kSequenceInvalid;
    if (event.Value() == kSequenceEventAttribute && entity) EntityRecord().TypeCode = kTypeCodeAttributeDef;
    int status = kStatusOk;
    switch (found->kind) {
        case kRepairTwoVerticesAndEnd:
            status = AddVertexFor(sink, pending);
            if (status == kStatusOk) status = AddVertexFor(sink, pending);
            if (status == kStatusOk) status = AddSequenceEnd(sink);
            break;
        case kRepairVertexAndEnd:
            status = AddVertexFor(sink, pending);
            if (status == kStatusOk) status = AddSequenceEnd(sink);
            break;
        case kRepairEnd:
            status = AddSequenceEnd(sink);
            break;
        case kRepairBlockBegin:
            status = AddBlockBegin(sink);
            break;
        case kRepairBlockEnd:
            status = AddBlockEnd(sink);
            break;
        case kRepairConsume:
            return sink->Checker->SequenceStateTableSetCurrent(found->target) ? kSequenceConsumed
                                                                               : kSequenceInvalid;
        case kRepairBlockBeginAndEnd:
            status = Steps(sink, {&AddBlockBegin, &AddBlockEnd});
            break;
        case kRepairTwoVertices:
            status = AddVertexFor(sink, pending);
            if (status == kStatusOk) status = AddVertexFor(sink, pending);
            break;
        case kRepairVertex:
            status = AddVertexFor(sink, pending);
            break;
        case kRepairPolyline:
            status = AddPolylineFor(sink, entity);
            break;
        case kRepairEndAndPolyline:
            status = AddSequenceEnd(sink);
            if (status == kStatusOk) status = AddPolylineFor(sink, entity);
            break;
        default:
            return kSequenceInvalid;
    }
    if (status != kStatusOk) return status;
    return sink->Checker->SequenceStateTableSetCurrent(found->target) ? kStatusOk : kSequenceInvalid;
}

}  // namespace drafter
