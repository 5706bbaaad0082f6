// Ellipses in a drawing file: a full ellipse, an elliptical arc and a circular one (ratio 1) saved, opened
// again with their data, and saved to the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "database/api_curve.h"
#include "database/api_object.h"
#include "database/database_impl.h"
#include "database/handle_node.h"
#include "database/handle_table.h"
#include "database/header_vars.h"
#include "database/object_factory.h"
#include "database/object_model.h"
#include "database/object_open.h"
#include "drawingfile/drawing_load.h"
#include "drawingfile/drawing_save.h"
#include "foundation/status.h"
#include "modelling/entities/model_ellipse.h"
#include "modelling/model_classes.h"
#include "tests/drawingfile/drawing_world_fixture.h"

namespace drafter {
namespace ellipse_drawing_test {

using Bytes = std::vector<std::uint8_t>;
constexpr double kPi = 3.14159265358979323846;

class EllipseDrawing : public drawing_world_fixture::DrawingWorld {
protected:
    void SetUp() override {
        ModellingHooksInstall();
        ASSERT_NO_FATAL_FAILURE(StartDrawingWorld());
        DrawingLoadHooksInstall();
    }
    void TearDown() override {
        DropDrawings();
        DrawingLoadHooksRemove();
        ModelEntityCasterInstall(BodyClass35Desc(), nullptr);
        ObjectFactoryMakerInstall(ApiClass::kEllipse, nullptr);
        StopDrawingWorld();
        BodyClassesRegisterHookSet(nullptr);
        ObjectModelKernelHooksSet(nullptr, nullptr);
    }
};

struct EllipseData {
    Point3 centre;
    Vector3 normal, major;
    double ratio, start, end;
};

TEST_F(EllipseDrawing, EllipsesSaveOpenWithTheirDataAndSaveToTheSameBytes) {
    const EllipseData shapes[] = {
        {Point3(1, 2, 0), Vector3(0, 0, 1), Vector3(3, 0, 0), 0.5, 0, 2 * kPi},
        {Point3(-4, 0, 1), Vector3(0, 0, 1), Vector3(0, 2, 0), 0.25, 0.5, 2.5},
        {Point3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 2), 1.0, 5, 1},
    };
    DatabaseImpl* db = DatabaseImplOf(Keep(new ApiDatabase(1)));
    std::vector<ObjectId> ids;
    for (const EllipseData& e : shapes) {
        ApiEllipse* ellipse = ApiEllipseCreate(e.centre, e.normal, e.major, e.ratio, e.start, e.end);
        ASSERT_NE(nullptr, ellipse);
        ASSERT_EQ(0, ApiEllipseStatus(ellipse));
        ids.push_back(Append(db, ellipse));
    }
    const Bytes first = Save(db);
    DatabaseImpl* reread = DatabaseImplOf(Keep(new ApiDatabase(0)));
    ASSERT_EQ(kStatusOk, reread->EnsureHandleTable());
    DrawingFileFiler* input = NewFiler(first);
    ASSERT_EQ(kStatusOk, DatabaseReadFromFiler(reread, input));
    HandOver(input);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        HandleNode* node = HandleTableLookup(reread->Handles(), HandleNodeHandle(ObjectIdToNode(ids[i])));
        ASSERT_NE(nullptr, node);
        ApiObject* object = nullptr;
        ASSERT_EQ(kStatusOk, ObjectOpen(&object, ObjectIdFromNode(node), kOpenForRead, 0));
        auto* read = static_cast<ModelEllipse*>(ObjectImpl(object));
        EllipseData got{};
        ASSERT_EQ(kModelOk, read->EllipseGetData(&got.centre, &got.normal, &got.major, &got.ratio, &got.start,
                                                 &got.end));
        EXPECT_EQ(shapes[i].centre.x, got.centre.x);
        EXPECT_EQ(shapes[i].centre.y, got.centre.y);
        EXPECT_EQ(shapes[i].ratio, got.ratio);
        EXPECT_NEAR(shapes[i].start, got.start, 1e-12);
        const double end = shapes[i].end > shapes[i].start ? shapes[i].end : shapes[i].end + 2 * kPi;
        EXPECT_NEAR(end, got.end, 1e-12);
        EXPECT_EQ(kStatusOk, ObjectClose(object));
    }
    // The open makes a fresh fourth-kind table under the next handle: give the seed back.
    reread->HeaderVariables()->handleSeed = db->HandleSeed();
    EXPECT_EQ(first, Save(reread));
}

}  // namespace ellipse_drawing_test
}  // namespace drafter
