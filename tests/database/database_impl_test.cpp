// Tests of the database object: construction and destruction, handles and added objects, notices, the
// lazy read of a drawing file built in memory, and detaching from it.
#include "database/core/database_impl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "database/filing/bit_stream.h"
#include "database/filing/callback_part.h"
#include "database/filing/filer.h"
#include "database/core/handle_table.h"
#include "database/filing/object_map.h"
#include "database/filing/object_map_format.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/filing/object_reader.h"
#include "foundation/class_families.h"
#include "foundation/crc16.h"
#include "foundation/dictionary.h"
#include "foundation/lists.h"
#include "foundation/memory.h"
#include "foundation/pool.h"
#include "foundation/registry_names.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace database_impl_test {

namespace {

// Lets the tests write handles as plain integers; assertions go back the other way with
// Handle64ToU64.
Handle64 H(std::uint64_t v) {
    return Handle64FromU64(v);
}

// ---- Objects and reactors of the fixture ------------------------------------------------------------

int g_countedDestroyed = 0;
// Filled in by ClassRegisterInto during SetUp, so CountedObject::ClassDesc has a usable answer
// only while the fixture is up.
ClassDescriptor* g_countedDesc = nullptr;

// A minimal database object whose destructor leaves a trace, so a test can tell how many objects
// the database deleted and whether one was deleted twice.
class CountedObject : public ApiObject {
public:
    ~CountedObject() override { ++g_countedDestroyed; }
    ClassDescriptor* ClassDesc() const override { return g_countedDesc; }
};

// One entry of the reactor's log. The erased field carries information only for erase notices; the
// other two kinds store 0 there.
struct Notice {
    int kind;
    ApiObject* object;
    int erased;
};

// Logs the database's notices in the order they arrive, so a test can check both their number and
// their sequence. It keeps bare object pointers and owns nothing.
class RecordingReactor : public DatabaseReactor {
public:
    void ObjectAppended(ApiDatabase*, ApiObject* object) override {
        notices.push_back({kDbNoticeAppended, object, 0});
    }
    void ObjectModified(ApiDatabase*, ApiObject* object) override {
        notices.push_back({kDbNoticeModified, object, 0});
    }
    void ObjectErased(ApiDatabase*, ApiObject* object, int erased) override {
        notices.push_back({kDbNoticeErased, object, erased});
    }
    std::vector<Notice> notices;
};

// Attached to a single object rather than to the database; it counts the erase notices that reach
// it when a write open is closed.
class CloseReactor : public ObjectReactor {
public:
    void Erased(ApiObject*, int) override { ++erased; }
    int erased = 0;
};

// Counts the implementations the installed factory makes, and passes everything on to it.
class SpyFactory : public ApiFactoryInterface {
public:
    // The wrapped factory is not owned. It stays reachable through the public field so that the
    // test can install it again when it is done with the spy.
    explicit SpyFactory(ApiFactoryInterface* real) : real(real) {}
    DbObjectImpl* ImplOfForWrite(const ApiObject* object) override { return real->ImplOfForWrite(object); }
    DbObjectImpl* ImplOfForRead(const ApiObject* object) override { return real->ImplOfForRead(object); }
    void Bind(ApiObject* object, DbObjectImpl* impl) override { real->Bind(object, impl); }
    // Only object implementations are counted; CreateDatabase passes through uncounted, so the
    // counter shows purely whether a read made objects.
    DbObjectImpl* Create(ApiClass cls, ApiObject* object) override {
        ++creates;
        return real->Create(cls, object);
    }
    DatabaseImplInterface* CreateDatabase(ApiDatabase* database) override {
        return real->CreateDatabase(database);
    }
    void DestroyImpl(DbObjectImpl* impl) override { real->DestroyImpl(impl); }
    ApiFactoryInterface* real;
    int creates = 0;
};

// ---- A drawing file in memory --------------------------------------------------------------------------

// Bytes behind the raw read with seeks; fed to the running CRC while it is on. A short read is 53.
class MemoryFileFiler : public FilerBase {
public:
    FilerKind Kind() const override { return kFilerKindFile; }
    int ReadBytes(void* buffer, std::size_t count) override {
        // An earlier failure sticks: once the status is bad, reads return it without touching the
        // buffer or the position.
        if (Status() != kStatusOk || count == 0) return Status();
        // Compares with the bytes left instead of adding count to position, so a huge count cannot
        // wrap around. The subtraction is sound because Seek and this check keep position at or
        // below data.size().
        if (count > data.size() - position) return Fail(kStatusIoError);
        std::memcpy(buffer, data.data() + position, count);
        // The CRC takes the bytes from the source at the old position, so this has to happen
        // before position moves on.
        if (StatusRecord()->crcOn) Crc16UpdateState(&StatusRecord()->crc, data.data() + position, count);
        position += count;
        return Status();
    }
    int Seek(std::int64_t target, int mode) override {
        if (Status() != kStatusOk) return Status();
        const std::int64_t base = mode == kSeekFromStart     ? 0
                                  : mode == kSeekFromCurrent ? static_cast<std::int64_t>(position)
                                                             : static_cast<std::int64_t>(data.size());
        // The sum is signed, so a negative target can step back from the current position or from
        // the end, and a result before the start is still recognisable as negative.
        const std::int64_t at = base + target;
        // Seeking exactly to the end is allowed; the next read of one or more bytes then fails
        // with the I/O status.
        if (at < 0 || at > static_cast<std::int64_t>(data.size())) return Fail(kStatusIoError);
        position = static_cast<std::size_t>(at);
        return Status();
    }
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
};

// Bits, most significant first, for class sections and object records.
class Bits {
public:
    // Appends the low n bits of value, highest first: Put(2, 2) adds a 1 and then a 0. Returning
    // the object lets a record be written as one chain of calls.
    Bits& Put(std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1u) != 0);
        return *this;
    }
    Bits& Byte(std::uint8_t b) { return Put(b, 8); }
    // Four raw bytes, lowest first. They start at the current bit and are not aligned to a byte
    // boundary, which is why PatchLong works with bit positions.
    Bits& Long(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // A two-bit code tells the reader what follows: 2 means zero with no payload, 1 means one
    // byte, 0 means two bytes, low byte first. So 500 (0x01F4) becomes code 0 and then F4 01, 18
    // bits in all. Negative values take the two-byte form.
    Bits& Short(int v) {  // packed 16-bit
        if (v == 0) return Put(2, 2);
        if (v > 0 && v < 256) return Put(1, 2).Byte(static_cast<std::uint8_t>(v));
        return Put(0, 2).Byte(static_cast<std::uint8_t>(v)).Byte(static_cast<std::uint8_t>(v >> 8));
    }
    // Just the two-bit code for zero; the records built here need no other packed long.
    Bits& PackedLongZero() { return Put(2, 2); }
    // The length goes first as a packed short, then the characters with no terminator. "TestApp"
    // takes 10 bits for its length of 7 and 56 bits for the characters.
    Bits& Text(const std::string& text) {
        Short(static_cast<int>(text.size()));
        for (char c : text) Byte(static_cast<std::uint8_t>(c));
        return *this;
    }
    // A count byte and then that many handle bytes, so the length of a record depends on its
    // handle. Eight bytes of room are enough for any 64-bit handle.
    Bits& HandleBytes(std::uint64_t handle) {
        std::uint8_t bytes[8];
        int count = 0;
        Handle64ToMinimalBytes(H(handle), &count, bytes);
        Byte(static_cast<std::uint8_t>(count));
        for (int i = 0; i < count; ++i) Byte(bytes[i]);
        return *this;
    }
    std::size_t Size() const { return bits_.size(); }
    // Overwrites 32 bits at a bit position with a raw long (least significant byte first).
    void PatchLong(std::size_t at, std::uint32_t v) {
        // Follows the bit order that Long wrote: i = 0 is the top bit of the lowest byte, i = 8
        // the top bit of the next one. The 32 bits must already exist; patching replaces them in
        // place and leaves Size unchanged.
        for (int i = 0; i < 32; ++i) {
            const int byte = i / 8;
            const int bit = 7 - (i % 8);
            bits_[at + static_cast<std::size_t>(i)] = ((v >> (8 * byte + bit)) & 1u) != 0;
        }
    }
    // Packs the bits into bytes, the first bit at 0x80, and pads the last byte with zero bits: 9
    // bits give 2 bytes.
    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> out((bits_.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits_.size(); ++i) {
            if (bits_[i]) out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (0x80u >> (i % 8)));
        }
        return out;
    }

