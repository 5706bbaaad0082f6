// Tests of allocation fault injection: counting, the Nth allocation failing once, a run of failures, and
// clearing.
#include "platform/alloc_fault.h"

#include <gtest/gtest.h>

namespace drafter {
namespace alloc_fault_test {

TEST(AllocFaultInjection, CountsFailsTheNthOnceAndClears) {
    EXPECT_FALSE(AllocFaultTake()) << "nothing armed";
    AllocFaultCountStart();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(AllocFaultTake());
    EXPECT_EQ(5, AllocFaultCounted());
    EXPECT_FALSE(AllocFaultHappened());

    // The 3 is counted from this call, because arming restarts the count: takes 1 and 2 succeed,
    // take 3 fails, and take 4 succeeds since the fault is spent. A failed take is counted too,
    // hence 4 below.
    AllocFaultInject(3);
    EXPECT_EQ(0, AllocFaultCounted()) << "the count restarts";
    EXPECT_FALSE(AllocFaultTake());
    EXPECT_FALSE(AllocFaultTake());
    EXPECT_TRUE(AllocFaultTake()) << "the third fails";
    EXPECT_TRUE(AllocFaultHappened());
    EXPECT_FALSE(AllocFaultTake()) << "once only";
    EXPECT_EQ(4, AllocFaultCounted());

    AllocFaultClear();
    EXPECT_FALSE(AllocFaultTake());
    AllocFaultInject(0);
    EXPECT_FALSE(AllocFaultTake()) << "0 cancels";
}

TEST(AllocFaultInjection, ARunFailsEachOfItsAllocationsOnce) {
    // The run starts at allocation 2 and is 3 long, so takes 2, 3 and 4 fail and the fifth
    // succeeds again.
    AllocFaultInjectRun(2, 3);
    const bool expected[] = {false, true, true, true, false, false};
    for (bool fails : expected) EXPECT_EQ(fails, AllocFaultTake());
    EXPECT_TRUE(AllocFaultHappened());
    AllocFaultInjectRun(1, 0);
    EXPECT_FALSE(AllocFaultTake()) << "an empty run cancels";
    // Leaves nothing armed for whichever test runs next in this process.
    AllocFaultClear();
}

}  // namespace alloc_fault_test
}  // namespace drafter
