// The kernel session: starting it installs the stand-in kernel, which refuses all body work cleanly, and
// ending it removes the stand-in again (but never a kernel someone else installed).
#include "modelling/kernel/kernel.h"

#include <gtest/gtest.h>

#include "geometry/profile_engine.h"
#include "geometry/solid_definition.h"

namespace drafter {
namespace kernel_test {

TEST(KernelStandInSession, BodyWorkFailsCleanlyAndTheSessionEndRemovesIt) {
    CsgKernelInstall(nullptr);
    KernelStartup();
    ASSERT_EQ(KernelStandInInstance(), CsgKernelCurrent());
    KernelStartup();  // once only
    EXPECT_EQ(KernelStandInInstance(), CsgKernelCurrent());

    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CsgNode* tree = nullptr;
    ASSERT_EQ(kModelOk, CsgPrimitiveA(1.0, identity, 0, &tree));
    KernelBody* body = nullptr;
    EXPECT_EQ(kModelFailed, CsgBuildBody(tree, 1, &body));
    EXPECT_EQ(nullptr, body);
    CsgFree(tree, 1);
    const Point3 loop[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}};
    EXPECT_EQ(kModelFailed, ProfileWireFromPoints(4, loop, identity, &body));

    KernelShutdown();
    EXPECT_EQ(nullptr, CsgKernelCurrent());

    KernelStandIn other;
    CsgKernelInstall(&other);
    KernelStartup();
    EXPECT_EQ(&other, CsgKernelCurrent());
    KernelShutdown();
    EXPECT_EQ(&other, CsgKernelCurrent());
    CsgKernelInstall(nullptr);
}

}  // namespace kernel_test
}  // namespace drafter