private:
    std::vector<bool> bits_;
};

// An object record of the plain object class (class number 500 in the file's class section) that names
// the handle: size word, bytes, CRC word.
std::vector<std::uint8_t> ObjectRecord(std::uint64_t handle) {
    Bits b;
    b.Short(500).HandleBytes(handle).Short(0);  // class, own handle, no extended data
    // Remembers the bit position of the long, because the value that belongs there is known only
    // after the fields behind it are written.
    const std::size_t placeholder = b.Size();
    b.Long(0).PackedLongZero();  // reference start (patched), no persistent reactors
    // The patched value is a bit count from the start of the record body, without the size word.
    // For a handle of two bytes the long begins at bit 18 + 24 + 2 = 44 and the references begin
    // at 44 + 32 + 2 = 78.
    b.PatchLong(placeholder, static_cast<std::uint32_t>(b.Size()));
    // These must come right after the patch: the size measured there is the position of the first
    // reference.
    b.Byte(0x40).Byte(0x30);  // null owner, null extension dictionary
    const std::vector<std::uint8_t> bytes = b.Bytes();
    std::vector<std::uint8_t> out;
    // The size word is low byte first and counts the body only, neither itself nor the CRC.
    out.push_back(static_cast<std::uint8_t>(bytes.size()));
    out.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
    Crc16Register crc;
    Crc16Seed(&crc);
    // The CRC runs over the size word as well as the body, since out already begins with the size.
    Crc16UpdateState(&crc, out.data(), out.size());
    const std::uint16_t value = Crc16Value(crc);
    // Low byte first here, whereas the object map chunks below store both their length and their
    // CRC high byte first.
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    return out;
}

// One object as the map lists it: its handle and the absolute position of its record in the file.
struct MapEntry {
    std::uint64_t handle;
    std::uint32_t offset;
};

// Wraps encoded entries into one chunk: length, entries, CRC. The length counts its own two bytes
// but not the CRC, so an empty chunk has length 2, and that is what ends the map.
void AppendChunk(std::vector<std::uint8_t>* out, const std::vector<std::uint8_t>& entries) {
    const std::size_t length = entries.size() + 2;
    std::vector<std::uint8_t> chunk{static_cast<std::uint8_t>(length >> 8),
                                    static_cast<std::uint8_t>(length)};
    chunk.insert(chunk.end(), entries.begin(), entries.end());
    Crc16Register crc;
    Crc16Seed(&crc);
    // The length bytes are part of the checked data, so changing a length also breaks the chunk's
    // CRC.
    Crc16UpdateState(&crc, chunk.data(), chunk.size());
    const std::uint16_t value = Crc16Value(crc);
    chunk.push_back(static_cast<std::uint8_t>(value >> 8));
    chunk.push_back(static_cast<std::uint8_t>(value));
    out->insert(out->end(), chunk.begin(), chunk.end());
}

// The object map in chunks of perChunk entries (running values restart in every chunk), then the end chunk.
std::vector<std::uint8_t> ObjectMapBytes(const std::vector<MapEntry>& entries, std::size_t perChunk) {
    std::vector<std::uint8_t> out;
    // perChunk must be above zero, or first would never advance. With 300 entries and 120 per
    // chunk this makes chunks of 120, 120 and 60 entries.
    for (std::size_t first = 0; first < entries.size(); first += perChunk) {
        std::vector<std::uint8_t> bytes;
        // Starting from zero in every chunk means that its first entry holds the full handle and
        // offset, and later entries hold differences from the one before.
        std::uint64_t handle = 0;
        std::int64_t offset = 0;
        for (std::size_t i = first; i < entries.size() && i < first + perChunk; ++i) {
            std::uint8_t number[kObjectMapMaxEntryBytes];
            // The handle difference is unsigned, so entries must come in ascending handle order.
            // The offset difference is signed because a later handle may have its record earlier
            // in the file.
            std::size_t n = ObjectMapEncodeUnsigned(entries[i].handle - handle, number);
            n += ObjectMapEncodeSigned(static_cast<std::int32_t>(entries[i].offset - offset), number + n);
            bytes.insert(bytes.end(), number, number + n);
            handle = entries[i].handle;
            offset = entries[i].offset;
        }
        AppendChunk(&out, bytes);
    }
    // The empty chunk marks the end of the map; it is written even when there are no entries.
    AppendChunk(&out, {});
    return out;
}

