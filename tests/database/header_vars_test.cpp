// Tests of the header variables: a new drawing's defaults, the section frame's load, and the header
// section read back field by field.
#include "database/tables/header_vars.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/core/database_impl.h"
#include "database/filing/filer.h"
#include "database/core/handle_node.h"
#include "database/core/holders.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/object_reader.h"
#include "database/filing/section_frame.h"
#include "database/filing/stream_filer.h"
#include "database/tables/symbol_table.h"
#include "foundation/class_families.h"
#include "foundation/crc16.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "tests/database/bytes_filer.h"

namespace drafter {
namespace header_vars_test {

// Fixture behind the three suite names below, which are aliases of this class. SetUp brings up the
// registry, the services and the object model before the database is made; TearDown undoes them in
// reverse once the databases are gone. A new step belongs in both, at the mirrored place.
class HeaderVarsWorld : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
        ASSERT_EQ(kStatusOk, db_->EnsureHandleTable());
    }
    void TearDown() override {
        // The databases go first, while the object model, services and registry they were built on
        // still exist. The two pools come last, after the shutdowns that may still give memory
        // back to them.
        delete other_;
        delete database_;
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        ObjectPoolDestroy();
        ItemPoolDestroy();
    }

public:
    // The id of a node of the database for a handle.
    ObjectId IdOf(std::uint64_t handle) {
        HandleNode* node = nullptr;
        EXPECT_EQ(kStatusOk, DatabaseIdFromHandle(db_, &node, 1, Handle64FromU64(handle)));
        return ObjectIdFromNode(node);
    }

    ApiDatabase* database_ = nullptr;
    // Second database, made by the one test that needs a foreign id. It is kept in the fixture so
    // that TearDown deletes it even when an assertion leaves that test early.
    ApiDatabase* other_ = nullptr;
    DatabaseImpl* db_ = nullptr;
};

// Files the dimension variables in the order DimVarsReadBinary expects. The struct groups values
// by type, but the stream interleaves them: flags 0 to 10, bytes 0 and 1, flags 11 and 12, bytes 2
// to 4, flag 13, bytes 5 to 8, which makes 14 flags and 9 bytes. A run moved here without the same
// move in the reader shifts what follows it.
void WriteDimVars(ObjectReader* w, const DimVars& d) {
    for (int i = 0; i < 11; ++i) w->WriteBool(d.flags[i] != 0);
    for (int i = 0; i < 2; ++i) w->WriteByte(d.bytes[i]);
    for (int i = 11; i < 13; ++i) w->WriteBool(d.flags[i] != 0);
    for (int i = 2; i < 5; ++i) w->WriteByte(d.bytes[i]);
    w->WriteBool(d.flags[13] != 0);
    for (int i = 5; i < 9; ++i) w->WriteByte(d.bytes[i]);
    for (std::int16_t s : d.shorts) w->WriteInt16(s);
    w->WriteHardPointerId(d.textStyleId);
    for (double r : d.reals) w->WriteDouble(r);
    for (char* t : d.texts) w->WriteString(t);
    // The colours come last, and the test that cuts two bytes off the block counts on that: the
    // loss then falls in the colours and spares the reals and texts.
    for (const ColorValue& c : d.colors) ColorValueWrite(&c, w);
}

