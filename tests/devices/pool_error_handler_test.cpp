// The application's pool error handler: a shortage gives up, so that null comes back from the front
// functions (and the never-null ones end in the out-of-memory report); other errors go down the chain.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devices/pool_error_handler.h"
#include "foundation/memory.h"
#include "foundation/pool.h"

namespace drafter {
namespace {

std::vector<std::uint32_t> g_forwarded;
int g_answer = 0;
int RecordingHandler(PoolErrorInfo* info) {
    g_forwarded.push_back(info->code);
    return g_answer;
}

// Installs a recording handler and the application's handler over it.
class AppPoolErrorHandlerTest : public testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        g_forwarded.clear();
        g_answer = 0;
        original_ = PoolSetErrorHandler(RecordingHandler);
        AppPoolErrorHandlerInstall();
    }
    void TearDown() override {
        if (original_) PoolSetErrorHandler(original_);
    }
    PoolErrorHandler original_ = nullptr;
};

TEST_F(AppPoolErrorHandlerTest, ShortageGivesUpOtherCodesGoDownTheChain) {
    EXPECT_EQ(AppPoolErrorHandlerPrevious(), &RecordingHandler);
    AppPoolErrorHandlerInstall();  // over itself: the chain stays
    EXPECT_EQ(AppPoolErrorHandlerPrevious(), &RecordingHandler);

    g_answer = 1;
    PoolErrorInfo shortage{kPoolErrorNoMemory, nullptr};
    EXPECT_EQ(AppPoolErrorHandler(&shortage), 0);
    EXPECT_TRUE(g_forwarded.empty());
    const std::uint32_t others[] = {kPoolErrorUnspecified, kPoolErrorBadFixedSize, kPoolErrorZeroSize,
                                    kPoolErrorResize,      kPoolErrorCeiling,      kPoolErrorBadPool,
                                    kPoolErrorDamaged,     kPoolErrorForeign};
    for (std::uint32_t code : others) {
        PoolErrorInfo info{code, nullptr};
        g_answer = static_cast<int>(code) + 100;
        EXPECT_EQ(AppPoolErrorHandler(&info), g_answer) << code;
    }
    EXPECT_EQ(g_forwarded, std::vector<std::uint32_t>(std::begin(others), std::end(others)));
}

TEST_F(AppPoolErrorHandlerTest, FrontFunctionsSeeAShortageAsNull) {
    constexpr std::size_t kHuge = std::size_t(1) << 50;
    g_answer = 1;  // the chain would retry; the shortage never reaches it
    EXPECT_EQ(MemAlloc(kHuge), nullptr);
    EXPECT_EQ(MemAllocObject(kHuge), nullptr);
    EXPECT_TRUE(g_forwarded.empty());
    int local = 0;
    g_answer = 0;
    EXPECT_EQ(MemBlockSize(&local), -1);
    EXPECT_EQ(g_forwarded, std::vector<std::uint32_t>{kPoolErrorForeign});
    EXPECT_EXIT(MemAllocZeroed(kHuge), testing::ExitedWithCode(1), "Out of memory");
}

}  // namespace
}  // namespace drafter
