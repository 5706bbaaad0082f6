#include "database/core/db_object_impl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "database/core/api_object.h"
#include "database/core/handle_node.h"
#include "foundation/status.h"

namespace drafter {
namespace db_object_impl_test {
namespace {

// A stand-in for the public object: a bare public object without implementation (the close asks it
// whether it may close).
class StubPublic : public ApiObject {
public:
    StubPublic() : ApiObject(PlainTag{}) {}
};
ApiObject* FakePublic() {
    static StubPublic stub;
    return &stub;
}

// Closes the object with a free-standing node attached for the duration: a close needs a node.
int CloseWithNode(DbObjectImpl& impl) {
    HandleNode node{};
    HandleNodeInit(&node);
    impl.SetNode(&node);
    const int status = impl.Close();
    impl.SetNode(nullptr);
    return status;
}

enum Form { kCollapsed, kExact, kExpanded };

Form FormOf(const DbObjectImpl& impl) {
    if (impl.SlotsCollapsed()) return kCollapsed;
    return (impl.Flags() & kDbFlagSlotsExpanded) ? kExpanded : kExact;
}

// Records the modify notices it hears.
class CountingReactor : public ObjectReactor {
public:
    void Modified(ApiObject* object) override {
        ++count;
        last = object;
    }
    int count = 0;
    ApiObject* last = nullptr;
};

// Hook state shared by the undo tests.
struct UndoHooks {
    static inline int undoEnabled = 1;
    static inline std::vector<int> snapshots;  // autoUndo of each snapshot taken
    static inline int appended = 0;
    static inline int released = 0;
    static inline int appendStatus = 0;

    static int Enabled(const DbObjectImpl*) { return undoEnabled; }
    static int Take(DbObjectImpl* impl, int autoUndo, int) {
        snapshots.push_back(autoUndo);
        if (!DbObjectUndoSnapshot(impl)) DbObjectSetUndoSnapshot(impl, new ObjectReactor());
        return 0;
    }
    static int Append(DbObjectImpl*, ObjectBase*) {
        ++appended;
        return appendStatus;
    }
    static void Release(ObjectBase* snapshot) {
        ++released;
        ObjectDelete(snapshot, kDeleteFreeStorage);
    }
};

// An implementation with a node (a free-standing node: only its flags are read here) and undo hooks.
class DbObjectUndoTest : public testing::Test {
protected:
    void SetUp() override {
        UndoHooks::undoEnabled = 1;
        oldEnabled_ = DbObjectSetUndoEnabledHook(&UndoHooks::Enabled);
        oldTake_ = DbObjectSetTakeSnapshotHook(&UndoHooks::Take);
        oldAppend_ = DbObjectSetAppendUndoHook(&UndoHooks::Append);
        oldRelease_ = DbObjectSetReleaseSnapshotHook(&UndoHooks::Release);
        HandleNodeInit(&node_);
        impl_ = new DbObjectImpl(FakePublic());
        impl_->SetNode(&node_);
        // An object that was closed once and is open for write again: no longer new. (Its first close
        // records the undo of its creation: the counters start after it.)
        ASSERT_EQ(impl_->Close(), kStatusOk);
        UndoHooks::snapshots.clear();
        UndoHooks::appended = UndoHooks::released = UndoHooks::appendStatus = 0;
        impl_->SetOpenMode(kOpenModeWrite);
        ASSERT_EQ(impl_->AddReactor(&reactor_), kStatusOk);
    }
    void TearDown() override {
        impl_->SetNode(nullptr);
        delete impl_;
        DbObjectSetUndoEnabledHook(oldEnabled_);
        DbObjectSetTakeSnapshotHook(oldTake_);
        DbObjectSetAppendUndoHook(oldAppend_);
        DbObjectSetReleaseSnapshotHook(oldRelease_);
    }