// Writes the header's filed fields in the order the reader reads them.
void WriteHeader(ObjectReader* w, const HeaderVars& h) {
    for (double r : h.unitReals) w->WriteDouble(r);
    for (char* t : h.texts) w->WriteString(t);
    h.date.Write(w);
    ColorValueWrite(&h.color, w);
    w->WriteHardPointerId(h.tableCurrentId);
    // The flags are 32-bit integers in memory but are filed as booleans, so zero or non-zero is
    // what survives the trip.
    for (std::int32_t f : h.flags) w->WriteBool(f != 0);
    for (std::int16_t s : h.shorts) w->WriteInt16(s);
    for (double r : h.reals) w->WriteDouble(r);
    w->WriteString(h.text);
    for (const ApiDate& d : h.dates) d.Write(w);
    ColorValueWrite(&h.secondColor, w);
    w->WriteHandle(h.handleSeed);
    for (ObjectId id : h.currentIds) w->WriteHardPointerId(id);
    for (const HeaderViewBlock& v : h.views) {
        for (const Point3& p : v.points) w->WritePoint3(p);
        for (const Point2& p : v.planePoints) w->WritePoint2(p);
        w->WriteDouble(v.real);
        w->WritePoint3(v.origin);
        for (const Vector3& a : v.axes) w->WritePoint3(Point3{a.x, a.y, a.z});
        w->WriteHardPointerId(v.ucsId);
    }
    WriteDimVars(w, h.dimVars);
    // The slot kHeaderCurrentRecordSlot is left out of the stream. Writing it would push the table
    // ids after it, and the dictionaries, one place along for the reader.
    for (int i = 0; i < kHeaderTableIdCount; ++i)
        if (i != kHeaderCurrentRecordSlot) w->WriteHardOwnerId(h.tableIds[i]);
    // The first two dictionary ids are filed as hard pointers and the third as a hard owner, so a
    // plain loop over the array would file one of them as the wrong kind of reference.
    w->WriteHardPointerId(h.dictionaryIds[0]);
    w->WriteHardPointerId(h.dictionaryIds[1]);
    w->WriteHardOwnerId(h.dictionaryIds[2]);
    for (ObjectId id : h.specialIds) w->WriteHardPointerId(id);
}

// A header section of the source framed with FileSectionWrite.
std::vector<std::uint8_t> Framed(ApiDatabase* database, const HeaderVars& source) {
    ObjectReader writer(database, nullptr);
    WriteHeader(&writer, source);
    EXPECT_EQ(kStatusOk, writer.Status());
    CrcBytesFiler target;
    // The frame is a 16-byte start sentinel, a 4-byte length, the body, a CRC word and a 16-byte
    // end sentinel; the damage tests address bytes by this layout. The fourth argument asks for
    // the CRC word.
    EXPECT_EQ(kStatusOk, FileSectionWrite(&writer, &target, kHeaderSectionSentinel, 1, 1));
    return target.bytes;
}

int ReadInto(HeaderVars* header, std::vector<std::uint8_t> bytes) {
    CrcBytesFiler filer;
    filer.bytes = std::move(bytes);
    return HeaderVarsRead(header, &filer);
}

// ---- Defaults ---------------------------------------------------------------------------------------------

using HeaderVarsDefaults = HeaderVarsWorld;

TEST_F(HeaderVarsDefaults, ANewDatabaseHasTheNewDrawingDefaults) {
    const HeaderVars* h = db_->HeaderVariables();
    EXPECT_EQ(db_, h->Database());
    EXPECT_EQ(19, h->formatValue);
    EXPECT_EQ(5, h->pairShorts[0]);
    EXPECT_EQ(1, h->pairShorts[1]);
    EXPECT_EQ(kHeaderRealK5, h->unitReals[0]);
    EXPECT_EQ(kHeaderRealK1, h->unitReals[3]);
    EXPECT_STREQ(kHeaderDefaultText, h->texts[0]);
    EXPECT_EQ(nullptr, h->texts[1]);
    EXPECT_EQ(0, ColorValueGet(&h->color));
    // The table has 26 entries, one for each index below kHeaderFlagCount. The loop takes its
    // bound from the constant, so raising the constant without adding entries here would read past
    // the array.
    const std::int32_t flags[] = {1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0,
                                  0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 0};
    for (int i = 0; i < kHeaderFlagCount; ++i) EXPECT_EQ(flags[i], h->flags[i]) << i;
    // Same rule as for the flags, with 31 entries. The 3020 at index 2 serves later tests as a
    // sign that a failed read left the defaults alone.
    const std::int16_t shorts[] = {0, 2, 3020, 2, 4, 0, 0, 0, 1, 1,  0, 1,  1, 0, 0, 0,
                                   0, 8, 6,    6, 6, 6, 6, 6, 3, 70, 0, 16, 4, 0, 50};
    for (int i = 0; i < kHeaderShortCount; ++i) EXPECT_EQ(shorts[i], h->shorts[i]) << i;
    EXPECT_EQ(kHeaderRealK2, h->reals[1]);
    EXPECT_EQ(kHeaderRealK0, h->reals[15]);
    EXPECT_EQ(kColorIndexMax, ColorValueGet(&h->secondColor));
    EXPECT_EQ(Handle64FromHex(kInitialHandleSeedText).low, h->handleSeed.low);
    EXPECT_EQ(1.0, h->views[1].axes[1].y);
}

