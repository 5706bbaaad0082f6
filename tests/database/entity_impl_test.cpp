// Tests of the entity implementation base: compact property storage, neighbours, the common entity header
// per filer kind with its writer twin, the graphics notification and the block markers.
#include "database/entity/entity_impl.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/filing/filer.h"
#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/core/object_factory.h"
#include "database/core/object_open.h"
#include "foundation/memory.h"
#include "foundation/object_base.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace {

using testing::ExitedWithCode;

// ---- A filer that files a script of tagged values ---------------------------------------------------------

enum class Op {
    kHardOwner,
    kHardPointer,
    kSoftPointer,
    kRelative,
    kBool,
    kByte,
    kCount,
    kInt32,
    kUInt16,
    kDouble,
    kString
};

const char* OpName(Op op) {
    static const char* const names[] = {"hard owner", "hard pointer", "soft pointer", "relative",
                                        "bool",       "byte",         "count",        "int32",
                                        "uint16",     "double",       "string"};
    return names[static_cast<int>(op)];
}

struct Item {
    Op op;
    std::uint64_t value;
    bool operator==(const Item& other) const { return op == other.op && value == other.value; }
};

std::ostream& operator<<(std::ostream& out, const Item& item) {
    return out << "{" << OpName(item.op) << " " << std::hex << item.value << std::dec << "}";
}

std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

// Reads serve the script in order (another operation than the next item's is a failure, 150; past the
// end, 41); writes append to it. Relative ids record the own id they were filed against.
class ScriptFiler : public FilerBase {
public:
    explicit ScriptFiler(FilerKind kind, std::vector<Item> script = {})
        : items(std::move(script)), kind_(kind) {}
    FilerKind Kind() const override { return kind_; }

    int ReadHardOwnerId(ObjectId* out) override { return Take(Op::kHardOwner, out); }
    int WriteHardOwnerId(ObjectId id) override { return Put(Op::kHardOwner, id); }
    int ReadHardPointerId(ObjectId* out) override { return Take(Op::kHardPointer, out); }
    int WriteHardPointerId(ObjectId id) override { return Put(Op::kHardPointer, id); }
    int ReadSoftPointerId(ObjectId* out) override { return Take(Op::kSoftPointer, out); }
    int WriteSoftPointerId(ObjectId id) override { return Put(Op::kSoftPointer, id); }
    int ReadRelativeId(ObjectId* out, ObjectId own) override {
        ownIds.push_back(own);
        return Take(Op::kRelative, out);
    }
    int WriteRelativeId(ObjectId id, ObjectId own) override {
        ownIds.push_back(own);
        return Put(Op::kRelative, id);
    }
    int ReadBool(bool* out) override { return Take(Op::kBool, out); }
    int WriteBool(bool value) override { return Put(Op::kBool, value ? 1 : 0); }
    int ReadByte(std::uint8_t* out) override { return Take(Op::kByte, out); }
    int WriteByte(std::uint8_t value) override { return Put(Op::kByte, value); }
    int ReadCount(std::uint32_t* out) override { return Take(Op::kCount, out); }
    int WriteCount(std::uint32_t value) override { return Put(Op::kCount, value); }
    int ReadInt32(std::int32_t* out) override {
        std::uint32_t word = 0;
        const int status = Take(Op::kInt32, &word);
        if (status == kStatusOk) *out = static_cast<std::int32_t>(word);
        return status;
    }
    int WriteInt32(std::int32_t value) override { return Put(Op::kInt32, static_cast<std::uint32_t>(value)); }
    int ReadUInt16(std::uint16_t* out) override { return Take(Op::kUInt16, out); }
    int WriteUInt16(std::uint16_t value) override { return Put(Op::kUInt16, value); }
    int ReadDouble(double* out) override {
        std::uint64_t bits = 0;
        const int status = Take(Op::kDouble, &bits);
        if (status == kStatusOk) std::memcpy(out, &bits, sizeof bits);
        return status;
    }
    int WriteDouble(double value) override { return Put(Op::kDouble, Bits(value)); }
    int ReadString(char** holder) override {
        std::uint64_t ignored = 0;
        const int status = Take(Op::kString, &ignored);
        if (status == kStatusOk) {
            MemFree(*holder);
            *holder = static_cast<char*>(MemAlloc(5));
            std::memcpy(*holder, "name", 5);
        }
        return status;
    }
    int WriteString(const char* text) override { return Put(Op::kString, text ? std::strlen(text) : 0); }

    std::vector<Item> items;
    std::size_t next = 0;
    std::vector<ObjectId> ownIds;

private:
    template <typename T>
    int Take(Op op, T* out) {
        if (Status() != kStatusOk) return Status();
        if (next >= items.size()) {
            SetStatus(kStatusEndOfData);
            return Status();
        }
        if (items[next].op != op) {
            ADD_FAILURE() << "item " << next << ": read " << OpName(op) << ", script has " << items[next];
            SetStatus(kStatusFailed);
            return Status();
        }
        *out = static_cast<T>(items[next++].value);
        return kStatusOk;
    }
    int Put(Op op, std::uint64_t value) {
        if (Status() != kStatusOk) return Status();
        items.push_back({op, value});
        return kStatusOk;
    }

    FilerKind kind_;
};

// ---- Public objects of the fixture ------------------------------------------------------------------------

// A marker's public object (the markers' public classes do not exist yet).
class MarkerPublic : public ApiEntity {
public:
    explicit MarkerPublic(bool begin) : ApiEntity(PlainTag{}) {
        SetImpl(begin ? EntityBlockBeginImplCreate(this) : EntityBlockEndImplCreate(this));
    }
};

// An owner that records the sub-object notices it gets.
class NoticeOwner : public ApiObject {
public:
    void SubObjectNotice(ApiObject* sub) override { notices.push_back(sub); }
    std::vector<ApiObject*> notices;
};

// The graphics reactor of the tests and a plain reactor beside it.
class GraphicsProbe : public EntityGraphicsReactor {
public:
    void GraphicsChanged(ApiObject* entity) override { told.push_back(entity); }
    std::vector<ApiObject*> told;
};

class PlainProbe : public ObjectReactor {
public:
    void ModifiedAtClose(ApiObject*) override { ++closes; }
    int closes = 0;
};

// A list a marker may own; counts its deletions.
class PendingList : public ObjectBase {
public:
    ~PendingList() override { ++deleted; }
    static inline int deleted = 0;
};

