// Tests of the proxy data holders: read from a memory copy, written to the object filer and back.
#include "drawingfile/proxy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "database/core/handle_node.h"
#include "database/core/handle_table.h"
#include "database/filing/memory_filer.h"
#include "database/filing/object_reader.h"
#include "foundation/memory.h"
#include "database/core/object_model.h"
#include "foundation/class_families.h"
#include "foundation/service_objects.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace proxy_test {

using Bytes = std::vector<std::uint8_t>;

// Least significant byte first, whatever the host's order: 0x1234 becomes 34 12 00 00. The class
// numbers, byte counts and reference ids of the images go through here.
void PutLong(Bytes* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The fixture holds a handle table with two known objects and the one holder under test.
// References in an image are ids taken from that table's nodes, so the table has to outlive each
// write of the holder.
class ProxyDataTest : public testing::Test {
protected:
    void SetUp() override {
        // The database address is made up and has no object behind it, so code reached from these
        // tests must not dereference it.
        HandleTableInit(&table_, reinterpret_cast<ApiDatabase*>(std::uintptr_t{0x5000}));
        HandleNode* node = nullptr;
        // The two handles differ in length on purpose: 0x2A is written in one byte and 0x1234 in
        // two, which the first test checks byte by byte.
        ASSERT_EQ(HandleTableFindOrCreate(&table_, Handle64FromU64(0x2A), &node), kStatusOk);
        idA_ = ObjectIdFromNode(node);
        ASSERT_EQ(HandleTableFindOrCreate(&table_, Handle64FromU64(0x1234), &node), kStatusOk);
        idB_ = ObjectIdFromNode(node);
    }
    void TearDown() override {
        // The holder goes before the table its ids come from. It may be null here when a test read
        // nothing, and deleting null does nothing.
        delete holder_;
        HandleTableDestroy(&table_);
    }
    // The memory-copy image of a proxy: two class numbers, the data and the references.
    Bytes Image(std::int32_t first, std::int32_t second, const Bytes& data, const Bytes& refs) const {
        // Both counts are in bytes, not items. Seven data bytes and three references give 4 + 4 +
        // 4 + 7 + 4 + 15 = 38 bytes.
        Bytes image;
        PutLong(&image, static_cast<std::uint32_t>(first));
        PutLong(&image, static_cast<std::uint32_t>(second));
        PutLong(&image, static_cast<std::uint32_t>(data.size()));
        image.insert(image.end(), data.begin(), data.end());
        PutLong(&image, static_cast<std::uint32_t>(refs.size()));
        image.insert(image.end(), refs.begin(), refs.end());
        return image;
    }
    // An item takes five bytes, the kind and then a four-byte id, with no item count in front;
    // only the total byte length that Image writes bounds the list.
    Bytes Refs(std::initializer_list<std::pair<std::uint8_t, ObjectId>> items) const {
        Bytes refs;
        for (const auto& [kind, id] : items) {
            refs.push_back(kind);
            PutLong(&refs, id);
        }
        return refs;
    }
    // The filer is local and gone on return, while the tests go on using holder_, so the holder
    // must keep its own copy of the content. The rewind is needed because writing leaves the
    // position at the end.
    int ReadFromMemory(const Bytes& image) {
        MemoryFiler in;
        EXPECT_EQ(in.WriteBytes(image.data(), image.size()), kStatusOk);
        EXPECT_EQ(in.Rewind(), kStatusOk);
        return ProxyDataRead(&holder_, nullptr, kClassNumberProxyObject, &in);
    }

    HandleTable table_{};
    ObjectId idA_ = kNullObjectId;
    ObjectId idB_ = kNullObjectId;
    // Owned by the fixture. A test that deletes it early must set it back to null, or TearDown
    // deletes it a second time.
    ProxyData* holder_ = nullptr;
};

TEST_F(ProxyDataTest, MemoryCopyWrittenToTheObjectFilerKeepsItsBytes) {
    const Bytes data = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    const Bytes refs = Refs({{kProxyRefHardOwner, idA_}, {kProxyRefHardPointer, idB_}, {kProxyRefSoftOwner, 0}});
    // The class numbers differ, which selects the streams kind of holder; equal numbers select the
    // items kind.
    const Bytes image = Image(512, 499, data, refs);
    ASSERT_EQ(ReadFromMemory(image), kStatusOk);
    ASSERT_NE(holder_, nullptr);
    ASSERT_EQ(holder_->kind, kProxyDataKindStreams);
    EXPECT_EQ(ProxyDataClassNumber(holder_, 499), 512);

    // Back to a memory copy: the same image.
    MemoryFiler copy;
    ASSERT_EQ(ProxyDataWrite(holder_, &copy), kStatusOk);
    EXPECT_EQ(Bytes(copy.Data(), copy.Data() + copy.Size()), image);

    // To the object filer: the data bits, then each reference through its own kind.
    ObjectReader writer;
    ASSERT_EQ(ProxyDataWrite(holder_, &writer), kStatusOk);
    // Rounds up, so a last byte that is only partly used is still read: 57 bits would give 8
    // bytes.
    Bytes written((writer.LengthBits() + 7) / 8);
    writer.Rewind();
    ASSERT_EQ(BitStreamReadBytes(&writer.Stream(), written.data(), written.size()), kStatusOk);
    ASSERT_GT(written.size(), data.size() + 3);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 7), data);
    // The high half of the lead byte carries the reference kind, and the mask leaves the low half
    // out of the comparison. Seven whole data bytes put this lead byte at index 7.
    EXPECT_EQ(written[7] & 0xF0, 0x30);  // hard owner, handle 0x2A in one byte
    EXPECT_EQ(written[8], 0x2A);
    EXPECT_EQ(written[9] & 0xF0, 0x50);  // hard pointer, handle 0x1234 in two bytes
    // Handle bytes go most significant first, the reverse of the ids in the memory image.
    EXPECT_EQ(written[10], 0x12);
    EXPECT_EQ(written[11], 0x34);
    EXPECT_EQ(written[12] & 0xF0, 0x20);  // soft owner, null

    // The holder's streams are rewound: a second write gives the same image again.
    MemoryFiler again;
    ASSERT_EQ(ProxyDataWrite(holder_, &again), kStatusOk);
    EXPECT_EQ(Bytes(again.Data(), again.Data() + again.Size()), image);
}

