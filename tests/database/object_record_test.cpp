// Tests of the object record of the drawing file: the size words, the CRC, the order of the record's
// items through the object writer, the graphics block of entities and the graphics setting.
#include "database/core/object_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/database_impl.h"
#include "database/core/db_object_root.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "foundation/class_families.h"
#include "foundation/crc16.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "tests/database/bytes_filer.h"

namespace drafter {
namespace {

// ---- The graphics bit and the size words ----------------------------------------------------------------

struct GraphicsCase {
    // The rows vary the class number around the edges 36/37, 39/40 and 499/500, where the rule
    // changes; bit is the answer expected for the three arguments before it.
    int classNumber;
    int setting;
    int hasGraphics;
    int bit;
};

TEST(ObjectRecordGraphicsBitTest, FollowsClassNumberAndSetting) {
    const GraphicsCase cases[] = {
        // Fixed classes never carry graphics, whatever the setting and the entity say.
        {0, 1, 1, 0},
        {1, 1, 1, 0},
        {36, 1, 1, 0},
        {36, 0, 1, 0},
        {40, 1, 1, 0},
        {41, 0, 1, 0},
        {498, 1, 1, 0},
        {499, 1, 1, 0},
        // 37 to 39 and from 500: setting 1 always.
        {37, 1, 0, 1},
        {38, 1, 0, 1},
        {39, 1, 1, 1},
        {500, 1, 0, 1},
        {70000, 1, 0, 1},
        // Setting 0: only when the entity has graphics to save.
        {37, 0, 1, 1},
        {37, 0, 0, 0},
        {500, 0, 1, 1},
        {500, 0, 0, 0},
        // Any other value: never.
        {500, 2, 1, 0},
        {39, -1, 1, 0},
        {500, 255, 1, 0},
    };
    for (const GraphicsCase& c : cases) {
        EXPECT_EQ(c.bit, ObjectRecordGraphicsBit(c.classNumber, c.setting, c.hasGraphics))
            << "class " << c.classNumber << " setting " << c.setting << " has " << c.hasGraphics;
    }
}

// count is the number of 16-bit words expected for size n. In rows with count 1, second is a
// filler 0 that the loop does not compare.
struct SizeCase {
    std::size_t n;
    int count;
    std::uint16_t first;
    std::uint16_t second;
};

// Bit 15 of the first word tells the reader that a second word follows, so one word can only hold
// sizes up to 0x7FFF. For 0x12345 the low 15 bits are 0x2345, the first word becomes 0xA345 and
// the second 0x12345 >> 15 = 2; reading back gives 0x2345 | 2 << 15 = 0x12345. The largest size
// fills both words with 0xFFFF, which decodes to 0x7FFFFFFF.
TEST(ObjectRecordSizeWordsTest, OneWordBelow0x8000AndTwoFromIt) {
    const SizeCase cases[] = {
        {0, 1, 0, 0},
        {1, 1, 1, 0},
        {0x7FFF, 1, 0x7FFF, 0},
        {0x8000, 2, 0x8000, 1},
        {0x8001, 2, 0x8001, 1},
        {0x12345, 2, static_cast<std::uint16_t>((0x12345 & 0x7FFF) | 0x8000), 0x12345 >> 15},
        {kObjectRecordMaxSize, 2, 0xFFFF, 0xFFFF},
    };
    for (const SizeCase& c : cases) {
        // No row expects 0xDEAD, so a word that the function reports but does not write fails the
        // comparison.
        std::uint16_t words[2] = {0xDEAD, 0xDEAD};
        ASSERT_EQ(c.count, ObjectRecordSizeWords(c.n, words)) << c.n;
        EXPECT_EQ(c.first, words[0]) << c.n;
        if (c.count == 2) {
            EXPECT_EQ(c.second, words[1]) << c.n;
            // The reader's formula gives the size back.
            EXPECT_EQ(c.n, (std::size_t{words[0]} & 0x7FFF) | (std::size_t{words[1]} << 15));
        }
    }
}

// ---- The graphics setting
// -----------------------------------------------------------------------------------

const char* g_settingValue = nullptr;
// The lookup hook is a plain function pointer and cannot carry state, so the current row's text
// comes in through g_settingValue. Names other than the graphics setting's get null, like a
// missing setting.
const char* LookupSetting(const char* name) {
    return std::strcmp(name, kEntityGraphicsSettingName) == 0 ? g_settingValue : nullptr;
}

TEST(ObjectRecordGraphicsSettingTest, ReadThroughTheSettingSeam) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {nullptr, kEntityGraphicsDefault},
        {"1", 1},
        {"0", 0},
        {"2", 2},
        {" 1 ", 1},
        {"-1", -1},
        {"yes", kEntityGraphicsDefault},
        {"", kEntityGraphicsDefault},
        {"1x", kEntityGraphicsDefault},
    };
    SettingLookupSet(&LookupSetting);
    for (const Case& c : cases) {
        g_settingValue = c.text;
        // Plants 77 before every load, so a load that left the old setting in place would show as
        // 77; without it a row could pass on what the previous row left.
        EntityGraphicsSettingSet(77);
        EntityGraphicsSettingLoad();
        EXPECT_EQ(c.value, EntityGraphicsSetting()) << (c.text ? c.text : "(missing)");
    }
    SettingLookupSet(nullptr);
    EntityGraphicsSettingSet(kEntityGraphicsDefault);
}