std::vector<ApiObject*> g_changed;
void ChangedReceiver(ApiObject* entity) {
    g_changed.push_back(entity);
}

// A database made by the object factory with its handle table, the three special linetypes set; entities
// made through the factory and placed on nodes of its table.
class EntityImplFixture : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_NE(nullptr, ClassTableCreate());
        ASSERT_NE(nullptr, RootClassRegister());
        ApiObjectClassesRegister();
        ObjectReactorClassRegister();
        EntityBlockBeginImplClassRegister();
        EntityBlockEndImplClassRegister();
        previousFactory_ = ObjectFactoryInstall(&factory_);
        database_ = MakeDatabase();
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        for (int i = 0; i < 3; ++i) {
            special_[i] = IdOf(0x10 + static_cast<std::uint32_t>(i));
            db_->SetSpecialLinetypeId(i, special_[i]);
        }
        g_changed.clear();
        PendingList::deleted = 0;
        oldReceiver_ = EntityChangedHookSet(&ChangedReceiver);
    }
    void TearDown() override {
        EntityChangedHookSet(oldReceiver_);
        CurrentDatabaseWrapperSet(nullptr);
        for (ApiObject* object : objects_) {
            ObjectImpl(object)->ForceClose();
            ObjectImpl(object)->Detach();
            delete object;
        }
        for (ApiDatabase* database : databases_) delete database;
        ObjectFactoryInstall(previousFactory_);
        ClassTableDestroy();
        ServiceRegistryDelete();
    }

    ApiDatabase* MakeDatabase() {
        auto* database = new ApiDatabase(0);
        databases_.push_back(database);
        EXPECT_EQ(kStatusOk, DatabaseImplOf(database)->EnsureHandleTable());
        return database;
    }
    // The node of a handle (made when absent) of a database's table.
    HandleNode* NodeOf(std::uint32_t handle, ApiDatabase* database = nullptr) {
        HandleNode* node = nullptr;
        HandleTable* table = DatabaseImplOf(database ? database : database_)->Handles();
        EXPECT_EQ(kStatusOk, HandleTableFindOrCreate(table, Handle64{handle, 0}, &node));
        return node;
    }
    ObjectId IdOf(std::uint32_t handle) { return ObjectIdFromNode(NodeOf(handle)); }

    // A new entity (open for write, not attached).
    EntityImpl* NewEntity(ApiObject** outObject = nullptr) {
        auto* object = new ApiEntity();
        objects_.push_back(object);
        if (outObject) *outObject = object;
        return EntityImplOf(ObjectImpl(object));
    }
    // A new entity attached to the node of the handle.
    EntityImpl* EntityAt(std::uint32_t handle, ApiObject** outObject = nullptr,
                         ApiDatabase* database = nullptr) {
        EntityImpl* entity = NewEntity(outObject);
        entity->Attach(NodeOf(handle, database));
        return entity;
    }
    EntityMarkerImpl* MarkerAt(bool begin, std::uint32_t handle, ApiObject** outObject = nullptr) {
        auto* object = new MarkerPublic(begin);
        objects_.push_back(object);
        if (outObject) *outObject = object;
        auto* marker = static_cast<EntityMarkerImpl*>(ObjectImpl(object));
        marker->Attach(NodeOf(handle));
        return marker;
    }

    ObjectFactory factory_;
    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
    ObjectId special_[3] = {};
    std::vector<ApiObject*> objects_;
    std::vector<ApiDatabase*> databases_;

private:
    ApiFactoryInterface* previousFactory_ = nullptr;
    EntityChangedReceiver oldReceiver_ = nullptr;
};

using EntityImplTest = EntityImplFixture;
using EntityImplDeathTest = EntityImplFixture;
using EntityMarkerTest = EntityImplFixture;
using EntityMarkerDeathTest = EntityImplFixture;

// The entity slots present, as a mask in slot order (prev, scale, linetype, next, derived...).
std::uint32_t SlotMask(const EntityImpl* entity) {
    std::uint32_t mask = 0;
    for (int slot = 0; slot < kEntitySlotCount; ++slot) {
        if (entity->EntitySlotPresent(slot)) mask |= 1u << slot;
    }
    return mask;
}

constexpr std::uint32_t kPrev = 1u << kEntitySlotPrev;
constexpr std::uint32_t kScale = 1u << kEntitySlotScale;
constexpr std::uint32_t kLinetype = 1u << kEntitySlotLinetype;
constexpr std::uint32_t kNext = 1u << kEntitySlotNext;

// ---- Construction and the factory -------------------------------------------------------------------------

TEST_F(EntityImplTest, NewEntityCarriesExplicitNullsAndTheEntityFlags) {
    // Made by the factory for ApiEntity.
    EntityImpl* entity = NewEntity();
    ASSERT_NE(nullptr, entity);
    EXPECT_EQ(EntityImplClassDesc(), entity->ClassDesc());
    EXPECT_EQ(entity, KindCast<EntityImpl>(static_cast<ObjectBase*>(entity)));
    EXPECT_EQ(0x8008u, entity->Flags() & (kDbFlagEntity | kDbFlagGraphicsChanged | kDbFlagPageable));
    EXPECT_EQ(257, EntityGetColorIndex(entity));
    EXPECT_EQ(0, EntityGetVisibility(entity));
    EXPECT_EQ(1.0, EntityGetLinetypeScale(entity));
    // Unattached: neighbours and linetype are explicit null slots.
    EXPECT_EQ(kEntityLinetypeExplicit, entity->LinetypeBits());
    EXPECT_EQ(kPrev | kLinetype | kNext, SlotMask(entity));
    EXPECT_EQ(4, entity->SlotCount());
    EXPECT_EQ(kNullObjectId, EntityGetLinetypeId(entity));
    EXPECT_EQ(kNullObjectId, EntityGetPrevId(entity));
    EXPECT_EQ(kNullObjectId, EntityGetNextId(entity));

    // With object paging on the entity is pageable as well, and its tracked storage (which then carries
    // the paging header) goes back through the factory's destroy without harm.
    g_objectPaging.enabled = true;
    g_objectPaging.heapShare = ~std::size_t{0} >> 1;
    auto* paged = new ApiEntity();
    EXPECT_EQ(0x800Cu,
              ObjectImpl(paged)->Flags() & (kDbFlagEntity | kDbFlagGraphicsChanged | kDbFlagPageable));
    delete paged;
    g_objectPaging = ObjectPagingSettings{};
}