TEST_F(HeaderVarsDefaults, DatabaseIdsLiveInTheHeader) {
    // The ids are plain numbers with no object behind them. That is enough here, since the test
    // looks at where the database's setters store them and opens nothing.
    db_->SetTableId(kRecordKindLayer, 0x1234);
    db_->SetTableId(kRecordKindUcs, 0x2345);
    db_->SetTableId(kRecordKindFourth, 0x3456);
    HeaderVars* h = db_->HeaderVariables();
    ObjectId id = kNullObjectId;
    EXPECT_EQ(0x1234u, *HeaderVarsGetTableId(h, kRecordKindLayer, &id));
    // Read from the array itself to pin the slot: the id belongs at index 6, and WriteHeader files
    // the table ids in index order.
    EXPECT_EQ(0x2345u, h->tableIds[6]);
    // The fourth table's id is the database's own (never filed).
    EXPECT_EQ(kNullObjectId, *HeaderVarsGetTableId(h, kRecordKindFourth, &id));
    EXPECT_EQ(0x3456u, db_->TableId(kRecordKindFourth));
    db_->SetSpaceBlockRecordId(kSpaceBlockRecordFirst, 0x10);
    db_->SetSpaceBlockRecordId(kSpaceBlockRecordSecond, 0x20);
    for (int i = 0; i < kSpecialLinetypeCount; ++i) db_->SetSpecialLinetypeId(i, 0x30 + i);
    // The stored order is not the order of the setters: the second space block comes first, then
    // the first, then the linetypes 0x30, 0x31 and 0x32. Two block records and three linetypes
    // fill the five slots.
    const ObjectId expected[] = {0x20, 0x10, 0x30, 0x31, 0x32};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], h->specialIds[i]) << i;
    Handle64 seed = Handle64FromU64(0xABC);
    db_->SetHandleSeed(seed);
    Handle64 out{};
    HeaderVarsGetHandleSeed(h, &out);
    EXPECT_EQ(0xABCu, out.low);
}

TEST_F(HeaderVarsDefaults, TheFourthTableIsMadeAfreshAndKeptOutOfTheHeader) {
    ASSERT_EQ(kStatusOk, DatabaseFourthTableCreate(db_));
    const ObjectId id = db_->TableId(kRecordKindFourth);
    ASSERT_NE(kNullObjectId, id);
    for (ObjectId filed : db_->HeaderVariables()->tableIds) EXPECT_NE(id, filed);
    ApiSymbolTable* table = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpenAsTable(&table, id, kOpenForRead, 0));  // closed after its creation
    EXPECT_NE(nullptr, KindCast<ApiFourthTable>(table));
    SymbolTableImpl* impl = SymbolTableImplOf(table);
    ASSERT_NE(nullptr, impl);
    EXPECT_EQ(kRecordKindFourth, impl->RecordKind());
    EXPECT_EQ(0, impl->Records().count);
    EXPECT_EQ(kStatusOk, ObjectClose(table));
}

TEST_F(HeaderVarsDefaults, CurrentRecordMustBelongToThisDatabase) {
    HeaderVars* h = db_->HeaderVariables();
    const ObjectId own = IdOf(0x50);
    ASSERT_EQ(kStatusOk, HeaderVarsSetCurrentId(h, own, nullptr));
    ObjectId id = kNullObjectId;
    EXPECT_EQ(own, *HeaderVarsGetCurrentId(h, &id));

    other_ = new ApiDatabase(0);
    DatabaseImpl* other = DatabaseImplOf(other_);
    ASSERT_EQ(kStatusOk, other->EnsureHandleTable());
    HandleNode* node = nullptr;
    ASSERT_EQ(kStatusOk, DatabaseIdFromHandle(other, &node, 1, Handle64FromU64(0x60)));
    EXPECT_EQ(kStatusNoDatabase, HeaderVarsSetCurrentId(h, ObjectIdFromNode(node), nullptr));
    // With neither an id nor a record there is nothing to set, which is a null argument. A record
    // that sits in no database is a different failure and answers kStatusNoDatabase.
    EXPECT_EQ(kStatusNullArgument, HeaderVarsSetCurrentId(h, kNullObjectId, nullptr));
    auto* record = new ApiLayerRecord();  // in no database
    EXPECT_EQ(kStatusNoDatabase, HeaderVarsSetCurrentId(h, kNullObjectId, record));
    delete record;
    EXPECT_EQ(own, *HeaderVarsGetCurrentId(h, &id));
}

