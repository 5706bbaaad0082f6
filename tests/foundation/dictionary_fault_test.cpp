// Tests of text-keyed dictionary entries when memory runs out: an entry whose key cannot be copied whole
// (or indexed) is not made at all, never made under an empty name, and a look-up without memory for its
// key still finds the entry.
#include <gtest/gtest.h>

#include "foundation/dictionary.h"
#include "foundation/service_registry.h"
#include "foundation/text_string.h"
#include "platform/alloc_fault.h"

namespace drafter {
namespace dictionary_fault_test {

class DictionaryOutOfMemory : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, RegistryInit()); }
    void TearDown() override {
        AllocFaultClear();
        RegistryShutdown();
    }
};

TEST_F(DictionaryOutOfMemory, AnEntryIsMadeWholeOrNotAtAll) {
    for (const int indexed : {0, 1}) {
        int failed = 0;
        for (long n = 1; n <= 8; ++n) {
            SCOPED_TRACE(testing::Message() << "indexed " << indexed << ", allocation " << n);
            // Room for the slot from the start: a slot store that must grow ends the program without memory.
            Dictionary d(4, 0, indexed);
            TextString value("v");
            AllocFaultInject(n);
            const int set = d.SetAtText("NAME", 1, &value);
            AllocFaultClear();
            if (set) {
                EXPECT_EQ(&value, d.FindText("NAME"));
            } else {
                ++failed;
                EXPECT_EQ(nullptr, d.FindText("NAME"));
                EXPECT_EQ(nullptr, d.FindText("")) << "no entry under an empty name";
            }
        }
        EXPECT_GE(failed, 2) << "the key and its copy both need memory";
    }
}

TEST_F(DictionaryOutOfMemory, ALookUpWithoutMemoryForItsKeyStillFinds) {
    for (const int indexed : {0, 1}) {
        Dictionary d(4, 0, indexed);
        TextString value("v");
        ASSERT_EQ(1, d.SetAtText("Service", 1, &value));
        AllocFaultInject(1);
        EXPECT_EQ(&value, d.FindText("SERVICE")) << "names compare without regard to case";
        AllocFaultInject(1);
        EXPECT_EQ(nullptr, d.FindText("OTHER"));
        AllocFaultClear();
    }
}

}  // namespace dictionary_fault_test
}  // namespace drafter