// ---- Compact storage --------------------------------------------------------------------------------------

// One entity changed step by step: after each change the linetype bits, the slots present and the values.
TEST_F(EntityImplTest, PropertyChangesKeepTheCompactForm) {
    EntityImpl* entity = EntityAt(0x41);
    const ObjectId before = IdOf(0x40);
    const ObjectId after = IdOf(0x42);
    const ObjectId far = IdOf(0x300);
    const ObjectId other = IdOf(0x77);
    // Attached with its explicit nulls; make the neighbours implicit first.
    ASSERT_EQ(kStatusOk, EntitySetPrevId(entity, before));
    ASSERT_EQ(kStatusOk, EntitySetNextId(entity, after));

    enum What { kLinetypeId, kScaleValue, kPrevId, kNextId };
    struct Step {
        What what;
        ObjectId id;
        double scale;
        std::uint32_t bits;
        std::uint32_t slots;
    };
    const Step steps[] = {
        {kLinetypeId, special_[1], 0, 1, 0},                     // a special id: its index, no slot
        {kLinetypeId, other, 0, 3, kLinetype},                   // any other id: the explicit slot
        {kLinetypeId, special_[2], 0, 2, 0},                     // back to a special one: the slot goes
        {kScaleValue, 0, 2.5, 2, kScale},                        // a scale other than 1.0: its slot
        {kLinetypeId, kNullObjectId, 0, 3, kScale | kLinetype},  // the null id is explicit
        {kPrevId, far, 0, 3, kPrev | kScale | kLinetype},        // a distant neighbour is stored
        {kNextId, far, 0, 3, kPrev | kScale | kLinetype | kNext},
        {kScaleValue, 0, 1.0, 3, kPrev | kLinetype | kNext},  // 1.0: no slot
        {kPrevId, before, 0, 3, kLinetype | kNext},           // the node just before: implicit
        {kNextId, after, 0, 3, kLinetype},                    // the node just after: implicit
        {kLinetypeId, special_[0], 0, 0, 0},
    };
    double scale = 1.0;
    ObjectId linetype = kNullObjectId;
    ObjectId prev = before;
    ObjectId next = after;
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(n++);
        switch (step.what) {
            case kLinetypeId:
                ASSERT_EQ(kStatusOk, EntityStoreLinetype(entity, step.id));
                linetype = step.id;
                break;
            case kScaleValue:
                ASSERT_EQ(kStatusOk, EntitySetLinetypeScale(entity, step.scale));
                scale = step.scale;
                break;
            case kPrevId:
                ASSERT_EQ(kStatusOk, EntitySetPrevId(entity, step.id));
                prev = step.id;
                break;
            case kNextId:
                ASSERT_EQ(kStatusOk, EntitySetNextId(entity, step.id));
                next = step.id;
                break;
        }
        EXPECT_EQ(step.bits, entity->LinetypeBits());
        EXPECT_EQ(step.slots, SlotMask(entity));
        EXPECT_EQ(1 + std::popcount(step.slots), entity->SlotCount());
        EXPECT_EQ(linetype, EntityGetLinetypeId(entity));
        EXPECT_EQ(scale, EntityGetLinetypeScale(entity));
        EXPECT_EQ(prev, EntityGetPrevId(entity));
        EXPECT_EQ(next, EntityGetNextId(entity));
    }
}

TEST_F(EntityImplTest, EntitySlotsFollowBaseSlotsInTheirOrder) {
    EntityImpl* entity = EntityAt(0x41);
    const ObjectId dictionary = IdOf(0x90);
    const ObjectId explicitLinetype = IdOf(0x91);
    const ObjectId prev = IdOf(0x92);
    const ObjectId next = IdOf(0x93);
    // Set in an order other than the slots' own.
    ASSERT_EQ(kStatusOk, EntitySetNextId(entity, next));
    ASSERT_EQ(kStatusOk, EntityStoreLinetypeScale(entity, -0.75));
    ASSERT_EQ(kStatusOk, EntityStoreLinetype(entity, explicitLinetype));
    ASSERT_EQ(kStatusOk, EntitySetPrevId(entity, prev));
    ASSERT_EQ(kStatusOk, DbObjectSetExtDictId(entity, dictionary));

    // Owner, extension dictionary, then previous id, scale (one word), linetype, next id.
    ASSERT_EQ(6, entity->SlotCount());
    EXPECT_EQ(dictionary, entity->SlotWord(1));
    EXPECT_EQ(prev, entity->SlotWord(2));
    double scale = 0;
    const std::uintptr_t word = entity->SlotWord(3);
    std::memcpy(&scale, &word, sizeof scale);
    EXPECT_EQ(-0.75, scale);
    EXPECT_EQ(explicitLinetype, entity->SlotWord(4));
    EXPECT_EQ(next, entity->SlotWord(5));

    // The base slot goes: the entity slots move down and keep their values, also in the closed form.
    ASSERT_EQ(kStatusOk, DbObjectSetExtDictId(entity, kNullObjectId));
    entity->CompactSlots();
    ASSERT_EQ(5, entity->SlotCount());
    EXPECT_EQ(prev, EntityGetPrevId(entity));
    EXPECT_EQ(-0.75, EntityGetLinetypeScale(entity));
    EXPECT_EQ(explicitLinetype, EntityGetLinetypeId(entity));
    EXPECT_EQ(next, EntityGetNextId(entity));

    // Down to no slot at all: the array collapses to the owner alone and the owner survives.
    DbObjectSetOwnerId(entity, dictionary);
    ASSERT_EQ(kStatusOk, EntitySetPrevId(entity, IdOf(0x40)));
    ASSERT_EQ(kStatusOk, EntitySetNextId(entity, IdOf(0x42)));
    ASSERT_EQ(kStatusOk, EntitySetLinetypeScale(entity, 1.0));
    ASSERT_EQ(kStatusOk, EntityStoreLinetype(entity, special_[0]));
    EXPECT_EQ(1, entity->SlotCount());
    EXPECT_TRUE(entity->SlotsCollapsed());
    EXPECT_EQ(dictionary, DbObjectGetOwnerId(entity));
    // And up again from the collapsed form.
    ASSERT_EQ(kStatusOk, EntitySetLinetypeScale(entity, 3.0));
    EXPECT_EQ(3.0, EntityGetLinetypeScale(entity));
    EXPECT_EQ(dictionary, DbObjectGetOwnerId(entity));
}