// ---- Reading the section ------------------------------------------------------------------------------

using HeaderVarsSection = HeaderVarsWorld;

// A source header with every filed field away from its default.
void Scramble(HeaderVars* s, HeaderVarsWorld* world, ObjectId (HeaderVarsWorld::*idOf)(std::uint64_t)) {
    // Handles count up from 0x200, so the ids handed out differ from one another and two fields
    // read in the wrong order would show as a mismatch.
    std::uint64_t handle = 0x200;
    auto next = [&] { return (world->*idOf)(handle++); };
    for (int i = 0; i < 4; ++i) s->unitReals[i] = 10.5 + i;
    for (int i = 0; i < 4; ++i) StringHolderAssign(("t" + std::to_string(i)).c_str(), &s->texts[i]);
    s->date.Impl()->SetDayNumber(2451545);
    s->date.Impl()->SetMilliseconds(1234);
    s->color.Set(3);
    s->tableCurrentId = next();
    // The defaults are 0 or 1, so subtracting from 1 turns the flag over and stays within what a
    // boolean can carry.
    for (int i = 0; i < kHeaderFlagCount; ++i) s->flags[i] = 1 - s->flags[i];
    // Runs from -100 at index 0 to -130 at index 30: distinct per index, and negative so that a
    // lost sign would show.
    for (int i = 0; i < kHeaderShortCount; ++i) s->shorts[i] = static_cast<std::int16_t>(-100 - i);
    for (int i = 0; i < kHeaderRealCount; ++i) s->reals[i] = 0.125 * (i + 3);
    StringHolderAssign("fourteen", &s->text);
    for (int i = 0; i < 4; ++i) s->dates[i].Impl()->SetDayNumber(2450000 + i);
    s->secondColor.Set(41);
    // Wider than 32 bits: high becomes 1 and low 0x23456789, so the round trip covers both halves
    // of the handle.
    s->handleSeed = Handle64FromU64(0x123456789ULL);
    for (ObjectId& id : s->currentIds) id = next();
    for (HeaderViewBlock& v : s->views) {
        v.points[2] = Point3{7, 8, 9};
        v.planePoints[1] = Point2{-4, 4};
        v.real = 2.75;
        v.origin = Point3{1, 1, 1};
        v.axes[0] = Vector3{0, 0, 1};
        v.ucsId = next();
    }
    // One entry of each kind is changed, not the whole block. Flag 12 lies in the second run of
    // flags and byte 8 ends the last run of bytes, so a reader that splits the runs differently
    // would misplace them.
    s->dimVars.flags[12] = 1;
    s->dimVars.bytes[8] = 200;
    s->dimVars.shorts[5] = -7;
    s->dimVars.textStyleId = next();
    s->dimVars.reals[16] = 9.5;
    StringHolderAssign("<>", &s->dimVars.texts[4]);
    s->dimVars.colors[2].Set(256);
    // This fills the unfiled slot too. The round trip relies on that: if the slot were filed, the
    // reader would pick up this id instead of keeping its own.
    for (int i = 0; i < kHeaderTableIdCount; ++i) s->tableIds[i] = next();
    for (ObjectId& id : s->dictionaryIds) id = next();
    for (ObjectId& id : s->specialIds) id = next();
}