// Where the parts of the built drawing are.
struct DrawingLayout {
    // TestFileHeaderRead copies these into the section table, so they take the place of a parsed
    // file header.
    FileSectionEntry sections[kFileSectionFixedCount];
    // Kept apart from the section array because the file's section table has a field of its own
    // for it.
    std::uint32_t auxOffset = 0;
    // In map order: entry 0 is the loadable object, entry 1 the mismatched one, and the rest point
    // at the zero region.
    std::vector<MapEntry> entries;
    std::uint64_t loadable = 0;    // a handle whose record is sound
    std::uint64_t mismatched = 0;  // a handle whose record names another handle
};

// A drawing: a 16-byte header area, two object records, a zero region the other entries point at, the
// header section (4 bytes), the class section, the object map and the auxiliary section.
std::vector<std::uint8_t> BuildDrawing(DrawingLayout* layout, std::size_t objects, std::size_t perChunk,
                                       bool truncateClasses = false) {
    // Filler where a real file would have its header. Nothing in the fixture decodes it, since the
    // header hook answers from the layout; it only moves the records away from offset 0.
    std::vector<std::uint8_t> file(16, 0xEE);
    layout->loadable = 0x100;
    layout->mismatched = 0x101;
    const std::uint32_t good = static_cast<std::uint32_t>(file.size());
    const std::vector<std::uint8_t> record = ObjectRecord(0x100);
    file.insert(file.end(), record.begin(), record.end());
    const std::uint32_t wrong = static_cast<std::uint32_t>(file.size());
    // The body names 0x999, but the map lists this record under 0x101. The record is sound in
    // itself, so only a comparison of the two handles can refuse it.
    const std::vector<std::uint8_t> other = ObjectRecord(0x999);
    file.insert(file.end(), other.begin(), other.end());
    const std::uint32_t zeros = static_cast<std::uint32_t>(file.size());
    // The entries from the third on point here. The size word found there is zero, so these
    // objects have nodes but can never be loaded.
    file.insert(file.end(), 8, 0);

    layout->sections[kFileSectionHeaderVars] = {0, static_cast<std::uint32_t>(file.size()), 4};
    file.insert(file.end(), {1, 2, 3, 4});

    Bits classes;
    // The number 500 has to agree with the class number ObjectRecord writes, otherwise the records
    // would name a class the drawing does not define.
    classes.Short(500).Short(0).Text("TestApp").Text("ApiObject").Text("PlainObject").Put(0, 1).Short(499);
    std::vector<std::uint8_t> classBytes = classes.Bytes();
    // The section size recorded below is that of the shortened bytes, so the layout stays
    // consistent and the class reader itself runs out of data in the middle of a record.
    if (truncateClasses) classBytes.resize(classBytes.size() / 2);
    layout->sections[kFileSectionClassRecords] = {1, static_cast<std::uint32_t>(file.size()),
                                                  static_cast<std::uint32_t>(classBytes.size())};
    file.insert(file.end(), classBytes.begin(), classBytes.end());

    // The tests reuse one global layout for several drawings, so entries of the previous one have
    // to go.
    layout->entries.clear();
    std::uint64_t handle = 0x100;
    for (std::size_t i = 0; i < objects; ++i) {
        const std::uint32_t offset = i == 0 ? good : i == 1 ? wrong : zeros;
        layout->entries.push_back({handle, offset});
        // The step cycles through 1, 2 and 3, giving 0x100, 0x101, 0x103, 0x106, 0x107 and so on.
        // Handles stay ascending as the map encoding needs, but with gaps, so a reader that merely
        // counts upwards would be caught.
        handle += 1 + (i % 3);
    }
    const std::vector<std::uint8_t> map = ObjectMapBytes(layout->entries, perChunk);
    layout->sections[kFileSectionObjectMap] = {2, static_cast<std::uint32_t>(file.size()),
                                               static_cast<std::uint32_t>(map.size())};
    file.insert(file.end(), map.begin(), map.end());

    layout->auxOffset = static_cast<std::uint32_t>(file.size());
    // The auxiliary section is the sentinel, a four-byte length of 3 with the low byte first, the
    // three data bytes, and then the sentinel again with every bit inverted.
    file.insert(file.end(), kAuxSectionSentinel, kAuxSectionSentinel + kAuxSectionSentinelSize);
    file.insert(file.end(), {3, 0, 0, 0, 'a', 'u', 'x'});
    for (std::uint8_t b : kAuxSectionSentinel) file.push_back(static_cast<std::uint8_t>(~b));
    return file;
}

// ---- Hooks of the fixture ---------------------------------------------------------------------------

std::vector<std::string> g_events;
// Links BuildDrawing to the header hook: a test has to build its drawing into this layout before
// it reads, or the hook hands out the sections of an earlier drawing.
DrawingLayout g_layout;
// The three status values inject failures. Zero lets the hook go on as normal; anything else is
// what the hook returns.
int g_fileHeaderStatus = 0;
int g_headerVarsStatus = 0;
int g_fourthTableStatus = 0;
std::uint32_t g_headerVarsSize = 0;
std::vector<std::uint8_t> g_headerVarsBytes;
std::string g_progressText;
std::size_t g_progressTotal = 0;
int g_forgetCalls = 0;
int g_initialContentsCalls = 0;
std::vector<int> g_extraSections;
std::vector<HandleNode*> g_pagedReleased;

// Stands in for the file header reader and never touches the filer. The event is logged before the
// injected failure, and on failure the table is left as it was.
int TestFileHeaderRead(FileSectionTable* table, FilerBase*) {
    g_events.push_back("header");
    if (g_fileHeaderStatus != 0) return g_fileHeaderStatus;
    for (int i = 0; i < kFileSectionFixedCount; ++i) table->fixed[i] = g_layout.sections[i];
    table->codePage = 7;
    table->auxSectionOffset = g_layout.auxOffset;
    // Two extra sections, which is why the detach test expects the extra section hook to be called
    // with 0 and 1.
    return table->SetExtraCount(2);
}