TEST_F(ProxyDataTest, DamagedHoldersAndStreamsGive53) {
    // A reference kind byte of 33.
    ASSERT_EQ(ReadFromMemory(Image(500, 499, {1, 2}, Refs({{kProxyRefSoftPointer, idA_}, {33, idB_}}))),
              kStatusOk);
    // The read accepted the bad kind, since the references are interpreted only when written to
    // the object filer. The first item is valid, so the failure comes from the second.
    ObjectReader writer;
    EXPECT_EQ(ProxyDataWrite(holder_, &writer), kStatusIoError);

    // A cut reference item.
    delete holder_;
    // Cleared so that TearDown cannot free the old holder again if the next read stops early.
    holder_ = nullptr;
    // Three bytes where an item needs five: the kind is there, but the id ends after two of its
    // four bytes.
    ASSERT_EQ(ReadFromMemory(Image(500, 499, {1}, Bytes{kProxyRefHardOwner, 1, 0})), kStatusOk);
    ObjectReader second;
    EXPECT_EQ(ProxyDataWrite(holder_, &second), kStatusIoError);

    // A holder without its streams.
    ProxyDataStreams bare(nullptr);
    MemoryFiler out;
    EXPECT_EQ(ProxyDataWrite(&bare, &out), kStatusIoError);
}