// ---- A test writer and a drawing filer ------------------------------------------------------------------

// Emits known bytes for each writer operation (one byte per bit, words least significant first) and logs
// the operations in order.
class TestWriter : public ObjectRecordWriter {
public:
    // One writer serves several records, so the bytes, the log and the status start afresh here.
    // padTo and onOwnId are left alone: tests set them on the writer before the record begins, and
    // they must still be in force when it is finished.
    void BeginRecord() override {
        bytes.clear();
        log.clear();
        SetStatus(kStatusOk);
        ++begun;
    }
    int WriteClassNumber(int classNumber) override {
        log.push_back("class");
        classNumber_ = classNumber;
        Put(static_cast<std::uint32_t>(classNumber), 2);
        return Status();
    }
    int WriteOwnHandle(const Handle64& handle) override {
        log.push_back("handle");
        Put(handle.low, 4);
        Put(handle.high, 4);
        return Status();
    }
    int WriteExtData(const ObjectBase* extData) override {
        log.push_back(extData ? "xdata" : "no-xdata");
        Put(extData ? 0xEF : 0xEE, 1);
        return Status();
    }
    // Spends a whole byte on the bit, so that later items stay on byte borders and tests can find
    // them by counting bytes.
    int WriteBit(int bit) override {
        log.push_back(bit ? "bit1" : "bit0");
        Put(bit ? 1 : 0, 1);
        return Status();
    }
    int WriteRawLong(std::uint32_t value) override {
        log.push_back("long");
        Put(value, 4);
        return Status();
    }
    std::uint64_t PositionBits() const override { return std::uint64_t{bytes.size()} * 8; }
    // Overwrites four bytes already written, lowest byte first, and leaves the end of the record
    // where it was. atBit is a bit position from PositionBits, always a multiple of 8 here: 88
    // means byte 11. All four bytes must be there already, since the loop does not grow the
    // vector.
    int PatchRawLong(std::uint64_t atBit, std::uint32_t value) override {
        log.push_back("patch");
        patchedAt = atBit;
        for (int i = 0; i < 4; ++i) bytes[atBit / 8 + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return Status();
    }
    // Calls the test's hook before the id goes out, that is, in the middle of a record. The
    // nesting test uses this point to start a second record while this writer is still busy.
    int WriteOwnId(ObjectId id) override {
        log.push_back("own-id");
        if (onOwnId) onOwnId();
        Put(id, 4);
        return Status();
    }
    // Pads up to padTo with 0xAB, which lets a test choose the exact record size; a record already
    // that long gets no padding.
    int FinishRecord() override {
        log.push_back("finish");
        while (bytes.size() < padTo) bytes.push_back(0xAB);
        return Status();
    }
    const std::uint8_t* RecordBytes() const override { return bytes.data(); }
    std::size_t RecordSize() const override { return bytes.size(); }
    // The only operation that looks at the status before writing, and it does not enter itself in
    // the log: the object's own data and the compiled graphics show up in bytes alone.
    int WriteBytes(const void* buffer, std::size_t count) override {
        if (Status() != kStatusOk) return Status();
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return Status();
    }

    void Put(std::uint32_t value, int n) {
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    std::vector<std::uint8_t> bytes;
    std::vector<std::string> log;
    std::size_t padTo = 0;
    std::uint64_t patchedAt = 0;
    int begun = 0;
    int classNumber_ = -1;
    void (*onOwnId)() = nullptr;
};

// The writers that MakeWriter made, in order and without ownership. Entries can outlive their
// writers, so a test may only follow pointers to writers still alive; g_writersDeleted tells how
// many are gone.
std::vector<TestWriter*> g_madeWriters;
int g_writersDeleted = 0;

class CountedWriter : public TestWriter {
public:
    ~CountedWriter() override { ++g_writersDeleted; }
};

ObjectRecordWriter* MakeWriter() {
    auto* writer = new CountedWriter();
    g_madeWriters.push_back(writer);
    return writer;
}

std::vector<std::uint8_t> g_graphics;
// Succeeds with a null pointer and count 0 when g_graphics is empty, else with a fresh MemAlloc
// block holding a copy, so the receiver does not get a pointer into the vector.
int CompileGraphics(ApiObject*, std::uint8_t** outBytes, std::size_t* outCount) {
    *outBytes = nullptr;
    *outCount = g_graphics.size();
    if (g_graphics.empty()) return kStatusOk;
    *outBytes = static_cast<std::uint8_t*>(MemAlloc(g_graphics.size()));
    std::memcpy(*outBytes, g_graphics.data(), g_graphics.size());
    return kStatusOk;
}

ClassDescriptor* g_recordObjectDesc = nullptr;
ClassDescriptor* g_recordEntityDesc = nullptr;

class RecordObject : public ApiObject {
public:
    ClassDescriptor* ClassDesc() const override { return g_recordObjectDesc; }
};

class RecordEntity : public ApiEntity {
public:
    ClassDescriptor* ClassDesc() const override { return g_recordEntityDesc; }
};

// The expected CRC word: the seeded register over the size words and the data.
std::uint16_t ExpectedCrc(const std::vector<std::uint8_t>& sizeAndData) {
    Crc16Register crc;
    Crc16Seed(&crc);
    Crc16UpdateState(&crc, sizeAndData.data(), sizeAndData.size());
    return Crc16Value(crc);
}

class ObjectRecordWriteTest : public testing::Test {
protected:
    // The steps build on one another: registry, services and object model come up first, and both
    // test classes must be registered before ClassResolveAll, as they give their parents by name.
    // Only then are a database and its objects made.
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        ClassRegisterInto(&g_recordObjectDesc, "DbRecordTestObject", "ApiObject", 0, nullptr, "RECORD_TEST",
                          "TestApp");
        ClassRegisterInto(&g_recordEntityDesc, "DbRecordTestEntity", "ApiEntity", 0, nullptr, "RECORD_ENTITY",
                          "TestApp");
        ClassResolveAll();
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        // Forgets the pointers of earlier tests without deleting the writers. Tests read
        // g_madeWriters[0] as the writer of their own first record, so the list has to start
        // empty.
        g_madeWriters.clear();
        g_writersDeleted = 0;
        g_graphics.clear();
        ObjectRecordWriterMakerSet(&MakeWriter);
        SegmentCompileHookSet(nullptr);
        EntityGraphicsSettingSet(kEntityGraphicsDefault);
    }
    // Goes back through SetUp in reverse: the hooks first, then the database while the classes of
    // its objects still exist, then model, services and registry, and the memory pools last.
    void TearDown() override {
        ObjectRecordWriterMakerSet(nullptr);
        SegmentCompileHookSet(nullptr);
        EntityGraphicsSettingSet(kEntityGraphicsDefault);
        delete database_;
        CurrentDatabaseWrapperSet(nullptr);
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        ObjectPoolDestroy();
        ItemPoolDestroy();
    }

    // An object added to the database (still open for write).
    template <typename T>
    T* Added(ObjectId* outId = nullptr) {
        // The database takes the object over, so tests do not delete it. EXPECT is used because
        // ASSERT returns without a value and cannot stand in a function that returns a pointer.
        auto* object = new T();
        ObjectId id = kNullObjectId;
        EXPECT_EQ(kStatusOk, db_->AddObject(&id, object));
        if (outId) *outId = id;
        return object;
    }

    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
};

// 0x8000 is the smallest size that needs two size words. They are 0x8000 and 1, written as 00 80
// 01 00, so the record takes 4 + 32768 + 2 = 32774 bytes in the drawing.
TEST_F(ObjectRecordWriteTest, RecordOf0x8000BytesHasTwoSizeWordsAndTheReadersCrc) {
    RecordObject* object = Added<RecordObject>();
    CrcBytesFiler drawing;
    // A writer that pads the object data to exactly 0x8000 bytes.
    struct Pad {
        static ObjectRecordWriter* Make() {
            auto* writer = static_cast<TestWriter*>(MakeWriter());
            writer->padTo = 0x8000;
            return writer;
        }
    };
    ObjectRecordWriterMakerSet(&Pad::Make);
    ASSERT_EQ(kStatusOk, DbObjectWriteRecord(object->Impl(), &drawing));

    ASSERT_EQ(4u + 0x8000u + 2u, drawing.bytes.size());
    EXPECT_EQ(0x00, drawing.bytes[0]);
    EXPECT_EQ(0x80, drawing.bytes[1]);
    EXPECT_EQ(0x01, drawing.bytes[2]);
    EXPECT_EQ(0x00, drawing.bytes[3]);
    const std::vector<std::uint8_t> covered(drawing.bytes.begin(), drawing.bytes.end() - 2);
    const std::uint16_t crc = ExpectedCrc(covered);
    EXPECT_EQ(crc & 0xFF, drawing.bytes[drawing.bytes.size() - 2]);  // low byte first
    EXPECT_EQ(crc >> 8, drawing.bytes[drawing.bytes.size() - 1]);
    // The data is the writer's, unchanged, and the CRC is off again.
    ASSERT_EQ(1u, g_madeWriters.size());
    EXPECT_EQ(0, std::memcmp(g_madeWriters[0]->bytes.data(), drawing.bytes.data() + 4, 0x8000));
    EXPECT_EQ(0, drawing.StatusRecord()->crcOn);
}

TEST_F(ObjectRecordWriteTest, SmallRecordFramesTheObjectDataInOrder) {
    ObjectId id = kNullObjectId;
    RecordObject* object = Added<RecordObject>(&id);
    CrcBytesFiler drawing;
    drawing.StatusRecord()->codePage = 42;
    ASSERT_EQ(kStatusOk, DbObjectWriteRecord(object->Impl(), &drawing));

    ASSERT_EQ(1u, g_madeWriters.size());
    TestWriter* writer = g_madeWriters[0];
    // "long" is a placeholder written before the object's data, and "patch" fills it in when the
    // end of the data is known. The data itself leaves no entry because WriteBytes does not log.
    const std::vector<std::string> expected = {"class", "handle", "no-xdata", "long",
                                               "patch", "own-id", "finish"};
    EXPECT_EQ(expected, writer->log);
    EXPECT_EQ(42, writer->StatusRecord()->codePage);
    EXPECT_EQ(DbObjectClassNumber(object->Impl()), writer->classNumber_);
    EXPECT_GE(writer->classNumber_, kClassNumberFirstFree);

    // The placeholder holds the bit position where the object's own data ended: the own id follows it.
    const std::size_t n = writer->bytes.size();
    ASSERT_GE(n, 4u);
    const std::size_t at = writer->patchedAt / 8;
    const std::uint32_t patched = writer->bytes[at] | writer->bytes[at + 1] << 8 |
                                  writer->bytes[at + 2] << 16 |
                                  static_cast<std::uint32_t>(writer->bytes[at + 3]) << 24;
    // The own id takes the last 4 bytes, so the data ends at byte n - 4; in a record of 40 bytes
    // the patched value would be 36 * 8 = 288.
    EXPECT_EQ((n - 4) * 8, patched);
    // The own id is the last item.
    std::uint32_t ownId = 0;
    std::memcpy(&ownId, writer->bytes.data() + n - 4, 4);
    EXPECT_EQ(id, ownId);

    // One size word, the data, the CRC over both.
    ASSERT_EQ(2 + n + 2, drawing.bytes.size());
    EXPECT_EQ(n & 0xFF, drawing.bytes[0]);
    EXPECT_EQ(n >> 8, drawing.bytes[1]);
    const std::vector<std::uint8_t> covered(drawing.bytes.begin(), drawing.bytes.end() - 2);
    const std::uint16_t crc = ExpectedCrc(covered);
    EXPECT_EQ(crc, drawing.bytes[2 + n] | drawing.bytes[3 + n] << 8);
}

TEST_F(ObjectRecordWriteTest, EntityGraphicsBlockFollowsTheSetting) {
    RecordEntity* entity = Added<RecordEntity>();
    // A class number from the free range leaves the bit to the setting; with a fixed number such
    // as 36 it would be 0 in every row.
    ASSERT_GE(DbObjectClassNumber(entity->Impl()), kClassNumberFirstFree);
    SegmentCompileHookSet(&CompileGraphics);
    g_graphics = {0x11, 0x22, 0x33};

    struct Case {
        int setting;
        bool withGraphics;
        std::vector<std::string> log;
    };
    // With a block there are two longs: the byte count of the graphics, then the placeholder that
    // is patched later. Without one, only the placeholder remains.
    const std::vector<std::string> withBlock = {"class", "handle", "no-xdata", "bit1",  "long",
                                                "long",  "patch",  "own-id",   "finish"};
    const std::vector<std::string> withoutBlock = {"class", "handle", "no-xdata", "bit0",
                                                   "long",  "patch",  "own-id",   "finish"};
    const Case cases[] = {
        {kEntityGraphicsAlways, true, withBlock},
        {kEntityGraphicsWhenPresent, true, withBlock},  // the entity base answers that it has graphics
        {5, true, withoutBlock},
        // Setting 1 but nothing compiled (no display yet): no block, and the bit says so.
        {kEntityGraphicsAlways, false, withoutBlock},
    };
    for (const Case& c : cases) {
        EntityGraphicsSettingSet(c.setting);
        SegmentCompileHookSet(c.withGraphics ? &CompileGraphics : nullptr);
        CrcBytesFiler drawing;
        ASSERT_EQ(kStatusOk, DbObjectWriteRecord(entity->Impl(), &drawing)) << c.setting;
        TestWriter* writer = g_madeWriters[0];
        EXPECT_EQ(c.log, writer->log) << c.setting;
        if (c.log == withBlock) {
            // bit, 32-bit count 3, the compiled bytes, right after the extended-data marker.
            const std::uint8_t block[] = {1, 3, 0, 0, 0, 0x11, 0x22, 0x33};
            // Byte 11 follows 2 bytes of class number, 8 of handle and 1 of extended-data marker.
            EXPECT_EQ(0, std::memcmp(writer->bytes.data() + 11, block, sizeof block));
        }
    }
}

TEST_F(ObjectRecordWriteTest, WriterIsSharedAtTopLevelAndMadeAnewWhenNested) {
    RecordObject* first = Added<RecordObject>();
    // Statics, because onOwnId is a plain function pointer: only a lambda without captures
    // converts to one, and it reaches these without capturing them.
    static RecordObject* s_inner = nullptr;
    static FilerBase* s_drawing = nullptr;
    static int s_innerStatus = -1;
    s_inner = Added<RecordObject>();
    CrcBytesFiler drawing;
    s_drawing = &drawing;

    ASSERT_EQ(kStatusOk, DbObjectWriteRecord(first->Impl(), &drawing));
    ASSERT_EQ(kStatusOk, DbObjectWriteRecord(first->Impl(), &drawing));
    ASSERT_EQ(1u, g_madeWriters.size());
    EXPECT_EQ(2, g_madeWriters[0]->begun);

    // While the shared writer writes, another record is written: it gets a writer of its own, deleted after.
    g_madeWriters[0]->onOwnId = [] {
        CrcBytesFiler inner;
        s_innerStatus = DbObjectWriteRecord(s_inner->Impl(), &inner);
    };
    ASSERT_EQ(kStatusOk, DbObjectWriteRecord(first->Impl(), s_drawing));
    EXPECT_EQ(kStatusOk, s_innerStatus);
    ASSERT_EQ(2u, g_madeWriters.size());
    EXPECT_EQ(1, g_writersDeleted);
    // The outer record was not disturbed.
    EXPECT_EQ("finish", g_madeWriters[0]->log.back());
    // The shared writer can outlive this test, while the hook writes s_inner, which goes with the
    // database.
    g_madeWriters[0]->onOwnId = nullptr;
}

TEST_F(ObjectRecordWriteTest, FailuresAreReturned) {
    RecordObject* object = Added<RecordObject>();

    // No maker: no writer can be made.
    ObjectRecordWriterMakerSet(nullptr);
    CrcBytesFiler none;
    EXPECT_EQ(kStatusOutOfMemory, DbObjectWriteRecord(object->Impl(), &none));
    EXPECT_TRUE(none.bytes.empty());

    // The drawing filer fails inside the data: its status, and its CRC is switched off again.
    ObjectRecordWriterMakerSet(&MakeWriter);
    CrcBytesFiler failing;
    failing.failAfter = 5;
    EXPECT_EQ(kStatusIoError, DbObjectWriteRecord(object->Impl(), &failing));
    // If the CRC stayed on after an error, whatever is written to the filer next would still run
    // into this record's sum.
    EXPECT_EQ(0, failing.StatusRecord()->crcOn);

    // A drawing filer that already failed writes nothing.
    CrcBytesFiler failed;
    failed.SetStatus(kStatusIoError);
    EXPECT_EQ(kStatusIoError, DbObjectWriteRecord(object->Impl(), &failed));
    EXPECT_TRUE(failed.bytes.empty());
}

}  // namespace
}  // namespace drafter
