#include "foundation/callback_list.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/memory.h"

namespace drafter {
namespace {

// Each callback argument is a Step: it records its name and then does its action on the list.
struct Step;
struct Recorder {
    CallbackList* list = nullptr;
    std::string calls;
};
struct Step {
    Recorder* recorder;
    char name;
    void (*action)(Step* self) = nullptr;
    Step* other = nullptr;  // the pair an action adds or removes
    bool runningSeen = false;
};

void Record(void* argument) {
    auto* step = static_cast<Step*>(argument);
    step->recorder->calls += step->name;
    step->runningSeen = CallbackListRunning(step->recorder->list);
    if (step->action) step->action(step);
}

class CallbackListTest : public ::testing::Test {
protected:
    void SetUp() override { recorder_.list = CallbackListCreate(); }
    void TearDown() override {
        if (recorder_.list) CallbackListDestroy(recorder_.list);
    }
    Step* Make(char name, void (*action)(Step*) = nullptr, Step* other = nullptr) {
        steps_[count_] = Step{&recorder_, name, action, other};
        return &steps_[count_++];
    }
    void Add(Step* step) { ASSERT_EQ(0, CallbackListAdd(recorder_.list, Record, step)); }
    Recorder recorder_;
    Step steps_[8];
    int count_ = 0;
};

void Ignore(void*) {}

TEST_F(CallbackListTest, AddAndRemoveKeepPairsUniqueAndOrdered) {
    int a = 0;
    int b = 0;
    CallbackList* list = recorder_.list;
    EXPECT_EQ(0, CallbackListAdd(list, Ignore, &a));
    EXPECT_EQ(0, CallbackListAdd(list, Ignore, &b));
    EXPECT_EQ(0, CallbackListAdd(list, Record, &a));  // same argument, other function
    EXPECT_EQ(-1, CallbackListAdd(list, Ignore, &a));
    ASSERT_EQ(3, list->count);
    EXPECT_EQ(&b, list->pairs[1].argument);

    EXPECT_EQ(-1, CallbackListRemove(list, Record, &b));
    EXPECT_EQ(0, CallbackListRemove(list, Ignore, &a));
    ASSERT_EQ(2, list->count);
    EXPECT_EQ(&b, list->pairs[0].argument);
    EXPECT_EQ(Record, list->pairs[1].function);
    EXPECT_EQ(0, CallbackListRemove(list, Ignore, &b));
    EXPECT_EQ(0, CallbackListRemove(list, Record, &a));
    EXPECT_EQ(0, list->count);
    EXPECT_NE(nullptr, list->pairs);  // the buffer is kept when the last pair goes
    EXPECT_EQ(0, CallbackListAdd(list, Ignore, &a));
}

TEST_F(CallbackListTest, RunCallsEveryPairInOrderAndCanRunAgain) {
    Add(Make('a'));
    Add(Make('b'));
    Add(Make('c'));
    CallbackListRun(recorder_.list);
    EXPECT_EQ("abc", recorder_.calls);
    EXPECT_EQ(0, recorder_.list->position);
    EXPECT_FALSE(CallbackListRunning(recorder_.list));
    EXPECT_TRUE(steps_[1].runningSeen);
    CallbackListRun(recorder_.list);
    EXPECT_EQ("abcabc", recorder_.calls);
}

void RemoveOther(Step* self) {
    CallbackListRemove(self->recorder->list, Record, self->other);
}
void AddOther(Step* self) {
    CallbackListAdd(self->recorder->list, Record, self->other);
}

TEST_F(CallbackListTest, ChangesDuringAPassSkipNothing) {
    struct Case {
        const char* what;
        int actor;   // index of the step with the action (0 a, 1 b, 2 c)
        int target;  // the step it removes or adds
        bool add;
        const char* expected;
    } cases[] = {
        {"removes itself", 1, 1, false, "abc"},
        {"removes an earlier pair", 1, 0, false, "abc"},
        {"removes a later pair", 0, 2, false, "ab"},
        {"adds a pair", 2, 3, true, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallbackListDestroy(recorder_.list);
        recorder_.list = CallbackListCreate();
        recorder_.calls.clear();
        count_ = 0;
        Step* s[4] = {Make('a'), Make('b'), Make('c'), Make('d')};
        s[c.actor]->action = c.add ? AddOther : RemoveOther;
        s[c.actor]->other = s[c.target];
        for (int i = 0; i < 3; ++i) Add(s[i]);
        CallbackListRun(recorder_.list);
        EXPECT_EQ(c.expected, recorder_.calls);
        EXPECT_EQ(0, recorder_.list->position);
    }
}

void RunNested(Step* self) {
    CallbackListRun(self->recorder->list);
}

TEST_F(CallbackListTest, NestedRunContinuesTheSamePass) {
    Add(Make('a', RunNested));
    Add(Make('b'));
    Add(Make('c', RunNested));  // the pass is over by then: nothing more
    CallbackListRun(recorder_.list);
    EXPECT_EQ("abc", recorder_.calls);
    EXPECT_EQ(0, recorder_.list->position);
    EXPECT_EQ(0u, recorder_.list->depth);
}

void DestroyList(Step* self) {
    CallbackListDestroy(self->recorder->list);
    self->runningSeen = CallbackListRunning(self->recorder->list);
}

TEST_F(CallbackListTest, DestroyDuringAPassWaitsForTheOutermostRun) {
    // 'b' runs the list nested; 'c' destroys it inside the nested run; 'd' is never called. The outer
    // run must not touch freed memory (the sanitizer checks) and frees the list at its end.
    Add(Make('a'));
    Add(Make('b', RunNested));
    Add(Make('c', DestroyList));
    Add(Make('d'));
    CallbackListRun(recorder_.list);
    EXPECT_EQ("abc", recorder_.calls);
    EXPECT_FALSE(steps_[2].runningSeen);
    recorder_.list = nullptr;  // freed by the run
}

void RemoveSelfRunNestedThenDestroy(Step* self) {
    // Removing the first pair moves the position back to 0 while the pass still runs; the nested run
    // must still count as nested and leave the freeing to the outermost run.
    CallbackListRemove(self->recorder->list, Record, self);
    CallbackListRun(self->recorder->list);
    CallbackListDestroy(self->recorder->list);
}

TEST_F(CallbackListTest, RemovalToPositionZeroKeepsThePassNested) {
    Add(Make('a', RemoveSelfRunNestedThenDestroy));
    Add(Make('b'));
    CallbackListRun(recorder_.list);
    EXPECT_EQ("ab", recorder_.calls);
    recorder_.list = nullptr;  // freed by the outermost run
}

TEST_F(CallbackListTest, DestroyWhenIdleFreesAtOnce) {
    Add(Make('a'));
    CallbackListDestroy(recorder_.list);
    recorder_.list = nullptr;
    CallbackListDestroy(nullptr);
    CallbackListRun(nullptr);
    EXPECT_FALSE(CallbackListRunning(nullptr));
}

TEST(CallbackListDeathTest, FullListIsFatal) {
    EXPECT_EXIT(
        {
            CallbackList* list = CallbackListCreate();
            list->pairs =
                static_cast<CallbackPair*>(MemAllocZeroedArray(kCallbackListMaxPairs, sizeof(CallbackPair)));
            list->count = kCallbackListMaxPairs;
            int x = 0;
            CallbackListAdd(list, Ignore, &x);
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace drafter
