/*
 * Checks three small database services: ending a progress display, loading a definition file
 * through installed hooks, and setting a real property within bounds. The loader tests share the
 * static fields of FakeLoader: SetUp resets them and installs the functions as hooks, a test
 * presets an answer and calls the loader, and the counters then show what the loader did. TearDown
 * puts the process-wide loader state back to its defaults. The progress test also changes
 * process-wide state, so it keeps the earlier idle-text function and restores it at the end.
 */
#include "database/core/def_load.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "database/core/bounded_real.h"
#include "database/core/db_object_impl.h"
#include "foundation/memory.h"

namespace drafter {
namespace def_load_test {

// ---- Progress end ---------------------------------------------------------------------------------------

int g_idleShown = 0;
std::vector<void*> g_freed;

TEST(DefProgressEnd, FreesTheMeterAndShowsIdleText) {
    StatusBarIdleTextFn previous = StatusBarIdleTextSet([] { ++g_idleShown; });
    int meter = 0;
    // The release function records the pointer instead of freeing it, because this meter is a
    // local variable and not heap memory.
    ProgressMeterSet(&meter, [](void* m) { g_freed.push_back(m); });
    ProgressEnd();
    EXPECT_EQ(g_idleShown, 1);
    ASSERT_EQ(g_freed.size(), 1u);
    EXPECT_EQ(g_freed[0], &meter);
    EXPECT_EQ(ProgressMeterGet(), nullptr);
    ProgressEnd();  // no meter: nothing shown, nothing freed
    EXPECT_EQ(g_idleShown, 1);
    EXPECT_EQ(g_freed.size(), 1u);
    ProgressMeterSet(MemAlloc(16), nullptr);  // the default release is MemFree (the leak check sees it)
    ProgressEnd();
    StatusBarIdleTextSet(previous);
}

// ---- Definition-file load -------------------------------------------------------------------------------

struct FakeLoader {
    static inline int items = 0;  // items left before the end marker
    static inline int itemsRead = 0;
    static inline int tablesFreed = 0;
    static inline int parseResult = 1;
    static inline int clearsInitialised = 0;  // the parse step marks the loader not initialised
    static inline int finalCheck = 0;
    static inline void* lastData = nullptr;