TEST_F(HeaderVarsSection, AFramedSectionReadsBackFieldByField) {
    HeaderVars source(db_);
    Scramble(&source, this, &HeaderVarsWorld::IdOf);
    HeaderVars h(db_);
    const ObjectId currentBefore = h.tableIds[kHeaderCurrentRecordSlot];
    ASSERT_EQ(kStatusOk, ReadInto(&h, Framed(database_, source)));

    for (int i = 0; i < 4; ++i) EXPECT_EQ(source.unitReals[i], h.unitReals[i]);
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(source.texts[i], h.texts[i]);
    EXPECT_EQ(2451545, h.date.Impl()->DayNumber());
    EXPECT_EQ(1234, h.date.Impl()->Milliseconds());
    EXPECT_EQ(3, ColorValueGet(&h.color));
    EXPECT_EQ(source.tableCurrentId, h.tableCurrentId);
    for (int i = 0; i < kHeaderFlagCount; ++i) EXPECT_EQ(source.flags[i], h.flags[i]) << i;
    for (int i = 0; i < kHeaderShortCount; ++i) EXPECT_EQ(source.shorts[i], h.shorts[i]) << i;
    for (int i = 0; i < kHeaderRealCount; ++i) EXPECT_EQ(source.reals[i], h.reals[i]) << i;
    EXPECT_STREQ("fourteen", h.text);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(2450000 + i, h.dates[i].Impl()->DayNumber());
    EXPECT_EQ(41, ColorValueGet(&h.secondColor));
    EXPECT_EQ(source.handleSeed.low, h.handleSeed.low);
    EXPECT_EQ(source.handleSeed.high, h.handleSeed.high);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(source.currentIds[i], h.currentIds[i]) << i;
    for (int v = 0; v < 2; ++v) {
        EXPECT_EQ(9.0, h.views[v].points[2].z);
        EXPECT_EQ(-4.0, h.views[v].planePoints[1].x);
        EXPECT_EQ(2.75, h.views[v].real);
        EXPECT_EQ(1.0, h.views[v].origin.y);
        EXPECT_EQ(1.0, h.views[v].axes[0].z);
        EXPECT_EQ(1.0, h.views[v].axes[1].y);
        EXPECT_EQ(source.views[v].ucsId, h.views[v].ucsId);
    }
    EXPECT_EQ(1, h.dimVars.flags[12]);
    EXPECT_EQ(200, h.dimVars.bytes[8]);
    EXPECT_EQ(-7, h.dimVars.shorts[5]);
    EXPECT_EQ(source.dimVars.textStyleId, h.dimVars.textStyleId);
    EXPECT_EQ(9.5, h.dimVars.reals[16]);
    EXPECT_STREQ("<>", h.dimVars.texts[4]);
    EXPECT_EQ(256, ColorValueGet(&h.dimVars.colors[2]));
    for (int i = 0; i < kHeaderTableIdCount; ++i) {
        if (i == kHeaderCurrentRecordSlot) {
            EXPECT_EQ(currentBefore, h.tableIds[i]);  // never filed
        } else {
            EXPECT_EQ(source.tableIds[i], h.tableIds[i]) << i;
        }
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(source.dictionaryIds[i], h.dictionaryIds[i]) << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(source.specialIds[i], h.specialIds[i]) << i;
}

TEST_F(HeaderVarsSection, DamagedFramesAnswerTheirStatusAndKeepTheDefaults) {
    HeaderVars source(db_);
    Scramble(&source, this, &HeaderVarsWorld::IdOf);
    const std::vector<std::uint8_t> good = Framed(database_, source);
    struct Case {
        const char* what;
        std::size_t at;  // byte to flip; SIZE_MAX: truncate by 10 bytes
        int status;
    };
    const std::size_t n = good.size();
    // Offsets follow the frame: byte 0 is in the start sentinel, byte 16 is the first byte of the
    // length, n - 17 is the last byte before the 16-byte end sentinel and so belongs to the CRC,
    // and n - 1 ends the frame. A changed length is expected to surface as a CRC mismatch, not
    // under a status of its own.
    for (const Case& c :
         {Case{"start sentinel", 0, kStatusSentinelMismatch}, Case{"length", 16, kStatusCrcMismatch},
          Case{"body", 30, kStatusCrcMismatch}, Case{"crc", n - 17, kStatusCrcMismatch},
          Case{"end sentinel", n - 1, kStatusSentinelMismatch},
          Case{"truncated", SIZE_MAX, kStatusEndOfData}}) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = good;
        if (c.at == SIZE_MAX) {
            // Dropping 10 bytes cuts into the 16-byte end sentinel and leaves the body and its CRC
            // whole, yet the read must still fail.
            bytes.resize(n - 10);
        } else {
            bytes[c.at] = static_cast<std::uint8_t>(bytes[c.at] ^ 0x5A);
        }
        HeaderVars h(db_);
        EXPECT_EQ(c.status, ReadInto(&h, bytes));
        // Even a bad end sentinel has to leave the defaults in place, so the frame must be checked
        // to its last byte before the first field is stored.
        EXPECT_EQ(kHeaderRealK5, h.unitReals[0]);
        EXPECT_EQ(3020, h.shorts[2]);
        EXPECT_STREQ(kHeaderDefaultText, h.texts[0]);
        EXPECT_EQ(kNullObjectId, h.tableIds[0]);
    }
}