    HandleNode node_{};
    DbObjectImpl* impl_ = nullptr;
    CountingReactor reactor_;
    DbObjectUndoEnabledHook oldEnabled_ = nullptr;
    DbObjectTakeSnapshotHook oldTake_ = nullptr;
    DbObjectAppendUndoHook oldAppend_ = nullptr;
    DbObjectReleaseSnapshotHook oldRelease_ = nullptr;
};

TEST(DbObjectImplInit, NewObjectIsOpenForWriteAndNew) {
    DbObjectImpl impl(FakePublic());
    EXPECT_EQ(impl.Flags() & kDbFlagLowMask, 0x0400u);
    EXPECT_EQ(impl.OpenMode(), 0x80);
    EXPECT_EQ(impl.HeaderBits(), 0u);
    EXPECT_EQ(impl.Flags() & kDbFlagSlotBitsMask, 0u);
    EXPECT_EQ(FormOf(impl), kExpanded);
    EXPECT_EQ(DbObjectSlotCount(&impl), 1);
    EXPECT_EQ(DbObjectGetOwnerId(&impl), kNullObjectId);
    EXPECT_EQ(ImplPublicObject(&impl), FakePublic());
    EXPECT_EQ(impl.Node(), nullptr);
    EXPECT_TRUE(impl.IsWriteOpen());
    EXPECT_TRUE(DbObjectIsNew(&impl));  // no node: new
    EXPECT_EQ(DbObjectUndoSnapshotKind(&impl), 0);
}

// One step of a slot scenario: store value into a base slot (0 removes it), then the expected slot count,
// form and index of each base slot (0 = absent).
struct SlotStep {
    int slot;
    std::uintptr_t value;
    int count;
    Form form;
    int index[kDbSlotBaseCount];
};

// held: the words the base slots hold before the first step.
void RunSlotSteps(DbObjectImpl& impl, const std::vector<SlotStep>& steps,
                  std::vector<std::uintptr_t> held = std::vector<std::uintptr_t>(kDbSlotBaseCount)) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const SlotStep& s = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        ASSERT_EQ(impl.StoreBaseSlot(s.slot, s.value), kStatusOk);
        held[s.slot] = s.value;
        EXPECT_EQ(impl.SlotCount(), s.count);
        EXPECT_EQ(FormOf(impl), s.form);
        for (int k = 0; k < kDbSlotBaseCount; ++k) {
            EXPECT_EQ(impl.BaseSlotIndex(k), s.index[k]) << "slot " << k;
            EXPECT_EQ(impl.BaseSlotWord(k), held[k]) << "slot " << k;
        }
        EXPECT_EQ(DbObjectGetOwnerId(&impl), 7u);  // slot 0 survives every move
    }
}

constexpr int R = kDbSlotReactors, X = kDbSlotExtData, D = kDbSlotExtDictId, S = kDbSlotSnapshot;

TEST(DbObjectSlots, AdditionsAndRemovalsOnCompactArray) {
    DbObjectImpl impl(nullptr);
    DbObjectSetOwnerId(&impl, 7);
    ASSERT_EQ(CloseWithNode(impl), kStatusOk);
    impl.SetOpenMode(kOpenModeWrite);
    ASSERT_EQ(FormOf(impl), kCollapsed);
    RunSlotSteps(impl, {
                           {D, 0x11, 2, kExact, {0, 0, 1, 0}},   // inline form expands by one
                           {R, 0x21, 3, kExact, {1, 0, 2, 0}},   // inserted before the id
                           {S, 0x31, 4, kExact, {1, 0, 2, 3}},
                           {X, 0x41, 5, kExact, {1, 2, 3, 4}},
                           {R, 0, 4, kExact, {0, 1, 2, 3}},      // later words move down
                           {X, 0, 3, kExact, {0, 0, 1, 2}},
                           {D, 0x12, 3, kExact, {0, 0, 1, 2}},   // overwrite in place
                           {S, 0, 2, kExact, {0, 0, 1, 0}},
                           {X, 0, 2, kExact, {0, 0, 1, 0}},      // removing an absent slot: no change
                           {D, 0, 1, kCollapsed, {0, 0, 0, 0}},  // exact two-slot array collapses
                           {S, 0x32, 2, kExact, {0, 0, 0, 1}},
                           {S, 0, 1, kCollapsed, {0, 0, 0, 0}},
                       });
}

TEST(DbObjectSlots, ExpandedArrayKeepsItsFormUntilClose) {
    DbObjectImpl impl(nullptr);
    DbObjectSetOwnerId(&impl, 7);
    RunSlotSteps(impl, {
                           {R, 0x21, 2, kExpanded, {1, 0, 0, 0}},
                           {D, 0x11, 3, kExpanded, {1, 0, 2, 0}},
                           {R, 0, 2, kExpanded, {0, 0, 1, 0}},  // the id moves to index 1
                           {D, 0, 1, kExpanded, {0, 0, 0, 0}},  // no collapse while expanded
                           {X, 0x41, 2, kExpanded, {0, 1, 0, 0}},
                           {D, 0x12, 3, kExpanded, {0, 1, 2, 0}},
                       });
    // The close compacts into an exact array that keeps the words.
    ASSERT_EQ(CloseWithNode(impl), kStatusOk);
    EXPECT_EQ(FormOf(impl), kExact);
    EXPECT_EQ(impl.SlotCount(), 3);
    EXPECT_EQ(impl.BaseSlotWord(X), 0x41u);
    EXPECT_EQ(impl.BaseSlotWord(D), 0x12u);
    EXPECT_EQ(impl.SlotWord(0), 7u);
    impl.SetOpenMode(kOpenModeWrite);
    RunSlotSteps(impl, {{X, 0, 2, kExact, {0, 0, 1, 0}}, {D, 0, 1, kCollapsed, {0, 0, 0, 0}}},
                 {0, 0x41, 0x12, 0});
}

TEST(DbObjectSlots, CloseOfSingleSlotArrayCollapses) {
    DbObjectImpl impl(nullptr);
    DbObjectSetOwnerId(&impl, 9);
    ASSERT_EQ(CloseWithNode(impl), kStatusOk);
    EXPECT_EQ(FormOf(impl), kCollapsed);
    EXPECT_EQ(impl.SlotWord(0), 9u);
    EXPECT_EQ(impl.Flags() & kDbFlagNew, 0u);  // the first close ends "new"
}

// A read lends its new object the shared expanded array (DbObjectSlotLoan): one object at a time holds it,
// and the next borrower finds none of the words an earlier one left (a failed read destroys its object
// before any compaction).
TEST(DbObjectSlots, LentExpandedArrayHasOneHolderAndComesBackZeroed) {
    auto expectFresh = [](const DbObjectImpl& impl) {
        EXPECT_EQ(FormOf(impl), kExpanded);
        EXPECT_EQ(impl.SlotCount(), 1);
        for (int i = 0; i <= kDbSlotExpandedCapacity; ++i) EXPECT_EQ(impl.SlotWord(i), 0u) << "word " << i;
    };
    auto fill = [](DbObjectImpl& impl, ObjectId owner, ObjectId dict) {
        DbObjectSetOwnerId(&impl, owner);
        ASSERT_EQ(DbObjectSetExtDictId(&impl, dict), kStatusOk);
    };
    // The words as they are held (closed objects too).
    auto expectWords = [](const DbObjectImpl& impl, ObjectId owner, ObjectId dict) {
        EXPECT_EQ(impl.SlotWord(0), owner);
        EXPECT_EQ(impl.BaseSlotWord(D), dict);
        EXPECT_EQ(impl.SlotCount(), 2);
    };
    {
        DbObjectSlotLoan loan;
        auto* failed = new DbObjectImpl(nullptr);
        fill(*failed, 7, 0x51);
        delete failed;
    }
    DbObjectSlotLoan loan;
    DbObjectImpl first(nullptr);   // borrows
    DbObjectImpl second(nullptr);  // the loan is spent: an array of its own
    expectFresh(first);
    expectFresh(second);
    fill(first, 7, 0x51);
    fill(second, 8, 0x52);
    {
        DbObjectSlotLoan whileHeld;  // first still holds the array
        DbObjectImpl third(nullptr);
        expectFresh(third);
        fill(third, 9, 0x53);
        expectWords(first, 7, 0x51);
        expectWords(second, 8, 0x52);
    }
    // The compaction copies the words out and gives the array back.
    ASSERT_EQ(CloseWithNode(first), kStatusOk);
    EXPECT_EQ(FormOf(first), kExact);
    DbObjectSlotLoan next;
    DbObjectImpl fourth(nullptr);
    expectFresh(fourth);
    fill(fourth, 10, 0x54);
    expectWords(first, 7, 0x51);
    // A collapse gives it back as well.
    ASSERT_EQ(DbObjectSetExtDictId(&fourth, kNullObjectId), kStatusOk);
    ASSERT_EQ(CloseWithNode(fourth), kStatusOk);
    EXPECT_EQ(FormOf(fourth), kCollapsed);
    DbObjectSlotLoan last;
    DbObjectImpl fifth(nullptr);
    expectFresh(fifth);
    fill(fifth, 11, 0x55);
    expectWords(first, 7, 0x51);
    EXPECT_EQ(fourth.SlotWord(0), 10u);
}

TEST(DbObjectSlots, PublicSettersStoreAndNullRemoves) {
    DbObjectImpl impl(nullptr);
    EXPECT_EQ(DbObjectSetExtDictId(&impl, 42), kStatusOk);
    EXPECT_EQ(DbObjectGetExtDictId(&impl), 42u);
    EXPECT_EQ(impl.BaseSlotIndex(D), 1);
    EXPECT_EQ(DbObjectSetExtDictId(&impl, kNullObjectId), kStatusOk);
    EXPECT_EQ(impl.BaseSlotIndex(D), 0);
    EXPECT_EQ(DbObjectGetExtDictId(&impl), kNullObjectId);

    // Extended data is owned: replacing and destroying free it (the sanitizer checks the leak).
    EXPECT_EQ(DbObjectSetExtData(&impl, new ObjectReactor()), kStatusOk);
    EXPECT_EQ(DbObjectSetExtData(&impl, new ObjectReactor()), kStatusOk);
    EXPECT_EQ(impl.SlotCount(), 2);
}

// ---- Open checks --------------------------------------------------------------------------------

TEST(DbObjectDeathTest, GetterOnClosedAndSetterWithoutWriteAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        std::uint8_t mode;
        bool setter;
        const char* text;
    };
    const Case cases[] = {
        {kOpenModeClosed, false, "Object not open[[:space:]]*$"},  // 44, not 45
        {1, true, "Object not open for write"},                               // read open
        {kOpenModeNotify, true, "Object not open for write"},                 // notify open
        {kOpenModeWrite | kOpenModeWalk, true, "Object not open for write"},  // reactors being walked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        EXPECT_EXIT(
            {
                DbObjectImpl impl(nullptr);
                impl.SetOpenMode(c.mode);
                if (c.setter) {
                    DbObjectSetOwnerId(&impl, 3);
                } else {
                    DbObjectGetOwnerId(&impl);
                }
            },
            testing::ExitedWithCode(1), c.text);
    }
}

