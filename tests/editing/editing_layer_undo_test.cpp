// Changes made through the editing layer (commit, write-back, erase and unerase of the current entity) are
// filed in the command that makes them: one undo takes back the last command only, the next one the change
// before it, and each step gives back the entity's filed bytes of that moment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/editing_services.h"
#include "database/api/api_curve.h"
#include "database/core/db_object_impl.h"
#include "database/core/object_services.h"
#include "database/filing/memory_filer.h"
#include "editing/editing_hooks.h"
#include "editing/undo_log.h"
#include "tests/editing/entity_walk_world.h"

namespace drafter {
namespace editing_layer_undo_test {

using entity_walk_world::EntityWalkWorld;

class EditingLayerUndoTest : public EntityWalkWorld {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EntityWalkWorld::SetUp());
        oldEditing_ = EditingAppHooksGet();
        EditingServicesInstall();
        UndoLogReset();
        UndoLogInstall();
        UndoLogBindDrawing(first_);
    }
    void TearDown() override {
        UndoLogRemove();
        UndoLogReset();
        DatabaseImplOf(first_)->SetUndoRecorder(nullptr);
        EditingAppHooksInstall(oldEditing_);
        EntityWalkWorld::TearDown();
    }

    static int Erased(ObjectId id) { return HandleNodeIsErased(ObjectIdToNode(id)) ? 1 : 0; }
    // The entity's full state as its filer writes it, and a last byte for its erased flag (kept on its node).
    static std::vector<std::uint8_t> State(ObjectId id) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 1));
        if (!object) return {};
        MemoryFiler filer;
        EXPECT_EQ(kStatusOk, DbObjectWriteFullState(ObjectImpl(object), &filer));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        std::vector<std::uint8_t> bytes(filer.Data(), filer.Data() + filer.Size());
        bytes.push_back(static_cast<std::uint8_t>(Erased(id)));
        return bytes;
    }
    static std::int16_t ColourIndex(ObjectId id) {
        ApiObject* object = nullptr;
        EXPECT_EQ(kStatusOk, ObjectOpen(&object, id, kOpenForRead, 1));
        if (!object) return -1;
        const std::int16_t colour = ApiEntityGetColorIndex(static_cast<ApiEntity*>(object));
        EXPECT_EQ(kStatusOk, ObjectClose(object));
        return colour;
    }
    // A command of the given name around the work.
    static void Command(const char* name, const std::function<void()>& work) {
        UndoCommandMark(1, name);
        work();
        UndoCommandMark(0, nullptr);
    }
    // A change of the line's start through the object API, in its own command.
    static void MoveStartByObject(ObjectId id, double x) {
        Command("MOVE", [&] {
            ApiObject* line = nullptr;
            ASSERT_EQ(kStatusOk, ObjectOpen(&line, id, kOpenForWrite, 1));
            EXPECT_EQ(kStatusOk, ApiLineSetStart(static_cast<ApiLine*>(line), Point3(x, 0, 0)));
            EXPECT_EQ(kStatusOk, ObjectClose(line));
        });
    }

    EditingAppHooks oldEditing_;
};

// One change through each path of the editing layer on the current entity; the entity stays current (open
// for read) until the command ends, as commands leave it.
struct PathCase {
    const char* name;
    std::function<void()> change;
};

std::vector<PathCase> PathCases() {
    return {
        {"commit",
         [] {
             EntityRecord().Color = 3;
             EXPECT_EQ(0, CurrentEntityCommit());
         }},
        {"write-back keeping the entity open",
         [] {
             EntityRecord().Color = 5;
             EntityWriteBackB();
         }},
        {"write-back releasing the entity",
         [] {
             EntityRecord().P2 = Point3(7, 8, 0);
             EntityWriteBackAB();
         }},
        {"erase", [] { CurrentEntityDbErase(); }},
    };
}