TEST_F(EntityImplTest, ColourVisibilityAndLoadMarkerKeepTheirBitsApart) {
    EntityImpl* entity = NewEntity();
    const std::uint32_t others = entity->EntityFlags() & ~(kEntityColorMask | kEntityHeaderFlagsMask);
    EntitySetColorIndex(entity, 256);
    EXPECT_EQ(kStatusOk, EntitySetVisibility(entity, 1));
    EXPECT_EQ(256, EntityGetColorIndex(entity));
    EXPECT_EQ(1, EntityGetVisibility(entity));
    EntitySetColorIndex(entity, 0x3FF);  // only the low 9 bits are a colour
    // Visibility is bit 9 alone: 0 or 1, anything else refused; bit 10 is the load marker.
    EXPECT_EQ(kStatusValueOutOfRange, EntitySetVisibility(entity, 2));
    EntitySetLoadMarker(entity);
    EXPECT_EQ(0x1FF, EntityGetColorIndex(entity));
    EXPECT_EQ(1, EntityGetVisibility(entity));
    EXPECT_EQ(2, EntityLoadMarker(entity));
    EXPECT_EQ(kStatusOk, EntitySetVisibility(entity, 0));
    EXPECT_EQ(2, EntityLoadMarker(entity));
    EXPECT_EQ(others, entity->EntityFlags() & ~(kEntityColorMask | kEntityHeaderFlagsMask));
    entity->SetLayerField(IdOf(0x55));
    EXPECT_EQ(IdOf(0x55), EntityGetLayerId(entity));
}


TEST_F(EntityImplTest, CompanionRecordTakesItsSizeFromTheTopBitOfTheFirstWord) {
    struct Case {
        std::uint32_t first;
        std::size_t size;
    };
    // Bit 30 is a flag of the record and does not select the form.
    const Case cases[] = {{0x00000005u, kEntityCompanionShortSize},
                          {0x40000000u, kEntityCompanionShortSize},
                          {0x80000005u, kEntityCompanionLongSize},
                          {0xC0000000u, kEntityCompanionLongSize}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // Exactly the record's bytes: reading past them is caught by the address sanitizer.
        std::vector<std::uint8_t> bytes(c.size);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x10 + i);
        std::memcpy(bytes.data(), &c.first, sizeof c.first);
        bytes.shrink_to_fit();
        void* record = nullptr;
        ASSERT_EQ(kStatusOk, EntityCompanionRead(bytes.data(), &record));
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(0, std::memcmp(record, bytes.data(), c.size));
        // The entity owns the record from then on and frees it with itself.
        EntityImpl* entity = NewEntity();
        EntityCompanionSet(entity, record);
        EXPECT_EQ(record, EntityCompanionGet(entity));
    }
}
TEST_F(EntityImplTest, SpecialLinetypesComeFromTheEntitysDatabaseElseTheCurrentOne) {
    ApiDatabase* current = MakeDatabase();
    DatabaseImplOf(current)->SetSpecialLinetypeId(1, special_[0]);  // another database's index 1
    CurrentDatabaseWrapperSet(current);

    // Unattached: the current database decides.
    EntityImpl* loose = NewEntity();
    ASSERT_EQ(kStatusOk, EntityStoreLinetype(loose, special_[0]));
    EXPECT_EQ(1u, loose->LinetypeBits());
    EXPECT_EQ(special_[0], EntityGetLinetypeId(loose));

    // Attached: its own database decides, whatever is current.
    EntityImpl* own = EntityAt(0x41);
    ASSERT_EQ(kStatusOk, EntityStoreLinetype(own, special_[0]));
    EXPECT_EQ(0u, own->LinetypeBits());

    // Without any database every id is explicit, and an index resolves to null.
    CurrentDatabaseWrapperSet(nullptr);
    EntityImpl* alone = NewEntity();
    ASSERT_EQ(kStatusOk, EntityStoreLinetype(alone, special_[0]));
    EXPECT_EQ(kEntityLinetypeExplicit, alone->LinetypeBits());
    EXPECT_EQ(special_[0], EntityGetLinetypeId(alone));
    EXPECT_EQ(kNullObjectId, EntityGetLinetypeId(loose));

    // A database whose special ids are still null never takes the null id for one of them.
    DatabaseImplOf(current)->SetSpecialLinetypeId(0, kNullObjectId);
    CurrentDatabaseWrapperSet(current);
    ASSERT_EQ(kStatusOk, EntityStoreLinetype(alone, kNullObjectId));
    EXPECT_EQ(kEntityLinetypeExplicit, alone->LinetypeBits());
}

// The purge reads an entity's layer and linetype without the open check; open, they are the getters'.
TEST_F(EntityImplTest, PurgeAccessorsReadLayerAndLinetypeOfAClosedEntity) {
    const ObjectId layer = IdOf(0x20);
    EntityImpl* entity = EntityAt(0x41);
    entity->SetLayerField(layer);
    struct Case {
        ObjectId linetype;
        std::uint32_t bits;
    } cases[] = {{special_[0], 0u}, {special_[2], 2u}, {IdOf(0x30), kEntityLinetypeExplicit}};
    for (const Case& c : cases) {
        entity->SetOpenMode(kOpenModeWrite);
        ASSERT_EQ(kStatusOk, EntityStoreLinetype(entity, c.linetype));
        ASSERT_EQ(c.bits, entity->LinetypeBits());
        EXPECT_EQ(EntityGetLinetypeId(entity), EntityReferenceId(entity));
        EXPECT_EQ(EntityGetLayerId(entity), EntityOwnedId(entity));
        entity->SetOpenMode(kOpenModeClosed);
        EXPECT_EQ(c.linetype, EntityReferenceId(entity));
        EXPECT_EQ(layer, EntityOwnedId(entity));
    }
}

// ---- Neighbours -------------------------------------------------------------------------------------------

