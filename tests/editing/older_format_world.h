// A drawing fed through a checked entity sink: objects made for sequence events (the current record set
// to the event's type code and flag), the events the owner of the sink ends up holding read back, and the
// replay of an event list through a fresh state machine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_complex.h"
#include "database/core/handle_node.h"
#include "database/core/open_helpers.h"
#include "database/tables/symbol_table.h"
#include "editing/older_format/older_format_sequence.h"
#include "editing/older_format/older_format_sinks.h"
#include "tests/editing/entity_walk_world.h"

namespace drafter {
namespace older_format_world {

inline std::uint64_t Key(const Handle64& h) {
    return static_cast<std::uint64_t>(h.high) << 32 | h.low;
}
inline Handle64 HandleOf(std::uint64_t v) {
    Handle64 h;
    h.low = static_cast<std::uint32_t>(v);
    h.high = static_cast<std::uint32_t>(v >> 32);
    return h;
}

// The first event-table entry of an event.
inline SequenceEventEntry EntryOf(int event) {
    for (int i = 0; i < kSequenceEventEntryCount; ++i)
        if (SequenceEventTable()[i].event == event) return SequenceEventTable()[i];
    return {0, 0, -1};
}

// The events from a state through a fresh machine: 1 when no step lands on a repair value and the last
// state is want.
inline ::testing::AssertionResult ReplaysTo(int start, const std::vector<int>& events, int want) {
    SequenceStateTable table;
    table.IntMatrixSetSize(kSequenceStateCount, kSequenceColumnCount);
    SequenceTableBuild(&table);
    table.SequenceStateTableSetCurrent(start);
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!table.SequenceStateTableFire(events[i]))
            return ::testing::AssertionFailure() << "event " << events[i] << " refused at step " << i;
        if (SequenceIsRepairValue(table.SequenceStateTableCurrent()))
            return ::testing::AssertionFailure()
                   << "event " << events[i] << " at step " << i << " needs a repair in state "
                   << StripRepairTag(table.SequenceStateTableCurrent());
    }
    if (table.SequenceStateTableCurrent() != want)
        return ::testing::AssertionFailure() << "ends in " << table.SequenceStateTableCurrent() << ", not "
                                             << want;
    return ::testing::AssertionSuccess();
}

class OlderFormatWorld : public entity_walk_world::EntityWalkWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        KeepHandles = 0;
        HandleHighMark = Handle64{};
        ResetSink();
    }
    void TearDown() override {
        ClosePending();
        KeepHandles = 1;
        EntityWalkWorld::TearDown();
    }

    DatabaseImpl* Db() const { return DatabaseImplOf(first_); }
    // A fresh machine (built) and sink on the current drawing.
    void ResetSink() {
        ClosePending();
        table_.SequenceStateTableReset();
        table_.IntMatrixSetSize(kSequenceStateCount, kSequenceColumnCount);
        ASSERT_EQ(1, SequenceTableBuild(&table_));
        EntitySinkInit(&sink_, Db());
        sink_.Checker = &table_;
    }
    void ClosePending() {
        if (!sink_.Database) sink_.Database = Db();
        EXPECT_EQ(kStatusOk, EntitySinkClosePending(&sink_));
        EXPECT_EQ(nullptr, sink_.PendingComplex);
    }

    // A new object standing for the event, the record describing it: the structural events get their own
    // classes, every other event a line (the event comes from the record's type code).
    static ApiObject* Make(int event) {
        const SequenceEventEntry e = EntryOf(event);
        LegacyEntityRecord& r = Fresh(static_cast<EntityTypeCode>(e.typeCode));
        r.EntitiesFollow = static_cast<std::int16_t>(e.follows);
        switch (event) {
            case kSequenceEventBlockBegin:
                return BlockMarkerObjectCreate(1);
            case kSequenceEventBlockEnd:
                return BlockMarkerObjectCreate(0);
            case kSequenceEventReferenceWithAttributes:
                return new ApiBlockReference();
            case kSequenceEventAttribute:
                return new ApiAttribute();
            case kSequenceEventSeqEnd:
                return new ApiSequenceEnd();
            case kSequenceEventPolyline:
                return new ApiPolyline2d();
            case kSequenceEventVertex:
                return new ApiVertex2d();
            default:
                return new ApiLine();
        }
    }
    // The object of the event through the checked sink (no file handle) → the sink's answer. The handle
    // it gets is remembered with the event.
    int Arrive(int event) {
        ApiObject* object = Make(event);
        events_[Key(Db()->HandleSeed())] = event;
        return CheckedSinkAdd(&sink_, object, nullptr, 1);
    }

    // The event of a stored object: the one it arrived with, else (made by a repair) by its class.
    int EventOfId(ObjectId id) {
        const auto found = events_.find(Key(HandleNodeHandle(ObjectIdToNode(id))));
        if (found != events_.end()) return found->second;
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectLoad(ObjectIdToNode(id), &object));
        const ClassDescriptor* desc = ObjectImpl(object)->ClassDesc();
        if (desc == EntityBlockBeginImplClassDesc()) return kSequenceEventBlockBegin;
        if (desc == EntityBlockEndImplClassDesc()) return kSequenceEventBlockEnd;
        if (desc == EntitySeqEndImplClassDesc()) return kSequenceEventSeqEnd;
        if (ObjectIsPolyline(object)) return kSequenceEventPolyline;
        if (KindCast<ApiVertex>(static_cast<ObjectBase*>(object))) return kSequenceEventVertex;
        if (desc == EntityAttributeImplClassDesc()) return kSequenceEventAttribute;
        if (desc == EntityBlockRefImplClassDesc())
            return ListIds(id).empty() ? 14 : kSequenceEventReferenceWithAttributes;
        if (desc == EntityLineImplClassDesc()) return 1;
        return -100;
    }
    // What a block record holds, as events in order: its begin marker, its entities (a complex entity
    // with its sub-entities and sequence end) and its end marker.
    std::vector<int> OwnerEvents(ObjectId block) {
        std::vector<int> events;
        ApiObject* owner = nullptr;
        EXPECT_EQ(kStatusOk, ObjectLoad(ObjectIdToNode(block), &owner));
        auto* record = static_cast<BlockRecordImpl*>(ObjectImpl(owner));
        if (record->beginId) events.push_back(EventOfId(record->beginId));
        for (const ObjectId id : ListIds(block)) {
            const int event = EventOfId(id);
            events.push_back(event);
            if (event != kSequenceEventPolyline && event != kSequenceEventReferenceWithAttributes) continue;
            for (const ObjectId sub : ListIds(id)) events.push_back(EventOfId(sub));
            ApiObject* complex = nullptr;
            EXPECT_EQ(kStatusOk, ObjectLoad(ObjectIdToNode(id), &complex));
            const ObjectId seqEnd = EntityComplexOf(ObjectImpl(complex))->SeqEndField();
            if (seqEnd != kNullObjectId && seqEnd != kSeqEndNone) events.push_back(kSequenceEventSeqEnd);
        }
        if (record->endId) events.push_back(EventOfId(record->endId));
        return events;
    }

    SequenceStateTable table_;
    CheckedEntitySink sink_;
    std::map<std::uint64_t, int> events_;
};

}  // namespace older_format_world
}  // namespace drafter