// Reads from wherever the filer stands, so the bytes it collects show that the caller had already
// moved to the header section. The injected status wins over the filer's own, but the bytes are
// read in both cases.
int TestHeaderVarsRead(DatabaseImpl*, FilerBase* filer, std::uint32_t size) {
    g_events.push_back("header-vars");
    g_headerVarsSize = size;
    g_headerVarsBytes.assign(size, 0);
    filer->ReadBytes(g_headerVarsBytes.data(), size);
    return g_headerVarsStatus != 0 ? g_headerVarsStatus : filer->Status();
}

int TestFourthTable(DatabaseImpl*) {
    g_events.push_back("fourth-table");
    return g_fourthTableStatus;
}

// Copies the text into a string, so the assertions do not depend on how long the caller's buffer
// lives.
void TestProgress(const char* text, std::size_t total) {
    g_events.push_back("progress");
    g_progressText = text;
    g_progressTotal = total;
}

int TestForget() {
    ++g_forgetCalls;
    return 0;
}

void TestInitialContents(DatabaseImpl*) {
    ++g_initialContentsCalls;
}

void TestExtraSection(FileSectionTable*, int index, FilerBase*) {
    g_extraSections.push_back(index);
}

// Keeps the node's address only for comparison; the test looks at it after the database is gone
// and must not read through it.
void TestPagedRelease(HandleNode* node) {
    g_pagedReleased.push_back(node);
}

// ---- Fixture ----------------------------------------------------------------------------------------

class DatabaseImplFixture : public testing::Test {
protected:
    // The registry, the services and the object model have to be up before a class can be
    // registered, and the classes resolved before objects are made. The hooks go in before the
    // database, because making and deleting databases already calls some of them.
    void SetUp() override {
        ASSERT_EQ(0, RegistryInit());
        ServicesRegister();
        ObjectModelStartup();
        ClassRegisterInto(&g_countedDesc, "DbTestCounted", "ApiObject", 0, nullptr, "CountedRecord",
                          "TestApp");
        ClassResolveAll();
        FileHeaderReadHookSet(&TestFileHeaderRead);
        HeaderVarsReadHookSet(&TestHeaderVarsRead);
        FourthTableCreateHookSet(&TestFourthTable);
        ReadProgressHookSet(&TestProgress);
        ForgetCurrentDatabaseHookSet(&TestForget);
        InitialContentsHookSet(&TestInitialContents);
        ExtraSectionReadHookSet(&TestExtraSection);
        PagedCopyReleaseHookSet(&TestPagedRelease);
        // The recorded values are globals that outlive a test, so each test begins by clearing
        // what the one before it left.
        g_events.clear();
        g_fileHeaderStatus = g_headerVarsStatus = g_fourthTableStatus = 0;
        g_progressText.clear();
        g_progressTotal = 0;
        g_forgetCalls = g_initialContentsCalls = 0;
        g_countedDestroyed = 0;
        g_extraSections.clear();
        g_pagedReleased.clear();
        // The 0 asks for a database without initial contents, so the matching hook must not have
        // run when a test starts.
        database_ = new ApiDatabase(0);
        ASSERT_NE(nullptr, database_);
        db_ = DatabaseImplOf(database_);
        ASSERT_NE(nullptr, db_);
    }
    void TearDown() override {
        // Goes first, while the hooks and the object model are still in place, because the
        // destruction itself calls the forget and paged-copy hooks. A test that deleted the
        // database itself sets the pointer to null, which makes this a no-op.
        delete database_;
        CurrentDatabaseWrapperSet(nullptr);
        FileHeaderReadHookSet(nullptr);
        HeaderVarsReadHookSet(nullptr);
        FourthTableCreateHookSet(nullptr);
        ReadProgressHookSet(nullptr);
        ForgetCurrentDatabaseHookSet(nullptr);
        InitialContentsHookSet(nullptr);
        ExtraSectionReadHookSet(nullptr);
        PagedCopyReleaseHookSet(nullptr);
        // The three shutdowns run in the reverse order of SetUp. The pools are destroyed last,
        // when nothing that took memory from them is left.
        ObjectModelShutdown();
        ServicesShutdown();
        RegistryShutdown();
        ObjectPoolDestroy();
        ItemPoolDestroy();
    }

    // A new counted object (open for write, no id yet).
    CountedObject* NewObject() {
        // The caller is expected to add the object to a database, which then deletes it with its
        // other resident objects.
        auto* object = new CountedObject();
        EXPECT_NE(nullptr, object);
        EXPECT_NE(nullptr, object ? object->Impl() : nullptr);
        return object;
    }
    HandleNode* Node(std::uint64_t handle) {
        HandleNode* node = nullptr;
        // The 1 asks for a node to be made when the handle has none, so the node returned may
        // carry no object yet.
        EXPECT_EQ(kStatusOk, DatabaseIdFromHandle(db_, &node, 1, H(handle)));
        return node;
    }
    // Reads a drawing of the given bytes; the filer is the database's on success.
    int ReadDrawing(std::vector<std::uint8_t> bytes, MemoryFileFiler** outFiler) {
        auto* filer = new MemoryFileFiler();
        filer->data = std::move(bytes);
        *outFiler = filer;
        return DatabaseReadFromFiler(db_, filer);
    }

    ApiDatabase* database_ = nullptr;
    DatabaseImpl* db_ = nullptr;
};

using DatabaseImplLifecycleTest = DatabaseImplFixture;
using DatabaseImplObjectTest = DatabaseImplFixture;
using DatabaseImplNoticeTest = DatabaseImplFixture;
using DatabaseImplReadTest = DatabaseImplFixture;

// ---- Construction and destruction ---------------------------------------------------------------------