// The frame is sound here; it is the body that ends early, after four reals and one text. Unlike a
// damaged frame this leaves a mix: fields decoded before the end keep the new values, those after
// it their defaults.
TEST_F(HeaderVarsSection, AShortBodyStopsTheReadAndKeepsWhatWasRead) {
    ObjectReader writer(database_, nullptr);
    for (double r : {1.5, 2.5, 3.5, 4.5}) writer.WriteDouble(r);
    writer.WriteString("only");
    CrcBytesFiler target;
    ASSERT_EQ(kStatusOk, FileSectionWrite(&writer, &target, kHeaderSectionSentinel, 1, 1));
    HeaderVars h(db_);
    EXPECT_NE(kStatusOk, ReadInto(&h, target.bytes));
    EXPECT_EQ(4.5, h.unitReals[3]);
    EXPECT_STREQ("only", h.texts[0]);
    EXPECT_EQ(1, h.flags[0]);
    EXPECT_EQ(3020, h.shorts[2]);
}

TEST_F(HeaderVarsSection, SectionLoadChecksTheCrcOnlyWhenAsked) {
    ObjectReader body(nullptr, nullptr);
    body.WriteInt32(0x4321);
    CrcBytesFiler framed;
    ASSERT_EQ(kStatusOk, FileSectionWrite(&body, &framed, kHeaderSectionSentinel, 1, 1));
    framed.bytes[framed.bytes.size() - 17] ^= 0xFF;  // the CRC's high byte
    ObjectReader reader(nullptr, nullptr);
    // The last argument switches the comparison. With 0 the broken CRC word is passed over and the
    // body is still delivered.
    EXPECT_EQ(kStatusOk, SectionLoad(&reader, &framed, kHeaderSectionSentinel, 1, 0));
    reader.Rewind();
    std::int32_t value = 0;
    reader.ReadInt32(&value);
    EXPECT_EQ(0x4321, value);
    framed.position = 0;
    ObjectReader checked(nullptr, nullptr);
    EXPECT_EQ(kStatusCrcMismatch, SectionLoad(&checked, &framed, kHeaderSectionSentinel, 1, 1));

    // Without a CRC word in the frame.
    ObjectReader plainBody(nullptr, nullptr);
    plainBody.WriteInt32(7);
    CrcBytesFiler plain;
    ASSERT_EQ(kStatusOk, FileSectionWrite(&plainBody, &plain, kHeaderSectionSentinel, 0, 1));
    ObjectReader again(nullptr, nullptr);
    // The fourth argument tells whether the frame holds a CRC word and must match how it was
    // written. With no word there, asking for the check does not make the load fail.
    EXPECT_EQ(kStatusOk, SectionLoad(&again, &plain, kHeaderSectionSentinel, 0, 1));
    EXPECT_EQ(kStatusNullArgument, SectionLoad(nullptr, &plain, kHeaderSectionSentinel, 0, 1));
}