TEST(DbObjectDeathTest, RecordModifyAssertsWriteWithoutUndo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DbObjectImpl impl(nullptr);
            impl.SetOpenMode(2);
            DbObjectRecordModify(&impl, 1, kUndoKindSetter);
        },
        testing::ExitedWithCode(1), "Object not open for write");
}

TEST(DbObjectOpenMode, QueriesByOpenByte) {
    HandleNode node{};
    HandleNodeInit(&node);
    struct Case {
        std::uint8_t mode;
        int write, undo, once, notify, walk;
    };
    const Case cases[] = {
        {1, 0, 0, 1, 0, 0},
        {5, 0, 0, 0, 0, 0},
        {kOpenModeWrite, 1, 0, 1, 0, 0},
        {kOpenModeWrite | kOpenModeWalk, 0, 0, 0, 0, 1},
        {kOpenModeUndo, 1, 1, 0, 0, 0},
        {kOpenModeUndo | kOpenModeNotify, 1, 1, 0, 1, 0},
        {kOpenModeUndo | kOpenModeWalk, 0, 1, 0, 0, 1},
        {kOpenModeNotify, 0, 0, 1, 1, 0},
        {kOpenModeWrite | kOpenModeNotify, 1, 0, 0, 1, 0},
    };
    DbObjectImpl impl(nullptr);
    impl.SetNode(&node);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        impl.SetOpenMode(c.mode);
        EXPECT_EQ(DbObjectIsWriteEnabled(&impl), c.write);
        EXPECT_EQ(impl.IsWriteOpen(), c.write);
        EXPECT_EQ(DbObjectIsUndoOpen(&impl), c.undo);
        EXPECT_EQ(DbObjectIsOpenOnce(&impl), c.once);
        EXPECT_EQ(impl.IsNotifyOpen(), c.notify);
        EXPECT_EQ(DbObjectWalkFlag(&impl), c.walk);
    }
    impl.SetOpenMode(1);
    impl.SetNode(nullptr);
    EXPECT_EQ(DbObjectIsOpenOnce(&impl), 0);  // needs a node
    impl.SetOpenMode(kOpenModeWrite);
}