TEST_F(DatabaseImplLifecycleTest, MadeEmptyWithBuiltInClassesAndTheFirstHandle) {
    EXPECT_EQ(nullptr, db_->Handles());
    EXPECT_EQ(nullptr, db_->DrawingFiler());
    ASSERT_NE(nullptr, db_->Classes());
    // The numbers up to 499 are taken from the start, so the first class a drawing or a test adds
    // becomes 500.
    EXPECT_EQ(499, db_->Classes()->highest);
    EXPECT_EQ(nullptr, DatabaseClassEntry(db_, 9));
    EXPECT_EQ(LineClassDesc(), ClassMapDescriptorOf(db_->Classes(), kClassNumberLine));
    ASSERT_NE(nullptr, db_->Sections());
    EXPECT_EQ(19, db_->Sections()->value);
    EXPECT_EQ(70u, db_->Sections()->HeaderSize());
    EXPECT_NE(nullptr, db_->AuxSection());
    // The callback part: no pictures, no text, mode 1 (the database deletes it with itself).
    ASSERT_NE(nullptr, db_->GetCallbackPart());
    EXPECT_EQ(nullptr, db_->GetCallbackPart()->raster);
    EXPECT_EQ(nullptr, db_->GetCallbackPart()->description);
    EXPECT_EQ(kCallbackPartModePreviews, db_->GetCallbackPart()->mode);
    EXPECT_NE(nullptr, ObjectPool());  // the paging start-up made the object pool
    Handle64 first{}, second{};
    // Asking for a handle uses it up, even though no object is made with it: the second call moves
    // on to 2.
    DatabaseNextHandle(db_, &first);
    DatabaseNextHandle(db_, &second);
    EXPECT_EQ(1u, Handle64ToU64(first));
    EXPECT_EQ(2u, Handle64ToU64(second));
    EXPECT_EQ(0, g_initialContentsCalls);

    // With initial contents: a handle table, and the new drawing's contents.
    auto* made = new ApiDatabase(1);
    ASSERT_NE(nullptr, DatabaseImplOf(made));
    EXPECT_NE(nullptr, DatabaseImplOf(made)->Handles());
    EXPECT_EQ(1, g_initialContentsCalls);
    delete made;
}

TEST_F(DatabaseImplLifecycleTest, DestroyDeletesEveryResidentObjectOnce) {
    HandleNode* nodes[3] = {};
    for (int i = 0; i < 3; ++i) {
        CountedObject* object = NewObject();
        ASSERT_EQ(kStatusOk, DatabaseAddObjectWithHandle(db_, &nodes[i], object, H(0x10 + i)));
        if (i == 0) {
            EXPECT_EQ(kStatusOk, ObjectClose(object));  // closed and open objects alike
        }
    }
    // A forwarding node to the first object, and a node with a paged-out copy only.
    HandleNodeForward(Node(0x20), nodes[0]);
    HandleNode* paged = Node(0x30);
    // Assigning the whole word, not just the state bits, leaves the node marked paged out and not
    // resident, so there is no object to delete, only a copy to release.
    paged->flags = kHandleNodeStatePagedOut;
    delete database_;
    database_ = nullptr;
    // Three and not four: the forwarding node leads to the first object too, but must not cause it
    // to be deleted again.
    EXPECT_EQ(3, g_countedDestroyed);
    ASSERT_EQ(1u, g_pagedReleased.size());
    EXPECT_EQ(paged, g_pagedReleased[0]);
}

TEST_F(DatabaseImplLifecycleTest, OnlyTheCurrentDatabaseIsForgotten) {
    auto* other = new ApiDatabase(0);
    // The fixture's database is the current one while the other is deleted, so a destructor that
    // forgets without comparing would raise the count here.
    CurrentDatabaseWrapperSet(database_);
    delete other;
    EXPECT_EQ(0, g_forgetCalls);
    delete database_;
    database_ = nullptr;
    EXPECT_EQ(1, g_forgetCalls);
}

TEST_F(DatabaseImplLifecycleTest, LiveDatabasesHaveAnEntryAndAServiceObjectOfTheirOwn) {
    Dictionary* registry = ServiceRegistryGet();
    ASSERT_NE(nullptr, registry);
    auto* service = KindCast<ListCollection>(registry->FindText(kDatabaseServiceName));
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(1u, service->Count());  // the fixture's database
    auto* made = new ApiDatabase(0);
    ASSERT_EQ(2u, service->Count());
    int found = 0;
    for (ListCollectionIter it(service); it.Valid(); it.Next()) {
        // The comparison adds 0 or 1, so the sum also shows an entry listed twice for the same
        // database.
        found += static_cast<DatabaseServiceEntry*>(it.Current())->database == made;
    }
    EXPECT_EQ(1, found);
    ASSERT_NE(nullptr, db_->ServiceObject());
    EXPECT_NE(db_->ServiceObject(), DatabaseImplOf(made)->ServiceObject());
    delete made;
    EXPECT_EQ(1u, service->Count());
}

// ---- Handles and added objects -----------------------------------------------------------------------

TEST_F(DatabaseImplObjectTest, AddWithHandleAttachesAndRefusesUsedHandlesAndNumberedObjects) {
    CountedObject* a = NewObject();
    CountedObject* b = NewObject();
    HandleNode* node = nullptr;
    ASSERT_EQ(kStatusOk, DatabaseAddObjectWithHandle(db_, &node, a, H(0x10)));
    EXPECT_EQ(ObjectImpl(a)->Node(), node);
    EXPECT_EQ(a, HandleNodeObject(node));
    // The attach entered the object's class in the class map.
    EXPECT_EQ(500, ClassMapNumberOf(db_->Classes(), g_countedDesc));

    // Starts out non-null, so the check below proves that a refused add clears the result instead
    // of leaving it alone.
    HandleNode* out = node;
    EXPECT_EQ(kStatusHandleInUse, DatabaseAddObjectWithHandle(db_, &out, b, H(0x10)));
    EXPECT_EQ(nullptr, out);
    // The refusal must leave b untouched, since the same object is added successfully under 0x13
    // at the end.
    EXPECT_EQ(nullptr, ObjectImpl(b)->Node());
    EXPECT_EQ(a, HandleNodeObject(node));
    // The free handle 0x11 makes sure that the refusal comes from the object's existing id. The
    // look-up after it checks that no empty node stays behind.
    EXPECT_EQ(kStatusAlreadyHasId, DatabaseAddObjectWithHandle(db_, &out, a, H(0x11)));
    EXPECT_EQ(nullptr, HandleTableLookup(db_->Handles(), H(0x11)));

    // A node whose object is still in the drawing file carries an object too.
    HandleNode* inFile = Node(0x12);
    // Sets up by hand what reading a drawing map leaves: the in-file state, with word0 as the
    // record's offset. The offset must survive the refused add, or the object could no longer be
    // read.
    inFile->flags = kHandleNodeStateInFile;
    inFile->word0 = 1234;
    EXPECT_EQ(kStatusHandleInUse, DatabaseAddObjectWithHandle(db_, &out, b, H(0x12)));
    EXPECT_EQ(1234u, inFile->word0);
    // A node made by a handle look-up carries none yet.
    HandleNode* fresh = Node(0x13);
    ASSERT_EQ(kStatusOk, DatabaseAddObjectWithHandle(db_, &out, b, H(0x13)));
    EXPECT_EQ(fresh, out);
    EXPECT_EQ(b, HandleNodeObject(fresh));
}