    // With items at 2 the calls answer 11, 10 and then kDefItemEnd. The decrement is complete
    // before the sum is formed, so the first call already adds 1 and not 2.
    static int Item() {
        ++itemsRead;
        return items-- > 0 ? 10 + items : kDefItemEnd;
    }
    static int Parse(void* data) {
        lastData = data;
        // Clearing the flag during the parse leaves the result of the load to the ready flag and
        // the final check.
        if (clearsInitialised) DefLoaderStateGet().initialised = 0;
        return parseResult;
    }
    static int Check() { return finalCheck; }
    static void Tables() { ++tablesFreed; }
};

class DefLoadTest : public testing::Test {
protected:
    // Must stay repeatable within one test: the table test below calls it again for each row.
    void SetUp() override {
        FakeLoader::items = 2;
        FakeLoader::itemsRead = FakeLoader::tablesFreed = 0;
        FakeLoader::parseResult = 1;
        FakeLoader::clearsInitialised = FakeLoader::finalCheck = 0;
        DefLoaderStateGet() = DefLoaderState{};
        const DefLoaderHooks hooks = {FakeLoader::Item, FakeLoader::Parse, FakeLoader::Check,
                                      FakeLoader::Tables};
        DefLoaderInstall(&hooks);
    }
    void TearDown() override {
        DefLoaderInstall(nullptr);
        DefLoaderStateGet() = DefLoaderState{};
    }
};

int Callback(void*) {
    return 0;
}

TEST_F(DefLoadTest, ResetReadsToTheEndAndFreesTables) {
    DefLoaderStateGet().pending = MemAlloc(32);
    EXPECT_EQ(DefLoadReset(), kDefItemEnd);
    // Two items and the end marker make three reads.
    EXPECT_EQ(FakeLoader::itemsRead, 3);
    EXPECT_EQ(FakeLoader::tablesFreed, 1);
    EXPECT_EQ(DefLoaderStateGet().pending, nullptr);
    EXPECT_EQ(DefLoaderStateGet().initialised, 1);
}

TEST_F(DefLoadTest, ResultByParseStepAndFlags) {
    struct Case {
        const char* what;
        int parse;
        int clears;
        int ready;
        int check;
        int expected;
    };
    // The parse step has to answer exactly 1: an answer of 2 gives 0 although the loader is still
    // initialised. After a 1, one of initialised, ready or the final check is enough. In the last
    // row the step clears the first and the other two are 0, so the load answers 0.
    const Case cases[] = {
        {"step fails", 0, 0, 1, 1, 0}, {"step answers 2", 2, 0, 0, 0, 0}, {"initialised", 1, 0, 0, 0, 1},
        {"ready", 1, 1, 1, 0, 1},      {"final check", 1, 1, 0, 1, 1},    {"nothing holds", 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what the previous row left behind, such as a cleared initialised flag.
        SetUp();
        FakeLoader::parseResult = c.parse;
        FakeLoader::clearsInitialised = c.clears;
        FakeLoader::finalCheck = c.check;
        DefLoaderStateGet().ready = c.ready;
        int data = 0;
        EXPECT_EQ(DefLoad(Callback, &data), c.expected);
        EXPECT_EQ(FakeLoader::lastData, &data);
        EXPECT_EQ(DefLoaderStateGet().callback, &Callback);
    }
}

TEST_F(DefLoadTest, InitialisesOnlyOnce) {
    DefLoad(Callback, nullptr);
    DefLoad(Callback, nullptr);
    // The first load resets the loader and frees the tables once; the second finds it initialised
    // and skips that.
    EXPECT_EQ(FakeLoader::tablesFreed, 1);
}

// Gives a preset answer and counts the questions, so a test can tell a refusal from not being
// asked.
struct Check final : DefLoadCheck {
    int answer = 0;
    int asked = 0;
    int DefLoadAccept() override {
        ++asked;
        return answer;
    }
};

TEST_F(DefLoadTest, CheckedAsksTheObjectAfterASuccess) {
    Check check;
    EXPECT_EQ(DefLoadChecked(&check, Callback, nullptr), 0);
    check.answer = 5;
    EXPECT_EQ(DefLoadChecked(&check, Callback, nullptr), 1);
    // Without an object to ask, the successful load decides alone.
    EXPECT_EQ(DefLoadChecked(nullptr, Callback, nullptr), 1);
    FakeLoader::parseResult = 0;
    EXPECT_EQ(DefLoadChecked(&check, Callback, nullptr), 0);
    EXPECT_EQ(check.asked, 2);  // not asked when the load failed
}

// ---- Bounded real ---------------------------------------------------------------------------------------

TEST(DefBoundedReal, InclusiveRangeAndNotANumber) {
    DbObjectImpl impl(nullptr);
    // The setter asserts write mode, so the range cases need it first.
    impl.SetOpenMode(kOpenModeWrite);
    struct Case {
        double value;
        int status;
    };
    // Both bounds belong to the range, and -1e-9 shows that no tolerance is added below it. NaN
    // compares false with both bounds, so a test written as "below or above" would let it through.
    const Case cases[] = {
        {kBoundedRealLower, 0},
        {kBoundedRealUpper, 0},
        {2.5, 0},
        {-1e-9, kBoundedRealOutOfRange},
        {kBoundedRealUpper * 2, kBoundedRealOutOfRange},
        {std::numeric_limits<double>::quiet_NaN(), kBoundedRealOutOfRange},
    };
    double property = 7.0;
    for (const Case& c : cases) {
        const double before = property;
        EXPECT_EQ(SetBoundedReal(&impl, &property, c.value), c.status) << c.value;
        // A refused value leaves the property alone: after 2.5 is accepted, the three refused rows
        // still find 2.5.
        EXPECT_EQ(property, c.status == 0 ? c.value : before);
    }
}

TEST(DefBoundedRealDeathTest, WriteIsAssertedBeforeTheRangeTest) {
    // The block runs in a child process, which must end with code 1 and print the message; this
    // process goes on unharmed.
    EXPECT_EXIT(
        {
            DbObjectImpl impl(nullptr);
            impl.SetOpenMode(1);  // open for read
            double property = 0;
            SetBoundedReal(&impl, &property, -5.0);  // out of range, but the assertion comes first
        },
        testing::ExitedWithCode(1), "Object not open for write");
}

}  // namespace def_load_test
}  // namespace drafter