TEST(DbObjectOpenMode, ReadersUpgradeDowngradeAndClose) {
    DbObjectImpl impl(nullptr);
    impl.SetOpenMode(3);
    DbObjectDropReader(&impl);
    EXPECT_EQ(impl.OpenMode(), 2);
    EXPECT_EQ(impl.UpgradeOpen(), kStatusUpgradeRefused);  // two readers
    EXPECT_EQ(CloseWithNode(impl), kStatusOk);
    EXPECT_EQ(impl.OpenMode(), 1);
    EXPECT_EQ(impl.UpgradeOpen(), kStatusOk);
    EXPECT_EQ(impl.OpenMode(), kOpenModeWrite);
    EXPECT_EQ(impl.DowngradeOpen(), kStatusOk);
    EXPECT_EQ(impl.OpenMode(), 1);
    EXPECT_EQ(impl.DowngradeOpen(), kStatusDowngradeRefused);
    EXPECT_EQ(CloseWithNode(impl), kStatusOk);
    EXPECT_EQ(impl.OpenMode(), kOpenModeClosed);
    EXPECT_EQ(CloseWithNode(impl), kStatusOk);  // closing a closed object does nothing
    impl.SetOpenMode(kOpenModeWrite);
    DbObjectDropReader(&impl);  // not a reader count: cleared
    EXPECT_EQ(impl.OpenMode(), kOpenModeClosed);
    impl.SetOpenMode(kOpenModeWrite);
}