// A header section whose length claims more than its file holds is the short read it would be, answered
// before a buffer of the claimed size is made: under a ceiling far below the claims, a missing check
// would show as a shortage (6) rather than the filer's 53.
TEST_F(HeaderVarsSection, ASectionLongerThanItsFileIsAShortReadWithoutItsBuffer) {
    ObjectReader body(nullptr, nullptr);
    body.WriteInt32(0x4321);
    CrcBytesFiler framed;
    ASSERT_EQ(kStatusOk, FileSectionWrite(&body, &framed, kHeaderSectionSentinel, 1, 1));
    // Counts the bytes that follow the length field: the frame less the start sentinel and the 4
    // bytes of the length itself. One more than this is the smallest claim the file cannot
    // satisfy.
    const auto afterLength = static_cast<std::uint32_t>(framed.bytes.size() - kSectionSentinelSize - 4);
    std::uint32_t written = 0;
    for (int i = 0; i < 4; ++i) written |= std::uint32_t{framed.bytes[kSectionSentinelSize + i]} << (8 * i);
    struct Case {
        const char* what;
        std::uint32_t length;
        int status;
    };
    const Case cases[] = {
        {"the length written", written, kStatusOk},
        {"one byte more than the file holds after it", afterLength + 1, kStatusIoError},
        {"2 GB", 0x7FFFFFFF, kStatusIoError},
        {"4 GB", 0xFFFFFFFF, kStatusIoError},
    };
    // A shortage is counted and answered as one (no retry), not reported.
    static int shortages;
    // The counter is static so that the handler, a lambda without captures, can reach it. The
    // reset matters when the test runs more than once in a process.
    shortages = 0;
    const PoolErrorHandler handler = PoolSetErrorHandler([](PoolErrorInfo*) {
        ++shortages;
        return 0;
    });
    Pool* pool = DefaultPoolInit();
    // Leaves 16 MB (16 << 20 bytes) above what PoolInfo reports now: enough for the valid case,
    // far below the claims of 2 GB and 4 GB. The returned value is put back at the end.
    const std::size_t ceiling = PoolSetCeiling(pool, static_cast<std::size_t>(PoolInfo(pool)) + (std::size_t{16} << 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = framed.bytes;
        for (int i = 0; i < 4; ++i) bytes[kSectionSentinelSize + i] = static_cast<std::uint8_t>(c.length >> (8 * i));
        PagedFile* stream = StreamOpen(nullptr, "t");
        ASSERT_NE(nullptr, stream);
        ASSERT_EQ(bytes.size(), StreamWrite(bytes.data(), 1, bytes.size(), stream));
        ASSERT_EQ(0, StreamSeek(stream, 0, 0));
        StreamFiler file;
        file.Attach(stream);
        ObjectReader reader(nullptr, nullptr);
        EXPECT_EQ(c.status, SectionLoad(&reader, &file, kHeaderSectionSentinel, 1, 1));
        EXPECT_EQ(c.status, file.Status());
        StreamClose(stream);
    }
    // The default pool and its handler outlive this test, so the ceiling and the handler are put
    // back for the tests that follow.
    PoolSetCeiling(pool, ceiling);
    PoolSetErrorHandler(handler);
    EXPECT_EQ(0, shortages) << "no buffer of a claimed length was asked for";
}

// ---- Dimension variables --------------------------------------------------------------------------------

using HeaderVarsDimVars = HeaderVarsWorld;

TEST_F(HeaderVarsDimVars, TheFirstFailingColourEndsTheRead) {
    DimVars source;
    DimVarsInit(&source);
    source.reals[3] = 4.5;
    StringHolderAssign("x", &source.texts[0]);
    for (int i = 0; i < 3; ++i) source.colors[i].Set(10 + i);
    ObjectReader writer(nullptr, nullptr);
    WriteDimVars(&writer, source);
    CrcBytesFiler copy;
    // Copies the raw block without a section frame, so the reads below meet the fields alone: no
    // sentinel, length or CRC.
    ASSERT_EQ(kStatusOk, writer.CopyTo(&copy));
    const std::vector<std::uint8_t>& bytes = copy.bytes;
    ObjectReader reader(nullptr, nullptr);
    DimVars target;
    DimVarsInit(&target);
    // The full block reads back.
    BitStreamWriteBytes(&reader.Stream(), bytes.data(), bytes.size());
    reader.Rewind();
    ASSERT_EQ(kStatusOk, DimVarsReadBinary(&target, &reader));
    EXPECT_EQ(4.5, target.reals[3]);
    EXPECT_STREQ("x", target.texts[0]);
    EXPECT_EQ(12, ColorValueGet(&target.colors[2]));
    DimVarsRelease(&target);

    // Cut inside the colours: the read fails there, the values before them are in.
    ObjectReader cut(nullptr, nullptr);
    BitStreamWriteBytes(&cut.Stream(), bytes.data(), bytes.size() - 2);
    cut.Rewind();
    DimVars partial;
    DimVarsInit(&partial);
    EXPECT_NE(kStatusOk, DimVarsReadBinary(&partial, &cut));
    EXPECT_EQ(4.5, partial.reals[3]);
    EXPECT_STREQ("x", partial.texts[0]);
    EXPECT_EQ(10, ColorValueGet(&partial.colors[0]));
    // The third colour keeps its initial 0 although the source held 12. The second is left
    // unchecked, as the exact place of the cut is not pinned.
    EXPECT_EQ(0, ColorValueGet(&partial.colors[2]));
    DimVarsRelease(&partial);
    DimVarsRelease(&source);
    EXPECT_EQ(nullptr, source.texts[0]);
}

}  // namespace header_vars_test
}  // namespace drafter