TEST_F(EntityImplTest, ReattachingTurnsImplicitNeighboursExplicitAndBack) {
    EntityImpl* entity = EntityAt(0x41);
    const ObjectId before = IdOf(0x40);
    const ObjectId after = IdOf(0x42);
    ASSERT_EQ(kStatusOk, EntitySetPrevId(entity, before));
    ASSERT_EQ(kStatusOk, EntitySetNextId(entity, after));
    ASSERT_EQ(0u, SlotMask(entity) & (kPrev | kNext));

    HandleNode* home = entity->Node();
    HandleNode* distant = NodeOf(0x1000);
    entity->Attach(distant);
    home->word0 = 0;  // the mover gives the old node up
    EXPECT_EQ(kPrev | kNext, SlotMask(entity) & (kPrev | kNext));
    EXPECT_EQ(before, EntityGetPrevId(entity));
    EXPECT_EQ(after, EntityGetNextId(entity));
    EXPECT_EQ(ImplPublicObject(entity), HandleNodeObject(distant));

    entity->Attach(home);
    distant->word0 = 0;
    EXPECT_EQ(0u, SlotMask(entity) & (kPrev | kNext));
    EXPECT_EQ(before, EntityGetPrevId(entity));

    // Detached, the links stay as explicit ids.
    entity->Detach();
    EXPECT_EQ(nullptr, entity->Node());
    EXPECT_EQ(kPrev | kNext, SlotMask(entity) & (kPrev | kNext));
    EXPECT_EQ(before, EntityGetPrevId(entity));
    EXPECT_EQ(after, EntityGetNextId(entity));
}

TEST_F(EntityImplTest, FirstNodeOfABlockHasNoImplicitPrevious) {
    // A handle far from every other starts a node block of its own: nothing lies before its node.
    EntityImpl* entity = EntityAt(0x200000);
    ASSERT_EQ(0, entity->Node() - HandleNodeBlockOf(entity->Node())->nodes);
    ASSERT_EQ(kStatusOk, EntitySetPrevId(entity, kNullObjectId));
    EXPECT_FALSE(entity->EntitySlotPresent(kEntitySlotPrev));
    EXPECT_EQ(kNullObjectId, EntityGetPrevId(entity));
}

TEST_F(EntityImplTest, NeighbourWalkPassesOverErasedEntities) {
    // a -> b (erased) -> c, and d, a plain object that is erased.
    EntityImpl* a = EntityAt(0x41);
    EntityImpl* b = EntityAt(0x60);
    EntityImpl* c = EntityAt(0x61);
    auto* plain = new ApiObject();
    objects_.push_back(plain);
    ObjectImpl(plain)->Attach(NodeOf(0x70));
    const ObjectId bId = ObjectIdFromNode(b->Node());
    const ObjectId cId = ObjectIdFromNode(c->Node());
    ASSERT_EQ(kStatusOk, EntitySetNextId(a, bId));
    ASSERT_EQ(kStatusOk, EntitySetNextId(b, cId));
    ASSERT_EQ(kStatusOk, EntitySetPrevId(c, bId));
    ASSERT_EQ(kStatusOk, EntitySetPrevId(b, ObjectIdFromNode(a->Node())));
    b->Node()->flags |= kHandleNodeErased;

    ObjectId out = kNullObjectId;
    EXPECT_EQ(kStatusOk, EntityNextId(a, &out, 0));
    EXPECT_EQ(bId, out);
    EXPECT_EQ(kStatusOk, EntityNextId(a, &out, 1));
    EXPECT_EQ(cId, out);
    EXPECT_EQ(kStatusOk, EntityPrevId(c, &out, 1));
    EXPECT_EQ(ObjectIdFromNode(a->Node()), out);

    // An erased neighbour that is no entity.
    ASSERT_EQ(kStatusOk, EntitySetNextId(b, ObjectIdFromNode(ObjectImpl(plain)->Node())));
    ObjectImpl(plain)->Node()->flags |= kHandleNodeErased;
    EXPECT_EQ(kStatusNotAnEntity, EntityNextId(a, &out, 1));

    // Erased entities linked in a ring end the walk instead of looping.
    ASSERT_EQ(kStatusOk, EntitySetNextId(b, ObjectIdFromNode(c->Node())));
    ASSERT_EQ(kStatusOk, EntitySetNextId(c, bId));
    c->Node()->flags |= kHandleNodeErased;
    EXPECT_EQ(kStatusFailed, EntityNextId(a, &out, 1));

    // The container's setters store and mark the node changed.
    a->Node()->flags |= kHandleNodeStateInFile;
    EXPECT_EQ(kStatusOk, EntityNextIdSet(a, cId));
    EXPECT_EQ(cId, EntityGetNextId(a));
    EXPECT_EQ(kHandleNodeStateResidentOnly, HandleNodeStateOf(a->Node()));
}

// ---- Open checks and undo ---------------------------------------------------------------------------------

struct UndoSpy {
    static inline int snapshots = 0;
    static inline std::vector<int> kinds;
    static int Enabled(const DbObjectImpl*) { return 1; }
    static int Take(DbObjectImpl*, int, int kind) {
        ++snapshots;
        kinds.push_back(kind);
        return 1;  // nothing stored: the next setter asks again
    }
};

TEST_F(EntityImplTest, SettersRecordUndoButTheHeaderReadDoesNot) {
    EntityImpl* entity = EntityAt(0x41);
    entity->SetFlags(entity->Flags() & ~kDbFlagNew);
    UndoSpy::snapshots = 0;
    UndoSpy::kinds.clear();
    DbObjectUndoEnabledHook oldEnabled = DbObjectSetUndoEnabledHook(&UndoSpy::Enabled);
    DbObjectTakeSnapshotHook oldTake = DbObjectSetTakeSnapshotHook(&UndoSpy::Take);

    EntitySetColorIndex(entity, 1);
    EntitySetVisibility(entity, 1);
    EntitySetLayerId(entity, IdOf(0x50));
    EntitySetLinetype(entity, special_[1]);
    EntitySetLinetypeScale(entity, 2.0);
    EntitySetPrevId(entity, IdOf(0x50));
    EntitySetNextId(entity, IdOf(0x50));
    EXPECT_EQ(7, UndoSpy::snapshots);
    EXPECT_EQ(std::vector<int>(7, kUndoKindSetter), UndoSpy::kinds);

    UndoSpy::snapshots = 0;
    ScriptFiler filer(kFilerKindMemory, {{Op::kSoftPointer, 0},
                                         {Op::kCount, 0},
                                         {Op::kHardOwner, 0},
                                         {Op::kHardPointer, IdOf(0x51)},
                                         {Op::kHardPointer, special_[2]},
                                         {Op::kSoftPointer, 0},
                                         {Op::kSoftPointer, 0},
                                         {Op::kUInt16, 3},
                                         {Op::kDouble, Bits(1.0)},
                                         {Op::kUInt16, 0}});
    EXPECT_EQ(kStatusOk, EntityImplReadBinary(entity, &filer));
    EXPECT_EQ(0, UndoSpy::snapshots);
    EXPECT_EQ(3, EntityGetColorIndex(entity));

    DbObjectSetUndoEnabledHook(oldEnabled);
    DbObjectSetTakeSnapshotHook(oldTake);
}