// ---- Reactors ---------------------------------------------------------------------------------------

TEST(DbObjectReactors, AddRemoveAndWalk) {
    DbObjectImpl impl(nullptr);
    CountingReactor a, b;
    EXPECT_EQ(impl.AddReactor(&a), kStatusOk);
    EXPECT_EQ(impl.AddReactor(&a), kStatusOk);  // once only
    EXPECT_EQ(impl.AddReactor(&b), kStatusOk);
    EXPECT_EQ(DbObjectGetReactorList(&impl)->Count(), 2);
    EXPECT_EQ(impl.BaseSlotIndex(R), 1);
    EXPECT_FALSE(DbObjectHasPersistentReactors(&impl));
    EXPECT_EQ(impl.AddPersistentReactor(77), kStatusOk);
    EXPECT_EQ(impl.AddPersistentReactor(77), kStatusOk);
    EXPECT_TRUE(DbObjectHasPersistentReactors(&impl));
    EXPECT_EQ(DbObjectGetReactorList(&impl)->Count(), 3);

    ObjectReactorIter* walk = DbObjectReactorWalkBegin(&impl);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(DbObjectReactorWalkBegin(&impl), nullptr);  // one walk at a time
    EXPECT_EQ(impl.AddReactor(&b), kStatusBusy);
    EXPECT_EQ(impl.RemoveReactor(&a), kStatusBusy);
    EXPECT_EQ(CloseWithNode(impl), kStatusCloseRefused);
    int seen = 0;
    for (; walk->Valid(); walk->Next()) ++seen;
    EXPECT_EQ(seen, 3);
    DbObjectReactorWalkEnd(&impl, walk);
    EXPECT_FALSE(impl.IsWalking());

    EXPECT_EQ(impl.RemoveReactor(&a), kStatusOk);
    EXPECT_EQ(impl.RemoveReactor(&a), kStatusNoObject);
    EXPECT_EQ(impl.RemoveReactor(&b), kStatusOk);
    EXPECT_EQ(impl.BaseSlotIndex(R), 1);  // the persistent entry keeps the list
    // The owned entry goes with the object (the sanitizer checks the leak).
}