TEST_F(DatabaseImplObjectTest, AddedObjectsTakeTheHandleSeedAndHandlesFindTheirIds) {
    ObjectId first = kNullObjectId, second = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiDatabaseAddNonEntity(database_, &first, NewObject()));
    ASSERT_EQ(kStatusOk, ApiDatabaseAddNonEntity(database_, &second, NewObject()));
    EXPECT_EQ(1u, Handle64ToU64(HandleNodeHandle(ObjectIdToNode(first))));
    EXPECT_EQ(2u, Handle64ToU64(HandleNodeHandle(ObjectIdToNode(second))));

    ObjectId id = kNullObjectId;
    EXPECT_EQ(kStatusOk, ApiDatabaseIdFromHandle(database_, &id, 0, H(2), 0));
    EXPECT_EQ(second, id);
    // With 0 the call only looks up: a miss gives an error and a null id. With 1, as below, it
    // makes the node, and later look-ups find that same one.
    EXPECT_EQ(kStatusHandleNotFound, ApiDatabaseIdFromHandle(database_, &id, 0, H(0x77), 0));
    EXPECT_EQ(kNullObjectId, id);
    ASSERT_EQ(kStatusOk, ApiDatabaseIdFromHandle(database_, &id, 1, H(0x77), 0));
    ObjectId again = kNullObjectId;
    EXPECT_EQ(kStatusOk, ApiDatabaseIdFromHandle(database_, &again, 0, H(0x77), 0));
    EXPECT_EQ(id, again);
}

// Objects read under their own handles at or above the seed (a file whose seed is stale) never lend their
// handles to new objects: the seed moves past a handle given, and a seed set back below taken handles
// steps over them.
TEST_F(DatabaseImplObjectTest, ANewObjectNeverTakesAHandleAlreadyGiven) {
    // Handles 1 and 2 are exactly the ones a new database would give out next, so the seed has to
    // have moved to 3 for the add that follows.
    HandleNode* node = nullptr;
    ASSERT_EQ(kStatusOk, DatabaseAddObjectWithHandle(db_, &node, NewObject(), H(1)));
    ASSERT_EQ(kStatusOk, DatabaseAddObjectWithHandle(db_, &node, NewObject(), H(2)));
    ObjectId fresh = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiDatabaseAddNonEntity(database_, &fresh, NewObject()));
    EXPECT_EQ(3u, Handle64ToU64(HandleNodeHandle(ObjectIdToNode(fresh))));
    // The seed put back onto taken handles (as a damaged header gives it).
    db_->SetHandleSeed(H(1));
    ASSERT_EQ(kStatusOk, ApiDatabaseAddNonEntity(database_, &fresh, NewObject()));
    EXPECT_EQ(4u, Handle64ToU64(HandleNodeHandle(ObjectIdToNode(fresh))));
}

// ---- Notices -------------------------------------------------------------------------------------------

TEST_F(DatabaseImplNoticeTest, DatabaseReactorsAreToldUnlessNotificationsAreSuppressed) {
    CountedObject* owner = NewObject();
    CountedObject* object = NewObject();
    ObjectId ownerId = kNullObjectId, id = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiDatabaseAddNonEntity(database_, &ownerId, owner));
    ASSERT_EQ(kStatusOk, ApiDatabaseAddNonEntity(database_, &id, object));
    DbObjectImpl* impl = ObjectImpl(object);
    DbObjectSetOwnerId(impl, ownerId);
    RecordingReactor reactor;
    ASSERT_EQ(kStatusOk, db_->AddReactor(&reactor));

    DbObjectNotifyDatabase(impl);  // a new object: appended
    // Clearing the new flag matters as much as setting the other one, since the call before showed
    // that a new object is announced as appended.
    impl->SetFlags((impl->Flags() & ~kDbFlagNew) | kDbFlagEraseChanged);
    DbObjectNotifyDatabase(impl);  // erase state changed
    impl->SetFlags(impl->Flags() & ~kDbFlagEraseChanged);
    DbObjectNotifyDatabase(impl);  // modified
    ASSERT_EQ(3u, reactor.notices.size());
    EXPECT_EQ(kDbNoticeAppended, reactor.notices[0].kind);
    EXPECT_EQ(object, reactor.notices[0].object);
    EXPECT_EQ(kDbNoticeErased, reactor.notices[1].kind);
    EXPECT_EQ(kDbNoticeModified, reactor.notices[2].kind);

    // One call is made while suppressed and one after the reactor is removed. If either got
    // through, the final count would be above 3.
    db_->SetNotificationsSuppressed(1);
    DbObjectNotifyDatabase(impl);
    db_->SetNotificationsSuppressed(0);
    ASSERT_EQ(kStatusOk, db_->RemoveReactor(&reactor));
    DbObjectNotifyDatabase(impl);
    EXPECT_EQ(3u, reactor.notices.size());
    EXPECT_EQ(kStatusNoObject, db_->RemoveReactor(&reactor));
}

TEST_F(DatabaseImplNoticeTest, SuppressedNotificationsSilenceTheReactorsOfAWriteClose) {
    CountedObject* object = NewObject();
    ObjectId id = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiDatabaseAddNonEntity(database_, &id, object));
    // Closed first, so that the loop can open it for write afresh in each pass.
    ASSERT_EQ(kStatusOk, ObjectClose(object));
    CloseReactor reactor;
    for (int suppressed : {0, 1}) {
        SCOPED_TRACE(suppressed);
        db_->SetNotificationsSuppressed(suppressed);
        ApiObject* opened = nullptr;
        // The second pass opens an object that the first pass erased, hence the 1 as last
        // argument.
        ASSERT_EQ(kStatusOk, ObjectOpen(&opened, id, kOpenForWrite, 1));
        // Attached only once and left in place, so in the second pass it is the suppression that
        // keeps it quiet and not a missing reactor.
        if (!suppressed) {
            ASSERT_EQ(kStatusOk, ObjectImpl(opened)->AddReactor(&reactor));
        }
        // The first pass erases and the second restores, so both closes have a real change of
        // erase state to report.
        ASSERT_EQ(kStatusOk, DbObjectErase(opened, suppressed ? 0 : 1));  // a change of erase state
        ASSERT_EQ(kStatusOk, ObjectClose(opened));
        EXPECT_EQ(1, reactor.erased);  // told at the first close only
    }
    db_->SetNotificationsSuppressed(0);
    ApiObject* opened = nullptr;
    // The object lives until TearDown but the reactor is a local of this test, so it has to be
    // detached before the test returns.
    ASSERT_EQ(kStatusOk, ObjectOpen(&opened, id, kOpenForWrite, 1));
    ObjectImpl(opened)->RemoveReactor(&reactor);
    ASSERT_EQ(kStatusOk, ObjectClose(opened));
}