TEST_F(EntityImplDeathTest, SettersNeedAWriteOpenAndGettersAnOpen) {
    EntityImpl* entity = NewEntity();
    entity->SetOpenMode(1);
    EXPECT_EXIT(EntitySetLinetypeScale(entity, 2.0), ExitedWithCode(1), "not open for write");
    EXPECT_EXIT(EntitySetPrevId(entity, kNullObjectId), ExitedWithCode(1), "not open for write");
    entity->SetOpenMode(kOpenModeClosed);
    EXPECT_EXIT(EntityGetColorIndex(entity), ExitedWithCode(1), "not open");
    ObjectId out = kNullObjectId;
    EXPECT_EXIT(EntityNextId(entity, &out, 0), ExitedWithCode(1), "not open");
}

// ---- The entity header per filer kind ---------------------------------------------------------------------

// Each case reads into an entity of its own node; of the handles around it only the one before has a node
// where the case says so.
TEST_F(EntityImplTest, HeaderReadsPerKindAndTheWriterFilesTheSame) {
    const ObjectId layer = IdOf(0x20);
    const ObjectId linetype = IdOf(0x21);
    const ObjectId farPrev = IdOf(0x200);
    const ObjectId farNext = IdOf(0x201);
    using enum Op;
    // The object header of a new entity per kind (owner null, no reactors, no extension dictionary).
    const std::vector<Item> fileHeader = {
        {kBool, 0}, {kBool, 0}, {kRelative, 0}, {kCount, 0}, {kHardOwner, 0}};
    const std::vector<Item> memoryHeader = {{kSoftPointer, 0}, {kCount, 0}, {kHardOwner, 0}};
    const std::vector<Item> noOwnerHeader = {{kCount, 0}, {kHardOwner, 0}};
    const std::vector<Item> fullHeader = {{kBool, 0},  {kBool, 1},  {kByte, 0},
                                          {kBool, 0},  {kBool, 0},  {kRelative, 0},
                                          {kCount, 0}, {kCount, 0}, {kHardOwner, 0}};
    const std::vector<Item> tail = {{kUInt16, 5}, {kDouble, Bits(0.5)}, {kUInt16, 2}};

    enum Neighbours { kHandleBeforeOnly, kAdjacentNodes, kFar, kUnread };
    struct Case {
        const char* name;
        FilerKind kind;
        bool attached;
        std::vector<Item> header;
        std::vector<Item> body;  // after the object header, before the tail
        Neighbours neighbours;
        std::uint32_t linetypeBits;
        // What the writer files instead of the body, when it differs.
        std::vector<Item> written = {};
    };
    const std::vector<Case> cases = {
        // The handle after has no node, so the next link reads as null; null links are never adjacent,
        // so the writer files the two links as relative ids.
        {"file, by-layer linetype, adjacent handles",
         kFilerKindFile,
         true,
         fileHeader,
         {{kHardPointer, layer}, {kBool, 1}, {kBool, 1}},
         kHandleBeforeOnly,
         0,
         {{kHardPointer, layer}, {kBool, 1}, {kBool, 0}, {kRelative, IdOf(0x1140)}, {kRelative, 0}}},
        {"file, explicit linetype, relative ids",
         kFilerKindFile,
         true,
         fileHeader,
         {{kHardPointer, layer},
          {kBool, 0},
          {kHardPointer, linetype},
          {kBool, 0},
          {kRelative, farPrev},
          {kRelative, farNext}},
         kFar,
         3},
        {"full state, adjacent nodes",
         kFilerKindFullState,
         true,
         fullHeader,
         {{kHardPointer, layer}, {kBool, 0}, {kHardPointer, special_[2]}, {kBool, 1}},
         kAdjacentNodes,
         2},
        {"memory, soft pointers",
         kFilerKindMemory,
         true,
         memoryHeader,
         {{kHardPointer, layer},
          {kHardPointer, special_[1]},
          {kSoftPointer, farPrev},
          {kSoftPointer, farNext}},
         kFar,
         1},
        {"no owner: ends after the linetype",
         kFilerKindNoOwner,
         true,
         noOwnerHeader,
         {{kHardPointer, layer}, {kHardPointer, linetype}},
         kUnread,
         3},
        {"unattached: two 32-bit values",
         kFilerKindMemory,
         false,
         memoryHeader,
         {{kHardPointer, layer}, {kHardPointer, linetype}, {kInt32, farPrev}, {kInt32, farNext}},
         kFar,
         3},
    };
    std::uint32_t own = 0x1041;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        own += 0x100;
        EntityImpl* entity = c.attached ? EntityAt(own) : NewEntity();
        ObjectId prev = kNullObjectId;
        ObjectId next = kNullObjectId;
        switch (c.neighbours) {
            case kHandleBeforeOnly:
                prev = IdOf(own - 1);  // the handle after has no node: its neighbour is null
                break;
            case kAdjacentNodes:  // the nodes around the own node, whether their handles are in use or not
                prev = ObjectIdFromNode(entity->Node() - 1);
                next = ObjectIdFromNode(entity->Node() + 1);
                break;
            case kFar:
                prev = farPrev;
                next = farNext;
                break;
            case kUnread:
                break;
        }
        std::vector<Item> script = c.header;
        script.insert(script.end(), c.body.begin(), c.body.end());
        if (c.neighbours != kUnread) script.insert(script.end(), tail.begin(), tail.end());

        ScriptFiler in(c.kind, script);
        ASSERT_EQ(kStatusOk, EntityImplReadBinary(entity, &in));
        EXPECT_EQ(script.size(), in.next) << "every item read";
        EXPECT_EQ(layer, EntityGetLayerId(entity));
        EXPECT_EQ(c.linetypeBits, entity->LinetypeBits());
        if (c.neighbours != kUnread) {
            EXPECT_EQ(prev, EntityGetPrevId(entity));
            EXPECT_EQ(next, EntityGetNextId(entity));
            EXPECT_EQ(5, EntityGetColorIndex(entity));
            EXPECT_EQ(0.5, EntityGetLinetypeScale(entity));
            // Flag word 2: bit 1 is the load marker (bit 0 the visibility). A drawing file's marker is not
            // taken: it is set only when the layer and linetype are records read in, which these ids are not.
            EXPECT_EQ(0, EntityGetVisibility(entity));
            EXPECT_EQ(c.kind == kFilerKindFile ? 0 : 2, EntityLoadMarker(entity));
        } else {
            EXPECT_EQ(257, EntityGetColorIndex(entity)) << "nothing read after the linetype";
        }
        for (ObjectId id : in.ownIds) EXPECT_EQ(ObjectIdFromNode(entity->Node()), id);

        ScriptFiler out(c.kind);
        ASSERT_EQ(kStatusOk, EntityImplWriteBinary(entity, &out));
        std::vector<Item> expected = script;
        if (!c.written.empty()) {
            expected = c.header;
            expected.insert(expected.end(), c.written.begin(), c.written.end());
            expected.insert(expected.end(), tail.begin(), tail.end());
        }
        if (c.kind == kFilerKindFile && c.neighbours != kUnread) expected.back() = {Op::kUInt16, 0};
        EXPECT_EQ(expected, out.items);
    }
}