TEST(DbObjectReactors, EmptiedListRemovesItsSlot) {
    DbObjectImpl impl(nullptr);
    CountingReactor a;
    ASSERT_EQ(DbObjectSetExtDictId(&impl, 5), kStatusOk);
    ASSERT_EQ(impl.AddReactor(&a), kStatusOk);
    EXPECT_EQ(impl.BaseSlotIndex(D), 2);
    EXPECT_EQ(impl.RemoveReactor(&a), kStatusOk);
    EXPECT_EQ(DbObjectGetReactorList(&impl), nullptr);
    EXPECT_EQ(impl.BaseSlotIndex(D), 1);
}

// ---- Modification and undo ------------------------------------------------------------------------

TEST_F(DbObjectUndoTest, TwoSettersTellReactorsOnceAndTakeOneFullSnapshot) {
    DbObjectSetOwnerId(impl_, 1);
    DbObjectSetExtDictId(impl_, 2);
    EXPECT_EQ(reactor_.count, 1);
    EXPECT_EQ(reactor_.last, FakePublic());
    EXPECT_EQ(UndoHooks::snapshots, std::vector<int>({1}));
    EXPECT_EQ(DbObjectUndoSnapshotKind(impl_), 1);
    EXPECT_NE(impl_->Flags() & kDbFlagModified, 0u);
    EXPECT_FALSE(impl_->IsWalking());

    // The close flushes the snapshot and ends the open's flags; the next open hears again.
    EXPECT_EQ(impl_->Close(), kStatusOk);
    EXPECT_EQ(UndoHooks::appended, 1);
    EXPECT_EQ(UndoHooks::released, 1);
    EXPECT_EQ(DbObjectUndoSnapshot(impl_), nullptr);
    EXPECT_EQ(DbObjectUndoSnapshotKind(impl_), 0);
    EXPECT_EQ(impl_->Flags() & kDbFlagModified, 0u);
    impl_->SetOpenMode(kOpenModeWrite);
    DbObjectSetOwnerId(impl_, 3);
    EXPECT_EQ(reactor_.count, 2);
}

TEST_F(DbObjectUndoTest, PartialSnapshotsAreTakenEachTime) {
    DbObjectNotifyWriter(impl_, 0, 1, 8);
    DbObjectNotifyWriter(impl_, 0, 1, 8);
    DbObjectNotifyWriter(impl_, 1, 0, 8);  // no record flag: only the write check
    EXPECT_EQ(UndoHooks::snapshots, std::vector<int>({0, 0}));
    EXPECT_EQ(DbObjectUndoSnapshotKind(impl_), 2);
    EXPECT_EQ(reactor_.count, 1);
    DbObjectFlushUndo(impl_);
    EXPECT_EQ(DbObjectUndoSnapshotKind(impl_), 0);
    EXPECT_EQ(UndoHooks::released, 1);
}