TEST_F(DatabaseImplNoticeTest, UndoIsRecordedOnlyWhileTheDatabaseHasARecorder) {
    CountedObject* object = NewObject();
    ObjectId id = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiDatabaseAddNonEntity(database_, &id, object));
    EXPECT_EQ(0, DbObjectUndoEnabled(ObjectImpl(object)));
    ObjectBase recorder;
    db_->SetUndoRecorder(&recorder);
    EXPECT_EQ(1, DbObjectUndoEnabled(ObjectImpl(object)));
    // The recorder is a local as well; the database must drop it before it goes out of scope.
    db_->SetUndoRecorder(nullptr);
    EXPECT_EQ(0, DbObjectUndoEnabled(ObjectImpl(object)));
}

TEST_F(DatabaseImplNoticeTest, LowerLayerHooksAnswerFromTheDatabaseWhileOneLives) {
    // The setter returns the previous hooks, so a set followed by putting them back is how the
    // test reads them without changing anything.
    ObjectReaderHooks hooks = ObjectReaderSetHooks(ObjectReaderHooks{});
    ObjectReaderSetHooks(hooks);
    ASSERT_NE(nullptr, hooks.classLookup);
    // Registers number 500 with a class name that has no class behind it, which leaves a
    // placeholder in the class map.
    ClassRecordRegister(db_->Classes(), 500, "NoSuchClass", "NoSuchRecord", "NoSuchApp", 1, 1, 0);
    struct Case {
        int number;
        int known;
        ClassDescriptor* descriptor;
        int isEntity;
    };
    const Case cases[] = {
        {kClassNumberLine, 1, LineClassDesc(), 0},
        {kClassNumberDictionary, 1, DictionaryImplClassDesc(), 0},
        {500, 0, nullptr, 1},  // a placeholder reads as a proxy entity
        {600, 0, nullptr, 0},  // unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ClassDescriptor* descriptor = nullptr;
        // Starts at a value that is neither answer, so the check for unknown classes fails unless
        // the hook really writes it.
        int isEntity = -1;
        EXPECT_EQ(c.known, hooks.classLookup(database_, c.number, &descriptor, &isEntity));
        EXPECT_EQ(c.descriptor, descriptor);
        if (!c.known) {
            EXPECT_EQ(c.isEntity, isEntity);
        }
    }

    // Arbitrary numbers stand in for ids here; they are only passed through and compared, never
    // turned into nodes.
    db_->SetSpaceBlockRecordId(kSpaceBlockRecordFirst, 0x1234);
    db_->SetSpaceBlockRecordId(kSpaceBlockRecordSecond, 0x5678);
    FilerSpaceBlockRecordsHook spaces = FilerSetSpaceBlockRecordsHook(nullptr);
    FilerSetSpaceBlockRecordsHook(spaces);
    ObjectId first = kNullObjectId, second = kNullObjectId;
    spaces(database_, &first, &second);
    EXPECT_EQ(0x1234u, first);
    EXPECT_EQ(0x5678u, second);

    // The last database gone, the hooks are as they were before the first.
    delete database_;
    database_ = nullptr;
    hooks = ObjectReaderSetHooks(ObjectReaderHooks{});
    ObjectReaderSetHooks(hooks);
    EXPECT_EQ(nullptr, hooks.classLookup);
}

// ---- Reading a drawing ---------------------------------------------------------------------------------

TEST_F(DatabaseImplReadTest, ReadMakesANodePerMapEntryAndNoObjectUntilTheFirstOpen) {
    // 300 entries in chunks of 120 make the reader cross two chunk borders and restart its running
    // values each time.
    const std::vector<std::uint8_t> file = BuildDrawing(&g_layout, 300, 120);
    SpyFactory spy(ObjectFactoryInstance());
    ObjectFactoryInstall(&spy);
    MemoryFileFiler* filer = nullptr;
    const int status = ReadDrawing(file, &filer);
    // Taken before the opens further down, which do make an object.
    const int createsAfterRead = spy.creates;
    // The real factory goes back before the first ASSERT, because a failed ASSERT leaves the test
    // at once and would leave the library with a pointer to a dead local.
    ObjectFactoryInstall(spy.real);
    ASSERT_EQ(kStatusOk, status);
    EXPECT_EQ(0, createsAfterRead);

    // The steps in their order; the filer took the drawing's code page and stays with the database.
    EXPECT_EQ((std::vector<std::string>{"header", "progress", "header-vars", "fourth-table"}), g_events);
    EXPECT_EQ(7, filer->StatusRecord()->codePage);
    EXPECT_EQ(filer, db_->DrawingFiler());
    EXPECT_EQ(4u, g_headerVarsSize);
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3, 4}), g_headerVarsBytes);
    EXPECT_EQ("Reading the drawing", g_progressText);
    EXPECT_EQ(300u, g_progressTotal);

    // One node per entry, in the file, not resident, word 0 the offset; no object made.
    ASSERT_NE(nullptr, db_->Handles());
    EXPECT_EQ(300u, db_->Handles()->nodeCount);
    for (const MapEntry& entry : g_layout.entries) {
        const HandleNode* node = HandleTableLookup(db_->Handles(), H(entry.handle));
        ASSERT_NE(nullptr, node) << entry.handle;
        EXPECT_EQ(kHandleNodeStateInFile, node->flags & kHandleNodeStateMask);
        EXPECT_EQ(0, node->flags & kHandleNodeResident);
        EXPECT_EQ(entry.offset, node->word0);
    }
    // The class records: the plain object class under 500.
    EXPECT_EQ(ApiObjectClassDesc(), ClassMapDescriptorOf(db_->Classes(), 500));

    // The first open reads the object from the drawing file.
    ObjectId id = kNullObjectId;
    ASSERT_EQ(kStatusOk, ApiDatabaseIdFromHandle(database_, &id, 0, H(g_layout.loadable), 0));
    ApiObject* object = nullptr;
    ASSERT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 0));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(ApiObjectClassDesc(), object->ClassDesc());
    const HandleNode* node = ObjectIdToNode(id);
    EXPECT_EQ(object, HandleNodeObject(node));
    // Loading does not change the state: the node has an object in memory but still counts as
    // being in the file. Only detaching turns it into resident-only.
    EXPECT_EQ(kHandleNodeStateInFile, node->flags & kHandleNodeStateMask);
    EXPECT_EQ(kStatusOk, ObjectClose(object));

    // A record that names another handle is refused and leaves its node in the file.
    ASSERT_EQ(kStatusOk, ApiDatabaseIdFromHandle(database_, &id, 0, H(g_layout.mismatched), 0));
    EXPECT_EQ(kStatusHandleNotFound, ObjectOpen(&object, id, kOpenForRead, 0));
    const HandleNode* refused = ObjectIdToNode(id);
    EXPECT_EQ(0, refused->flags & kHandleNodeResident);
    EXPECT_EQ(g_layout.entries[1].offset, refused->word0);
}

