// The topology iterator interface in the running program: the service object the start-up registered
// walks the solid and the region of a real drawing from inside the command loop, the drawing is saved
// and reopened, and the reopened entities walk the same way; a move made by a command in between makes a
// kept iterator answer 100 and is seen by the next walk (new iterators see the changed body).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/command_numbers.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "entities/geometry_helpers.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/primitives.h"
#include "modelling/topology/topo_service.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace topology_interface_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// What one walk found of a model entity.
struct Walked {
    int kind = 0;
    int faces = 0, edges = 0, vertices = 0;
    double lowX = 1e300, highX = -1e300;  // over the vertices
};
std::vector<Walked> g_walked;
bool g_service = false;
// A face iterator over the solid kept from one walk to the next in a session, and what it answered then.
FaceIterator* g_held = nullptr;
int g_heldAnswer = -1;

template <class It>
int Count(It* it) {
    if (!it) return -1;
    int n = 0, status = 0;
    do {
        ++n;
        if (it->Next() != kTopoOk) return -1;
    } while (it->More(&status) && n < 1000);
    delete it;
    return n;
}

int Walk(const char*) {
    g_walked.clear();
    if (g_held) {
        g_heldAnswer = g_held->Next();
        delete g_held;
        g_held = nullptr;
    }
    TopologyInterface* service = TopoServiceGet();
    g_service = service != nullptr;
    if (!service) return kCommandDone;
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    ApiObject* model = nullptr;
    EXPECT_EQ(kStatusOk, ObjectOpen(&model, db->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForRead, 0));
    ApiBlockRecordIterator* it = nullptr;
    EXPECT_EQ(kStatusOk, ApiBlockRecordNewIterator(static_cast<ApiBlockRecord*>(model), &it, 1, 1));
    for (; it && !ApiBlockRecordIteratorDone(it); ApiBlockRecordIteratorStep(it, 1, 1)) {
        ObjectId id = kNullObjectId;
        ApiBlockRecordIteratorEntityId(it, &id);
        ApiObject* entity = nullptr;
        if (ObjectOpen(&entity, id, kOpenForRead, 0) != kStatusOk) continue;
        if (ModelEntity* m = ModelEntityOf(entity)) {
            Walked w;
            w.kind = ModelEntityKind(m->Entity());
            int status = -1;
            w.faces = Count(service->FaceIterNew(entity, nullptr, &status));
            if (w.kind == kModelClassSolid) g_held = service->FaceIterNew(entity, nullptr, &status);
            w.edges = Count(service->EdgeIterNew(entity, nullptr, &status));
            VertexIterator* vertices = service->VertexIterNew(entity, nullptr, &status);
            if (vertices) {
                do {
                    Point3 p;
                    if (vertices->Point(&p) == kTopoOk) {
                        w.lowX = std::min(w.lowX, p.x);
                        w.highX = std::max(w.highX, p.x);
                    }
                    ++w.vertices;
                    vertices->Next();
                } while (vertices->More(&status) && w.vertices < 1000);
                delete vertices;
            }
            g_walked.push_back(w);
        }
        ObjectClose(entity);
    }
    delete it;
    ObjectClose(model);
    std::sort(g_walked.begin(), g_walked.end(),
              [](const Walked& a, const Walked& b) { return a.kind < b.kind; });
    return kCommandDone;
}

// A command that moves every solid of the model space 5 along x (a body change between two walks).
int Shift(const char*) {
    DatabaseImpl* db = DatabaseImplOf(CurrentDatabaseWrapper());
    ApiObject* model = nullptr;
    EXPECT_EQ(kStatusOk, ObjectOpen(&model, db->SpaceBlockRecordId(kSpaceBlockRecordFirst), kOpenForRead, 0));
    ApiBlockRecordIterator* it = nullptr;
    EXPECT_EQ(kStatusOk, ApiBlockRecordNewIterator(static_cast<ApiBlockRecord*>(model), &it, 1, 1));
    for (; it && !ApiBlockRecordIteratorDone(it); ApiBlockRecordIteratorStep(it, 1, 1)) {
        ObjectId id = kNullObjectId;
        ApiBlockRecordIteratorEntityId(it, &id);
        ApiObject* entity = nullptr;
        if (ObjectOpen(&entity, id, kOpenForWrite, 0) != kStatusOk) continue;
        if (entity->ClassDesc() == ApiSolidClassDesc()) {
            Matrix44 move;
            move.At(0, 3) = 5.0;
            EXPECT_EQ(kStatusOk, ApiEntityTransformBy(static_cast<ApiEntity*>(entity), move));
        }
        ObjectClose(entity);
    }
    delete it;
    ObjectClose(model);
    return kCommandDone;
}