TEST_F(EditingLayerUndoTest, EachChangeOfTheEditingLayerIsUndoneInItsOwnCommand) {
    for (const PathCase& c : PathCases()) {
        SCOPED_TRACE(c.name);
        const ObjectId line = Line(1);
        IgnoreResult(CurrentObjectRelease());
        const std::vector<std::uint8_t> original = State(line);
        UndoLogReset();

        Command("CHANGE", [&] {
            ASSERT_EQ(0, EntityLoadById(line));
            c.change();
            IgnoreResult(CurrentObjectRelease());
        });
        const std::vector<std::uint8_t> changed = State(line);
        ASSERT_NE(original, changed);
        // A later command writes the same entity through the object API.
        MoveStartByObject(line, 4);
        ASSERT_NE(changed, State(line));

        EXPECT_EQ(0, UndoReplay(1, 1));
        EXPECT_EQ(changed, State(line)) << "the first undo takes back the move only";
        EXPECT_EQ(0, UndoReplay(1, 1));
        EXPECT_EQ(original, State(line)) << "the second undo takes back the editing layer's change";
    }
}

// Twenty mixed property changes of one line, alternating between the object API and the editing layer, each
// in its own command: undoing them one by one gives back, at every step, the filed bytes the line had before
// that command.
TEST_F(EditingLayerUndoTest, TwentyMixedChangesComeBackStepByStepByteForByte) {
    const ObjectId line = Line(1);
    IgnoreResult(CurrentObjectRelease());
    UndoLogReset();
    using Change = std::function<void(ApiEntity*, int)>;
    // By the object API: the entity open for write; by the editing layer: the record of the current entity.
    const std::vector<Change> byObject = {
        [](ApiEntity* e, int i) { EXPECT_EQ(kStatusOk, ApiEntitySetColorIndex(e, 1 + i % 7)); },
        [](ApiEntity* e, int i) { EXPECT_EQ(kStatusOk, ApiEntitySetLinetypeScale(e, 1.5 + i)); },
        [](ApiEntity* e, int i) {
            EXPECT_EQ(kStatusOk, ApiLineSetStart(static_cast<ApiLine*>(e), Point3(i, 2.0 * i, 0)));
        },
        [](ApiEntity* e, int i) { EXPECT_EQ(kStatusOk, ApiLineSetThickness(static_cast<ApiLine*>(e), 0.25 * i)); },
        [](ApiEntity* e, int) { EXPECT_EQ(kStatusOk, DbObjectErase(e, DbObjectIsErased(e) ? 0 : 1)); },
    };
    const std::vector<std::function<void(int)>> byRecord = {
        [](int i) {
            EntityRecord().Color = static_cast<std::int16_t>(8 + i % 5);
            EXPECT_EQ(0, CurrentEntityCommit());
        },
        [](int i) {
            EntityRecord().P2 = Point3(10 + i, 1, 0);
            EntityWriteBackB();
        },
        [](int i) {
            EntityRecord().LinetypeScale = 0.5 + i;
            EXPECT_EQ(0, CurrentEntityCommit());
        },
        [](int i) {
            EntityRecord().Thickness = 3.0 + i;
            EntityWriteBackAB();
        },
        [](int) {
            if (EntityRecord().TypeCode < 0)
                CurrentEntityDbUnerase();
            else
                CurrentEntityDbErase();
        },
    };
    std::vector<std::vector<std::uint8_t>> before;
    for (int i = 0; i < 20; ++i) {
        before.push_back(State(line));
        if (i % 2 == 0) {
            Command("OBJECT", [&] {
                ApiObject* object = nullptr;
                ASSERT_EQ(kStatusOk, ObjectOpen(&object, line, kOpenForWrite, 1));
                byObject[static_cast<std::size_t>(i / 2) % byObject.size()](static_cast<ApiEntity*>(object), i);
                EXPECT_EQ(kStatusOk, ObjectClose(object));
            });
        } else {
            Command("RECORD", [&] {
                // An erased entity is read back as the current one through its object.
                ApiObject* object = nullptr;
                ASSERT_EQ(kStatusOk, ObjectOpen(&object, line, kOpenForRead, 1));
                const int erased = DbObjectIsErased(object);
                EXPECT_EQ(kStatusOk, ObjectClose(object));
                if (erased) {
                    IgnoreResult(CurrentObjectRelease());
                    ASSERT_EQ(kStatusOk, ObjectOpen(&object, line, kOpenForRead, 1));
                    EntityRecord().CurrentObject = object;
                    EntityState().CurrentEntityId = line;
                    CurrentObjectDecode();
                    EntityRecord().TypeCode = static_cast<EntityTypeCode>(-std::abs(EntityRecord().TypeCode));
                } else {
                    ASSERT_EQ(0, EntityLoadById(line));
                }
                byRecord[static_cast<std::size_t>(i / 2) % byRecord.size()](i);
                IgnoreResult(CurrentObjectRelease());
            });
        }
        ASSERT_NE(before.back(), State(line)) << "change " << i;
    }
    for (int i = 19; i >= 0; --i) {
        EXPECT_EQ(0, UndoReplay(1, 1)) << "undo of change " << i;
        EXPECT_EQ(before[static_cast<std::size_t>(i)], State(line)) << "after the undo of change " << i;
    }
}