TEST_F(EntityImplTest, HeaderReadFailuresPassThrough) {
    using enum Op;
    EntityImpl* entity = EntityAt(0x41);
    // Cut after the layer: the filer's end status comes back and the linetype is left alone.
    ScriptFiler cut(
        kFilerKindFile,
        {{kBool, 0}, {kBool, 0}, {kRelative, 0}, {kCount, 0}, {kHardOwner, 0}, {kHardPointer, 7}});
    EXPECT_EQ(kStatusEndOfData, EntityImplReadBinary(entity, &cut));
    EXPECT_EQ(kEntityLinetypeExplicit, entity->LinetypeBits());
    // A filer that already failed reads nothing.
    ScriptFiler failed(kFilerKindMemory, {{kSoftPointer, 0}});
    failed.SetStatus(kStatusCrcMismatch);
    EXPECT_EQ(kStatusCrcMismatch, EntityImplReadBinary(entity, &failed));
    EXPECT_EQ(0u, failed.next);
}

// ---- Graphics notification --------------------------------------------------------------------------------

TEST_F(EntityImplTest, GraphicsNoticeNeedsAWriteOrUndoOpenAndTheChangedFlag) {
    ApiObject* object = nullptr;
    EntityImpl* entity = EntityAt(0x41, &object);
    GraphicsProbe graphics;
    PlainProbe plain;
    ASSERT_EQ(kStatusOk, entity->AddReactor(&plain));
    ASSERT_EQ(kStatusOk, entity->AddReactor(&graphics));
    CurrentDatabaseWrapperSet(database_);

    struct Case {
        std::uint8_t mode;
        bool changed;
        bool told;
    };
    const Case cases[] = {
        {kOpenModeWrite, true, true},
        {kOpenModeUndo, true, true},
        {kOpenModeWrite, false, false},
        {1, true, false},
        {kOpenModeWrite | kOpenModeNotify, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        graphics.told.clear();
        g_changed.clear();
        entity->SetOpenMode(c.mode);
        entity->SetFlags(c.changed ? entity->Flags() | kDbFlagGraphicsChanged
                                   : entity->Flags() & ~kDbFlagGraphicsChanged);
        EXPECT_EQ(kStatusOk, EntityNotifyGraphics(entity));
        EXPECT_EQ(c.told ? std::vector<ApiObject*>{object} : std::vector<ApiObject*>{}, graphics.told);
        EXPECT_EQ(c.told ? std::vector<ApiObject*>{object} : std::vector<ApiObject*>{}, g_changed);
        EXPECT_EQ(c.mode, entity->OpenMode()) << "the walk leaves the open byte as it was";
    }
    EXPECT_EQ(0, plain.closes);

    // An entity of a database that is not the current drawing's only tells its reactors.
    CurrentDatabaseWrapperSet(MakeDatabase());
    entity->SetOpenMode(kOpenModeWrite);
    entity->SetFlags(entity->Flags() | kDbFlagGraphicsChanged);
    graphics.told.clear();
    g_changed.clear();
    EntityNotifyGraphics(entity);
    EXPECT_EQ(1u, graphics.told.size());
    EXPECT_TRUE(g_changed.empty());
    entity->RemoveReactor(&plain);
    entity->RemoveReactor(&graphics);
}

TEST_F(EntityImplTest, WriteCloseOfANewEntityTellsTheDisplayOnce) {
    CurrentDatabaseWrapperSet(database_);
    ApiObject* object = nullptr;
    EntityImpl* entity = EntityAt(0x41, &object);
    GraphicsProbe graphics;
    ASSERT_EQ(kStatusOk, entity->AddReactor(&graphics));
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    EXPECT_EQ(std::vector<ApiObject*>{object}, graphics.told);
    EXPECT_EQ(std::vector<ApiObject*>{object}, g_changed);
    // The flag belonged to that open: a later write open that changes nothing graphic tells nobody.
    ApiObject* again = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&again, ObjectIdFromNode(entity->Node()), kOpenForWrite, 0));
    ASSERT_EQ(kStatusOk, ObjectClose(again));
    EXPECT_EQ(1u, graphics.told.size());
    ASSERT_EQ(kStatusOk, ObjectOpen(&again, ObjectIdFromNode(entity->Node()), kOpenForWrite, 0));
    entity->RemoveReactor(&graphics);
}

// ---- Block markers ----------------------------------------------------------------------------------------