// No snapshot without undo; a change without undo (off, or the object's no-undo flag) still counts as a
// modification: the reactors hear it once and the close sees it.
TEST_F(DbObjectUndoTest, NothingRecordedWithoutUndoButTheChangeStillCounts) {
    struct Case {
        const char* what;
        int undoEnabled;
        std::uint32_t flag;
        bool node;
        bool counted;
    };
    const Case cases[] = {
        {"undo disabled", 0, 0, true, true},
        {"no node", 1, 0, false, false},
        {"no-undo flag", 1, kDbFlagNoUndo, true, true},
        {"new", 1, kDbFlagNew, true, false},
        {"suppressed", 1, kDbFlagUndoSuppress, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UndoHooks::undoEnabled = c.undoEnabled;
        UndoHooks::snapshots.clear();
        reactor_.count = 0;
        impl_->SetNode(c.node ? &node_ : nullptr);
        impl_->SetFlags((impl_->Flags() & ~kDbFlagModified) | c.flag);
        DbObjectSetOwnerId(impl_, 4);
        DbObjectSetOwnerId(impl_, 5);
        EXPECT_TRUE(UndoHooks::snapshots.empty());
        EXPECT_EQ(reactor_.count, c.counted ? 1 : 0);
        EXPECT_EQ((impl_->Flags() & kDbFlagModified) != 0, c.counted);
        impl_->SetFlags(impl_->Flags() & ~(c.flag | kDbFlagModified));
    }
}

TEST_F(DbObjectUndoTest, FlushWithNoUndoFlagReleasesWithoutAppending) {
    DbObjectSetOwnerId(impl_, 1);
    ASSERT_NE(DbObjectUndoSnapshot(impl_), nullptr);
    impl_->SetFlags(impl_->Flags() | kDbFlagNoUndo);
    DbObjectFlushUndo(impl_);
    EXPECT_EQ(UndoHooks::appended, 0);
    EXPECT_EQ(UndoHooks::released, 1);
    EXPECT_EQ(impl_->BaseSlotIndex(S), 0);
}

TEST_F(DbObjectUndoTest, FailedUndoAppendIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DbObjectSetOwnerId(impl_, 1);
    UndoHooks::appendStatus = kStatusIoError;
    EXPECT_EXIT(DbObjectFlushUndo(impl_), testing::ExitedWithCode(1), "");
    UndoHooks::appendStatus = 0;
}

// ---- Erase and database notices ----------------------------------------------------------------------

TEST_F(DbObjectUndoTest, EraseTogglesNodeFlagAndEraseChanged) {
    EXPECT_EQ(impl_->Erase(1), kStatusOk);
    EXPECT_TRUE(impl_->IsErased());
    EXPECT_TRUE(DbObjectEraseToggled(impl_));
    EXPECT_EQ(impl_->Erase(1), kStatusOk);  // already erased: no change
    EXPECT_TRUE(DbObjectEraseToggled(impl_));
    EXPECT_EQ(impl_->Erase(0), kStatusOk);
    EXPECT_FALSE(impl_->IsErased());
    EXPECT_FALSE(DbObjectEraseToggled(impl_));
}

struct NoticeLog {
    static inline std::vector<int> notices;
    static void Hook(DbObjectImpl*, int notice, int erased) { notices.push_back(notice * 10 + erased); }
};

TEST(DbObjectNotifyDatabase, NoticesFollowTheFlags) {
    struct Case {
        ObjectId owner;
        std::uint32_t flags;
        bool erased;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0, kDbFlagNew, false, {}},  // no owner: nothing
        {5, kDbFlagNew, false, {kDbNoticeAppended * 10}},
        {5, 0, false, {kDbNoticeModified * 10}},
        {5, kDbFlagAppendNotice, false, {kDbNoticeAppended * 10, kDbNoticeModified * 10}},
        {5, kDbFlagEraseChanged, true, {kDbNoticeErased * 10 + 1}},
        {5, kDbFlagNew | kDbFlagEraseChanged, false, {kDbNoticeAppended * 10, kDbNoticeErased * 10}},
    };
    DbObjectDatabaseNoticeHook old = DbObjectSetDatabaseNoticeHook(&NoticeLog::Hook);
    HandleNode node{};
    for (const Case& c : cases) {
        HandleNodeInit(&node);
        if (c.erased) node.flags |= kHandleNodeErased;
        DbObjectImpl impl(nullptr);
        impl.SetNode(&node);
        DbObjectSetOwnerId(&impl, c.owner);
        impl.SetFlags((impl.Flags() & ~kDbFlagLowMask) | c.flags);
        NoticeLog::notices.clear();
        DbObjectNotifyDatabase(&impl);
        EXPECT_EQ(NoticeLog::notices, c.expected) << "flags " << c.flags;
        impl.SetNode(nullptr);
    }
    DbObjectSetDatabaseNoticeHook(old);
}

}  // namespace
}  // namespace db_object_impl_test
}  // namespace drafter
