// A drawing whose entities are made through the current-entity record: lines, polylines with their
// vertices and block definitions appended to their targets, the record bound to the object layer, the
// reader and the append targets reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "database/entity/entity_container.h"
#include "database/core/handle_node.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/viewport_words.h"
#include "tests/editing/legacy_table_world.h"
#include "tests/editing/record_clean.h"

namespace drafter {
namespace entity_walk_world {

// A vertex of PolylineOf: position, bulge, vertex flags, start and end width.
struct TestVertex {
    double x, y, z;
    double bulge = 0.0;
    std::int16_t flags = 0;
    double startWidth = 0.0;
    double endWidth = 0.0;
};

class EntityWalkWorld : public legacy_table_world::LegacyTableWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LegacyTableWorld::SetUp());
        CurrentEntityHooksInstall();
        RecordClean(EntityRecord());
        EntityState() = CurrentEntityState{};
        EntityReaderReset();
        EntityAppendReset();
        SpacesApplyFlag(0);
        ProgramErrorNumber = 0;
    }
    void TearDown() override {
        IgnoreResult(CurrentObjectRelease());
        RecordClean(EntityRecord());
        LegacyExtDataHolderRelease(&EntityRecord().ExtData);
        EntityState() = CurrentEntityState{};
        EntityReaderReset();
        EntityAppendReset();
        CurrentEntityHooksRemove();
        LegacyTableWorld::TearDown();
    }

    // The record emptied and given a type code (layer 0).
    static LegacyEntityRecord& Fresh(EntityTypeCode code) {
        IgnoreResult(CurrentObjectRelease());
        LegacyEntityRecord& r = EntityRecord();
        RecordClean(r);
        r.TypeCode = code;
        return r;
    }
    // The entity the global reader stands on (after an append: the new one).
    static ObjectId AtReader() { return EntityReaderCurrent(&GlobalEntityReader()); }

    // A line from (x, 0) to (x, 1) appended to a space → its id.
    ObjectId Line(double x, int paper = 0) {
        LegacyEntityRecord& r = Fresh(kTypeCodeLine);
        r.P1 = Point3(x, 0, 0);
        r.P2 = Point3(x, 1, 0);
        r.PaperSpace = static_cast<std::int16_t>(paper);
        EXPECT_EQ(0, EntityAppendToSpace());
        return AtReader();
    }
    // The record of a polyline header / vertex / sequence end.
    static void PolylineRecord() {
        LegacyEntityRecord& r = Fresh(kTypeCodePolyline);
        r.EntitiesFollow = 1;
    }
    static void VertexRecord(double x) {
        LegacyEntityRecord& r = Fresh(kTypeCodeVertex);
        r.P2 = Point3(x, 2, 0);  // a vertex's position
    }
    // A polyline with a vertex at each x appended to model space → the header's id.
    ObjectId Polyline(const std::vector<double>& xs) {
        PolylineRecord();
        EXPECT_EQ(0, EntityAppendToSpace());
        const ObjectId header = AtReader();
        for (const double x : xs) {
            VertexRecord(x);
            EXPECT_EQ(0, EntityAppendToSpace());
        }
        Fresh(kTypeCodeSeqEnd);
        EXPECT_EQ(0, EntityAppendToSpace());
        return header;
    }
    // A polyline of the given header flags with these vertices appended to model space → the header's id.
    ObjectId PolylineOf(const std::vector<TestVertex>& vertices, std::int16_t polylineFlags) {
        PolylineRecord();
        EntityRecord().PolylineFlags = polylineFlags;
        EXPECT_EQ(0, EntityAppendToSpace());
        const ObjectId header = AtReader();
        for (const TestVertex& v : vertices) {
            LegacyEntityRecord& r = Fresh(kTypeCodeVertex);
            r.P2 = Point3(v.x, v.y, v.z);
            r.Bulge = v.bulge;
            r.VertexFlags = v.flags;
            r.VertexStartWidth = v.startWidth;
            r.VertexEndWidth = v.endWidth;
            EXPECT_EQ(0, EntityAppendToSpace());
        }
        Fresh(kTypeCodeSeqEnd);
        EXPECT_EQ(0, EntityAppendToSpace());
        return header;
    }
    // The ids of an owner's list in order (erased ones too).
    static std::vector<ObjectId> ListIds(ObjectId ownerId) {
        std::vector<ObjectId> ids;
        ApiObject* owner = nullptr;
        EXPECT_EQ(kStatusOk, ObjectLoad(ObjectIdToNode(ownerId), &owner));
        EntityContainer* list = ObjectImpl(owner)->EntityList();
        if (!list) return ids;
        EntityReader reader{};
        EntityReaderStart(&reader, list);
        for (ObjectId id = EntityReaderStep(&reader, list, 0, 0); id;
             id = EntityReaderStep(&reader, list, 0, 0))
            ids.push_back(id);
        return ids;
    }
    // Erases the entity directly.
    static void Erase(ObjectId id) {
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForWrite, 0));
        ASSERT_EQ(kStatusOk, DbObjectErase(object, 1));
        ASSERT_EQ(kStatusOk, ObjectClose(object));
    }
    // The block record of a new block-table entry, made the block under definition.
    ObjectId OpenBlock(const char* name) {
        const ObjectId block = Add<ApiBlockRecord>(kRecordKindBlock, name);
        PendingBlockRecordSet(ObjectIdToNode(block));
        return block;
    }
    // A block definition through the block target: begin, lines at the xs, end → 0 when all appended.
    int DefineBlock(const std::vector<double>& xs) {
        Fresh(kTypeCodeBlockBegin);
        int result = EntityAppendToBlock();
        for (const double x : xs) {
            LegacyEntityRecord& r = Fresh(kTypeCodeLine);
            r.P1 = Point3(x, 0, 0);
            result |= EntityAppendToBlock();
        }
        Fresh(kTypeCodeBlockEnd);
        result |= EntityAppendToBlock();
        IgnoreResult(CurrentObjectRelease());
        return result;
    }
};

}  // namespace entity_walk_world
}  // namespace drafter