TEST_F(ProxyDataTest, CountBeyondTheFilerFailsAndKeepsNothing) {
    Bytes image;
    PutLong(&image, 500);
    PutLong(&image, 499);
    // Still positive as a signed 32-bit number, so this exercises a count that is too large, not a
    // negative one.
    PutLong(&image, 0x7FFFFFF0);  // far more than follows
    image.insert(image.end(), {1, 2, 3});
    EXPECT_EQ(ReadFromMemory(image), kStatusIoError);
    // A failed read still hands over a holder, which the caller has to delete.
    ASSERT_NE(holder_, nullptr);
    const auto* streams = static_cast<const ProxyDataStreams*>(holder_);
    // The three bytes that were present are not kept as partial data.
    EXPECT_EQ(BitStreamLengthBits(streams->data), 0u);
}

TEST_F(ProxyDataTest, EqualClassNumbersMakeAnItemsHolder) {
    // With both parts empty the image is just four 32-bit numbers, 16 bytes.
    ASSERT_EQ(ReadFromMemory(Image(499, 499, {}, {})), kStatusOk);
    ASSERT_NE(holder_, nullptr);
    EXPECT_EQ(holder_->kind, kProxyDataKindItems);
    EXPECT_EQ(ProxyDataClassNumber(holder_, 499), 499);
}

TEST(ProxyListTest, PrintsThreeLinesForARecordOnly) {
    ClassRecordTable* table = ClassMapInit();
    ASSERT_NE(table, nullptr);
    ClassMapAdd(table, nullptr, 505, "SomeClass", "SomeRecord", "SomeApp");
    // Both outputs are captured, so the test does not depend on which one the list is printed to.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ProxyList(table, 505), 3);
    EXPECT_EQ(ProxyList(table, 506), 0);
    const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("SomeApp"), std::string::npos) << printed;
    EXPECT_NE(printed.find("SomeClass"), std::string::npos) << printed;
    EXPECT_NE(printed.find("SomeRecord"), std::string::npos) << printed;
    ClassMapDestroy(table);
}

TEST(ProxyClassesTest, DescriptorsMakeTheProxiesOnceInstalled) {
    ASSERT_EQ(0, RegistryInit());
    ServicesRegister();
    ObjectModelStartup();
    // The hooks are global to the process; they are saved here and put back at the end so that
    // other tests do not see the proxy ones.
    const ObjectReaderHooks previous = ObjectReaderGetHooks();
    // Holds only while no maker is installed, which is why the test sets both makers back to null
    // when it is done.
    EXPECT_EQ(ProxyObjectClassDesc()->CreateInstance(), nullptr) << "no maker yet";
    ProxyHooksInstall();
    EXPECT_EQ(ObjectReaderGetHooks().proxyGraphics, &ProxyGraphicsTake);
    const struct {
        ClassDescriptor* descriptor;
    } cases[] = {{ProxyObjectClassDesc()}, {ProxyEntityClassDesc()}};
    for (const auto& c : cases) {
        ObjectBase* made = c.descriptor->CreateInstance();
        ASSERT_NE(made, nullptr);
        // Catches makers installed the wrong way round, which a null check alone would miss.
        EXPECT_EQ(made->ClassDesc(), c.descriptor);
        delete made;
    }
    // Recorded graphics go to a proxy entity only.
    auto* entity = static_cast<ProxyEntity*>(ProxyEntityClassDesc()->CreateInstance());
    ASSERT_NE(entity, nullptr);
    // The entity keeps this very pointer instead of a copy, so the buffer is its own from then on
    // and the test does not free it.
    auto* bytes = static_cast<std::uint8_t*>(MemAlloc(3));
    ProxyGraphicsTake(entity, bytes, 3);
    EXPECT_EQ(entity->graphics.bytes, bytes);
    EXPECT_EQ(entity->graphics.count, 3u);
    EXPECT_EQ(entity->Draw(nullptr), 1);
    delete entity;
    ProxyMakersSet(nullptr, nullptr);
    ObjectReaderSetHooks(previous);
    // Shutdown runs in the reverse order of the start: object model, services, registry.
    ObjectModelShutdown();
    ServicesShutdown();
    RegistryShutdown();
}

}  // namespace proxy_test
}  // namespace drafter