TEST_F(EntityMarkerTest, PendingListHidesTheOwnerAndGoesWithTheMarker) {
    auto* object = new MarkerPublic(true);
    auto* marker = static_cast<EntityMarkerImpl*>(ObjectImpl(object));
    EXPECT_EQ(EntityBlockBeginImplClassDesc(), marker->ClassDesc());
    EXPECT_EQ(0, marker->HasGraphicsToSave());
    const ObjectId owner = IdOf(0x30);
    DbObjectSetOwnerId(marker, owner);

    auto* list = new PendingList();
    ASSERT_EQ(kStatusOk, EntityMarkerSetPendingList(marker, list));
    EXPECT_EQ(kNullObjectId, DbObjectGetOwnerId(marker));
    EXPECT_EQ(list, EntityMarkerPendingList(marker));
    // The list survives the closing compaction of the slot array.
    marker->CompactSlots();
    EXPECT_EQ(list, EntityMarkerPendingList(marker));

    EXPECT_EQ(list, EntityMarkerTakePendingList(marker));
    EXPECT_EQ(owner, DbObjectGetOwnerId(marker));
    EXPECT_EQ(0, PendingList::deleted);

    // Replaced lists and a list still held at destruction are deleted by the marker.
    ASSERT_EQ(kStatusOk, EntityMarkerSetPendingList(marker, list));
    ASSERT_EQ(kStatusOk, EntityMarkerSetPendingList(marker, new PendingList()));
    EXPECT_EQ(1, PendingList::deleted);
    delete object;
    EXPECT_EQ(2, PendingList::deleted);
}

TEST_F(EntityMarkerTest, BlockBeginDiscardsItsNameOnlyInTheFileKind) {
    using enum Op;
    const std::vector<Item> header = {{kBool, 0},      {kBool, 0},           {kRelative, 0}, {kCount, 0},
                                      {kHardOwner, 0}, {kHardPointer, 0},    {kBool, 1},     {kBool, 1},
                                      {kUInt16, 7},    {kDouble, Bits(1.0)}, {kUInt16, 0}};
    struct Case {
        bool begin;
        FilerKind kind;
        bool name;
    };
    const Case cases[] = {
        {true, kFilerKindFile, true},
        {false, kFilerKindFile, false},
        {true, kFilerKindMemory, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.begin << " " << c.kind);
        EntityMarkerImpl* marker = MarkerAt(c.begin, 0x41);
        std::vector<Item> script;
        if (c.kind == kFilerKindFile) {
            script = header;
        } else {
            script = {{kSoftPointer, 0},    {kCount, 0},       {kHardOwner, 0},   {kHardPointer, 0},
                      {kHardPointer, 0},    {kSoftPointer, 0}, {kSoftPointer, 0}, {kUInt16, 7},
                      {kDouble, Bits(1.0)}, {kUInt16, 0}};
        }
        if (c.name) script.push_back({kString, 4});
        ScriptFiler in(c.kind, script);
        ASSERT_EQ(kStatusOk, marker->ReadBinary(&in));
        EXPECT_EQ(script.size(), in.next);
        EXPECT_EQ(7, EntityGetColorIndex(marker));
        ScriptFiler out(c.kind);
        ASSERT_EQ(kStatusOk, marker->WriteBinary(&out));
        std::vector<Item> expected = script;
        if (c.kind == kFilerKindFile) {
            // The handles around have no nodes: the links read as null, and null links are never adjacent,
            // so the writer files them as two relative ids.
            expected[7] = {kBool, 0};
            expected.insert(expected.begin() + 8, {{kRelative, 0}, {kRelative, 0}});
        }
        ASSERT_EQ(expected.size(), out.items.size());
        if (c.name) {
            EXPECT_EQ((Item{kString, 0}), out.items.back()) << "an empty name is written";
        }
        marker->ForceClose();
        marker->Detach();
    }
}

TEST_F(EntityMarkerTest, CloseTellsTheOwnerAndPassesOverAMissingOne) {
    auto* owner = new NoticeOwner();
    objects_.push_back(owner);
    ObjectImpl(owner)->Attach(NodeOf(0x30));
    ASSERT_EQ(kStatusOk, ObjectClose(owner));
    const ObjectId ownerId = ObjectIdFromNode(ObjectImpl(owner)->Node());

    for (const bool begin : {true, false}) {
        SCOPED_TRACE(begin);
        owner->notices.clear();
        ApiObject* object = nullptr;
        EntityMarkerImpl* marker = MarkerAt(begin, begin ? 0x41 : 0x43, &object);
        DbObjectSetOwnerId(marker, ownerId);
        ASSERT_EQ(kStatusOk, ObjectClose(object));
        EXPECT_EQ(std::vector<ApiObject*>{object}, owner->notices);
        EXPECT_EQ(kOpenModeClosed, ObjectImpl(owner)->OpenMode()) << "the owner is closed again";

        // An erased owner is told as well.
        owner->notices.clear();
        HandleNodeResolve(ObjectImpl(owner)->Node())->flags |= kHandleNodeErased;
        ApiObject* again = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&again, ObjectIdFromNode(marker->Node()), kOpenForWrite, 0));
        ASSERT_EQ(kStatusOk, ObjectClose(again));
        EXPECT_EQ(1u, owner->notices.size());
        HandleNodeResolve(ObjectImpl(owner)->Node())->flags &= ~kHandleNodeErased;

        // An owner id whose node carries no object is passed over, and a held list means no owner.
        ASSERT_EQ(kStatusOk, ObjectOpen(&again, ObjectIdFromNode(marker->Node()), kOpenForWrite, 0));
        DbObjectSetOwnerId(marker, IdOf(0x31));
        owner->notices.clear();
        EXPECT_EQ(kStatusOk, ObjectClose(again));
        ASSERT_EQ(kStatusOk, ObjectOpen(&again, ObjectIdFromNode(marker->Node()), kOpenForWrite, 0));
        DbObjectSetOwnerId(marker, ownerId);
        ASSERT_EQ(kStatusOk, EntityMarkerSetPendingList(marker, new PendingList()));
        EXPECT_EQ(kStatusOk, ObjectClose(again));
        EXPECT_TRUE(owner->notices.empty());
    }
}

TEST_F(EntityMarkerDeathTest, AnOwnerThatCannotBeOpenedIsFatal) {
    auto* owner = new NoticeOwner();
    objects_.push_back(owner);
    ObjectImpl(owner)->Attach(NodeOf(0x30));
    ApiObject* object = nullptr;
    EntityMarkerImpl* marker = MarkerAt(false, 0x41, &object);
    DbObjectSetOwnerId(marker, ObjectIdFromNode(ObjectImpl(owner)->Node()));
    // The owner's reactor list is being walked: a notify open is refused with 85.
    ObjectImpl(owner)->SetOpenMode(kOpenModeWrite | kOpenModeWalk);
    EXPECT_EXIT(ObjectClose(object), ExitedWithCode(1), "");
    ObjectImpl(owner)->SetOpenMode(kOpenModeWrite);
}

}  // namespace
}  // namespace drafter