TEST_F(DatabaseImplReadTest, FailuresPassTheirStatusAndKeepNoFiler) {
    // One row is one failing step; the other columns stay neutral, so the expected status can come
    // from that step alone.
    struct Case {
        const char* name;
        int fileHeader;
        int headerVars;
        int fourthTable;
        bool badMap;
        bool truncateClasses;
        int expected;
    };
    const Case cases[] = {
        {"file header", kStatusSentinelMismatch, 0, 0, false, false, kStatusSentinelMismatch},
        {"object map", 0, 0, 0, true, false, kStatusChunkTooLong},
        {"header variables", 0, kStatusSizeMismatch, 0, false, false, kStatusSizeMismatch},
        {"class records", 0, 0, 0, false, true, kStatusEndOfData},
        {"fourth table", 0, 0, kStatusOutOfMemory, false, false, kStatusOutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh database, so nothing a failed read left behind can affect the
        // next one.
        delete database_;
        database_ = new ApiDatabase(0);
        db_ = DatabaseImplOf(database_);
        g_fileHeaderStatus = c.fileHeader;
        g_headerVarsStatus = c.headerVars;
        g_fourthTableStatus = c.fourthTable;
        std::vector<std::uint8_t> file = BuildDrawing(&g_layout, 10, 10, c.truncateClasses);
        if (c.badMap) {
            const std::size_t at = g_layout.sections[kFileSectionObjectMap].offset;
            // Overwrites the first chunk's length, high byte first, with 0x0801 = 2049. The
            // chunk's CRC no longer fits either, but the expected status is the one for the
            // length.
            file[at] = 0x08;
            file[at + 1] = 0x01;
        }
        MemoryFileFiler* filer = nullptr;
        EXPECT_EQ(c.expected, ReadDrawing(file, &filer));
        EXPECT_EQ(nullptr, db_->DrawingFiler());
        // After a failed read the database holds no filer, so it still belongs to the test, unlike
        // after a successful one.
        delete filer;
    }
}

TEST_F(DatabaseImplReadTest, ProgressTextTakesNamesUpTo200Characters) {
    struct Case {
        const char* name;
        std::string drawing;
        bool isNull;
        std::string expected;
    };
    // The two names sit on either side of the limit: 200 characters are still shown, 201 fall back
    // to the general text.
    const std::string name200(200, 'd');
    const std::string name201(201, 'd');
    const Case cases[] = {
        {"null", "", true, "Reading the drawing"},        {"empty", "", false, "Reading the drawing"},
        {"short", "plan.dfd", false, "Reading plan.dfd"}, {"200", name200, false, "Reading " + name200},
        {"201", name201, false, "Reading the drawing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[300];
        EXPECT_EQ(c.expected, std::string(DatabaseProgressText(buffer, sizeof buffer,
                                                               c.isNull ? nullptr : c.drawing.c_str())));
    }
    // Eight bytes hold seven characters and the terminator, so "Reading plan.dfd" is cut to
    // "Reading" instead of running past the buffer.
    char small[8];
    EXPECT_EQ("Reading", std::string(DatabaseProgressText(small, sizeof small, "plan.dfd")));
}

TEST_F(DatabaseImplReadTest, DetachLoadsObjectsIntoMemoryRereadsTheSectionsAndDropsTheFiler) {
    const std::vector<std::uint8_t> file = BuildDrawing(&g_layout, 5, 5);
    MemoryFileFiler* filer = nullptr;
    ASSERT_EQ(kStatusOk, ReadDrawing(file, &filer));
    // Kept only to compare addresses: detaching replaces the record, so the old pointer must not
    // be followed afterwards.
    const AuxSectionRecord* before = db_->AuxSection();
    ASSERT_EQ(kStatusOk, DatabaseDetachFromFile(db_));

    EXPECT_EQ(nullptr, db_->DrawingFiler());  // deleted with the database's drop
    EXPECT_NE(before, db_->AuxSection());
    EXPECT_NE(nullptr, db_->AuxSection());
    // The indexes come from the two extra sections the header hook declared, and each must be
    // visited once and in order.
    EXPECT_EQ((std::vector<int>{0, 1}), g_extraSections);
    // The loadable object now lives in memory only; the others could not be read and stay as they were.
    const HandleNode* loaded = HandleTableLookup(db_->Handles(), H(g_layout.loadable));
    EXPECT_NE(nullptr, HandleNodeObject(loaded));
    EXPECT_EQ(kHandleNodeStateResidentOnly, loaded->flags & kHandleNodeStateMask);
    // The fifth entry, handle 0x107, points at the zero region. Its failed load must not stop the
    // detach or change the node.
    const HandleNode* unread = HandleTableLookup(db_->Handles(), H(g_layout.entries[4].handle));
    EXPECT_EQ(kHandleNodeStateInFile, unread->flags & kHandleNodeStateMask);
    // Without a filer a later open of a node in the file finds no file.
    ObjectId id = ObjectIdFromNode(unread);
    ApiObject* object = nullptr;
    // The node still says its object is in the file, but there is no filer left to read from, so
    // the open must fail with a status instead of using the deleted filer.
    EXPECT_EQ(kStatusNoHandle, ObjectOpen(&object, id, kOpenForRead, 0));
}

}  // namespace

}  // namespace database_impl_test
}  // namespace drafter