// Erase and unerase of the current entity in two commands: each undo takes back one of them.
TEST_F(EditingLayerUndoTest, EraseAndUneraseOfTheCurrentEntityAreTwoUndoSteps) {
    const ObjectId line = Line(1);
    IgnoreResult(CurrentObjectRelease());
    const std::vector<std::uint8_t> original = State(line);
    UndoLogReset();

    ASSERT_EQ(0, EntityLoadById(line));
    Command("ERASE", [] { CurrentEntityDbErase(); });
    ASSERT_EQ(1, Erased(line));
    Command("OOPS", [] { EXPECT_EQ(kTypeCodeLine, CurrentEntityDbUnerase()); });
    IgnoreResult(CurrentObjectRelease());
    ASSERT_EQ(0, Erased(line));

    EXPECT_EQ(0, UndoReplay(1, 1));
    EXPECT_EQ(1, Erased(line)) << "the first undo takes back the unerase only";
    EXPECT_EQ(0, UndoReplay(1, 1));
    EXPECT_EQ(0, Erased(line));
    EXPECT_EQ(original, State(line));
}

// A colour set through the record, then a circle appended in the next command: one undo takes back the
// circle and leaves the colour; the next takes back the colour.
TEST_F(EditingLayerUndoTest, UndoingTheCircleLeavesTheColourSetBeforeIt) {
    const ObjectId line = Line(1);
    IgnoreResult(CurrentObjectRelease());
    const std::int16_t before = ColourIndex(line);
    ASSERT_NE(2, before);
    UndoLogReset();

    Command("CHPROP", [&] {
        ASSERT_EQ(0, EntityLoadById(line));
        EntityRecord().Color = 2;
        EXPECT_EQ(0, CurrentEntityCommit());
        IgnoreResult(CurrentObjectRelease());
    });
    ObjectId circle = kNullObjectId;
    Command("CIRCLE", [&] {
        LegacyEntityRecord& r = Fresh(kTypeCodeCircle);
        r.Center = Point3(5, 5, 0);
        r.Radius = 2;
        ASSERT_EQ(0, EntityAppendToSpace());
        circle = AtReader();
        IgnoreResult(CurrentObjectRelease());
    });
    ASSERT_NE(kNullObjectId, circle);
    ASSERT_EQ(2, ColourIndex(line));

    EXPECT_EQ(0, UndoReplay(1, 1));
    EXPECT_EQ(1, Erased(circle));
    EXPECT_EQ(2, ColourIndex(line));
    EXPECT_EQ(0, UndoReplay(1, 1));
    EXPECT_EQ(before, ColourIndex(line));
}

}  // namespace editing_layer_undo_test
}  // namespace drafter