class TopologyInterfaceTest : public HeadlessSession {
protected:
    int Session(const std::string& drawing, const std::string& text) {
        SessionLoopReset();
        return Run(drawing, Script(text, "job" + std::to_string(++scripts_)));
    }
    static void Add(ApiEntity* entity) {
        ASSERT_NE(nullptr, entity);
        ApiEntitySetDatabaseDefaults(entity, CurrentDatabaseWrapper());
        ASSERT_EQ(0, EntityAddToSpaceSimple(entity));
    }
    int scripts_ = 0;
};

TEST_F(TopologyInterfaceTest, TheServiceWalksASolidAndARegionBeforeAndAfterReopening) {
    const std::string plan = MakeDrawing("parts", [] {
        ApiSolid* solid = ApiSolidCreate();
        ASSERT_NE(nullptr, solid);
        ASSERT_EQ(kModelOk, ApiSolidMakeBox(solid, 2, 4, 6));
        Add(solid);
        KernelBody* disc = nullptr;
        ASSERT_EQ(kModelOk, KernelCircleWire(Vector3(0, 0, 1), Point3(30, 0, 0), 2, 0, 0, &disc));
        ASSERT_EQ(kModelOk, KernelCoverWires(disc, 0));
        ApiRegion* region = ApiRegionCreate();
        ASSERT_EQ(kModelOk, ApiRegionAttachBody(region, disc));
        Add(region);
    });
    Probe(kCmdStatus, &Walk);
    Probe(kCmdBox, &Shift);
    auto expectWalk = [](double shift) {
        ASSERT_TRUE(g_service);
        ASSERT_EQ(2u, g_walked.size());
        const Walked& region = g_walked[0];
        EXPECT_EQ(kModelClassRegion, region.kind);
        EXPECT_EQ(2, region.faces);  // front and back of the disc
        EXPECT_EQ(1, region.edges);
        EXPECT_EQ(1, region.vertices);
        const Walked& box = g_walked[1];
        EXPECT_EQ(kModelClassSolid, box.kind);
        EXPECT_EQ(6, box.faces);
        EXPECT_EQ(12, box.edges);
        EXPECT_EQ(8, box.vertices);
        EXPECT_NEAR(-1.0 + shift, box.lowX, 1e-9);
        EXPECT_NEAR(1.0 + shift, box.highX, 1e-9);
    };
    Session(plan, "STATUS\nQUIT\n");
    ASSERT_NO_FATAL_FAILURE(expectWalk(0.0)) << Output();
    // The drawing is gone with its solid: the kept iterator was cut loose and answers 103.
    ASSERT_NE(nullptr, g_held);
    EXPECT_EQ(kTopoInvalid, g_held->Next());
    delete g_held;
    g_held = nullptr;

    // Walked, moved by a command (the iterator kept from the first walk then answers 100), walked again
    // over the moved body, saved; reopened and walked.
    Session(plan, "STATUS\nBOX\nSTATUS\nEND\n");
    EXPECT_EQ(kTopoStale, g_heldAnswer) << Output();
    ASSERT_NO_FATAL_FAILURE(expectWalk(5.0)) << Output();
    delete g_held;
    g_held = nullptr;
    Session(plan, "STATUS\nQUIT\n");
    ASSERT_NO_FATAL_FAILURE(expectWalk(5.0)) << Output();
    delete g_held;
    g_held = nullptr;
}

}  // namespace topology_interface_test
}  // namespace drafter
