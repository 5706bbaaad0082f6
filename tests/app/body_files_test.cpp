// The body-file commands and the model entities' tagged records through the real command loop on real
// drawings: a script exports two solids (and leaves out a line) to a body file and imports it into a new
// drawing, which is saved, reopened and holds two solids of the same volumes; a selection of lines alone is
// refused; a missing file is reported; ellipses, splines, regions, solids and bodies go through the tagged
// interchange file, text and binary, and come back with the same geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_numbers.h"
#include "database/api/api_curve.h"
#include "database/api/api_entity_classes.h"
#include "database/api/api_model_entities.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "drawingfile/drawing_save.h"
#include "drawingfile/drawing_save_file.h"
#include "entities/geometry_helpers.h"
#include "geometry/point_arrays.h"
#include "modelling/commands/body_files.h"
#include "modelling/entities/model_body.h"
#include "modelling/entities/model_entity.h"
#include "modelling/kernel/kernel.h"
#include "modelling/kernel/measures.h"
#include "modelling/kernel/primitives.h"
#include "tests/app/headless_session.h"
#include "tests/app/program_environment.h"

namespace drafter {
namespace body_files_test {

const testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new program_environment::ProgramEnvironment);

// What the probe found in the current drawing's model space: each model entity's class number and a
// measure of its geometry (the volume of a solid, the area of a region, the length of a curve or body).
struct Found {
    int kind;
    double measure;
    bool operator<(const Found& other) const {
        return kind != other.kind ? kind < other.kind : measure < other.measure;
    }
};
std::vector<Found> g_found;
int g_lines = 0;

double MeasureOf(ModelEntity* model, int kind) {
    KernelBody* body = model->Body();
    double length = 0, area = 0, volume = 0, tensor[3][3] = {}, principal[3] = {}, accuracy = 0;
    Point3 centroid, low, high;
    Vector3 axes[3];
    if (!body || KernelMassProperties(body, &length, &area, &volume, &centroid, tensor, principal, axes, &low,
                                      &high, &accuracy) != kModelOk)
        return -1;
    if (kind == kModelClassSolid) return volume;
    if (kind == kModelClassRegion) return area;
    return length;
}

int Look(const char*) {
    g_found.clear();
    g_lines = 0;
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
        if (entity->ClassDesc() == ApiLineClassDesc()) ++g_lines;
        if (ModelEntity* m = ModelEntityOf(entity)) {
            const int kind = ModelEntityKind(m->Entity());
            g_found.push_back({kind, MeasureOf(m, kind)});
        }
        ObjectClose(entity);
    }
    delete it;
    ObjectClose(model);
    std::sort(g_found.begin(), g_found.end());
    return kCommandDone;
}

class BodyFilesTest : public HeadlessSession {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HeadlessSession::SetUp());
        g_found.clear();
    }
    int Session(const std::string& drawing, const std::string& text) {
        SessionLoopReset();
        return Run(drawing, Script(text, "job" + std::to_string(++scripts_)));
    }
    // The model entities of the drawing as they are when it is opened.
    std::vector<Found> Contents(const std::string& drawing) {
        Probe(kCmdStatus, &Look);
        Session(drawing, "STATUS\nQUIT\n");
        return g_found;
    }
    static void Add(ApiEntity* entity) {
        ASSERT_NE(nullptr, entity);
        ApiEntitySetDatabaseDefaults(entity, CurrentDatabaseWrapper());
        ASSERT_EQ(0, EntityAddToSpaceSimple(entity));
    }
    static void Solid(double a, double b, double c, const Point3& at) {
        ApiSolid* solid = ApiSolidCreate();
        ASSERT_NE(nullptr, solid);
        ASSERT_EQ(kModelOk, ApiSolidMakeBox(solid, a, b, c));
        Matrix44 move;
        move.At(0, 3) = at.x;
        move.At(1, 3) = at.y;
        move.At(2, 3) = at.z;
        ASSERT_EQ(kStatusOk, ApiEntityTransformBy(solid, move));
        Add(solid);
    }
    static void Line(double x) {
        auto* line = new ApiLine();
        ApiLineSetStart(line, Point3(x, 0, 0));
        ApiLineSetEnd(line, Point3(x, 5, 0));
        Add(line);
    }
    int scripts_ = 0;
};

// The road of the issue: two solids and a line; the export writes the solids and says one object was left
// out; the import into a new drawing, saved and reopened, holds two solids of the same volumes.
TEST_F(BodyFilesTest, TwoSolidsGoThroughABodyFileIntoANewDrawing) {
    const std::string plan = MakeDrawing("plan", [] {
        Solid(1, 2, 3, Point3(0, 0, 0));
        Solid(4, 4, 4, Point3(10, 0, 0));
        Line(20);
    });
    const std::vector<Found> before = Contents(plan);
    ASSERT_EQ(2u, before.size());
    Session(plan, "BODYEXPORT\nALL\n\nparts\nQUIT\n");
    EXPECT_TRUE(Has(Output(), Message(kBodyFilesMessageGroup, kBodyFilesMsgOneSkipped))) << Output();
    ASSERT_TRUE(Exists(Path("parts.dfv"))) << Output();

    const std::string fresh = MakeDrawing("fresh");
    Session(fresh, "BODYIMPORT\nparts.dfv\nEND\n");
    const std::vector<Found> after = Contents(fresh);
    ASSERT_EQ(2u, after.size()) << Output();
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(kModelClassSolid, after[i].kind);
        EXPECT_NEAR(before[i].measure, after[i].measure, 1e-9 * before[i].measure);
    }
    EXPECT_NEAR(6.0, after[0].measure, 1e-9);
    EXPECT_NEAR(64.0, after[1].measure, 1e-9);
    EXPECT_EQ(0, g_lines);
}

// A solid the modeller cannot write fails END's save through the real command loop: the failure is
// reported, the run ends with 3, the drawing on disk keeps every byte and no partial file is left beside
// it; opened again, the solid is still there.
TEST_F(BodyFilesTest, DrawingWhoseSolidCannotBeSavedSaysSoAndKeepsItsFile) {
    const std::string plan = MakeDrawing("plan", [] { Solid(1, 2, 3, Point3(0, 0, 0)); });
    const std::string before = Bytes(plan);
    KernelFaultInject("save body", 1);
    const int status = Session(plan, "END\n");
    KernelFaultInject(nullptr, 0);
    EXPECT_EQ(kExitDrawingFailed, status) << Output();
    EXPECT_TRUE(Has(Output(), Message(kSaveMessageGroup, kSaveMsgFileFailed, plan.c_str()))) << Output();
    EXPECT_EQ(before, Bytes(plan));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Path(""))) {
        const std::string file = entry.path().filename().string();
        if (file != "plan.dfd" && file.rfind("job", 0) != 0) ADD_FAILURE() << "left beside the drawing: " << file;
        ++files;
    }
    EXPECT_EQ(2, files) << "the drawing and the script";
    const std::vector<Found> after = Contents(plan);
    ASSERT_EQ(1u, after.size()) << Output();
    EXPECT_NEAR(6.0, after[0].measure, 1e-9);
}

TEST_F(BodyFilesTest, RefusalsAreReportedAndChangeNothing) {
    const std::string lines = MakeDrawing("lines", [] {
        Line(0);
        Line(1);
    });
    Session(lines, "BODYEXPORT\nALL\n\nnone\nQUIT\n");
    EXPECT_TRUE(Has(Output(), Message(kBodyFilesMessageGroup, kBodyFilesMsgNoBodies))) << Output();
    EXPECT_FALSE(Exists(Path("none.dfv")));

    Session(lines, "BODYIMPORT\nmissing.dfv\nEND\n");
    EXPECT_TRUE(Has(Output(), Message(kBodyFilesMessageGroup, kBodyFilesMsgReadFailed, "missing.dfv")))
        << Output();
    EXPECT_TRUE(Contents(lines).empty());
    EXPECT_EQ(2, g_lines);

    // A damaged body file: read fails, nothing is added.
    std::ofstream(Path("broken.dfv"), std::ios::binary) << "not a body file\n";
    Session(lines, "BODYIMPORT\nbroken.dfv\nEND\n");
    EXPECT_TRUE(Has(Output(), Message(kBodyFilesMessageGroup, kBodyFilesMsgReadFailed, "broken.dfv")))
        << Output();
    EXPECT_TRUE(Contents(lines).empty());
}

TEST_F(BodyFilesTest, OnlyNamesWhoseTailStartsWithACheckSuffixRunTheBodyCheck) {
    const struct {
        const char* name;
        int check;
    } cases[] = {
        {"frame_checked.dfv", 1},
        {"frame-checked.dfv", 1},
        {"_checked.dfv", 1},
        {"_checked.d", 0},  // shorter than the span the check looks at
        {"frame.dfv", 0},
        {"checked_x.dfv", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.check, BodyFileNameAsksCheck(c.name)) << c.name;
    const std::string plan = MakeDrawing("checked", [] { Solid(1, 1, 1, Point3()); });
    Session(plan, "BODYEXPORT\nALL\n\nbox_checked.dfv\nQUIT\n");
    EXPECT_TRUE(Has(Output(), Message(kBodyFilesMessageGroup, kBodyFilesMsgCheckSound))) << Output();
    EXPECT_TRUE(Exists(Path("box_checked.dfv")));
}

// Every model entity class through the tagged interchange file, text and binary, into a new drawing: the
// same classes with the same measures.
TEST_F(BodyFilesTest, ModelEntitiesGoThroughTheInterchangeFileInBothForms) {
    const std::string plan = MakeDrawing("models", [] {
        Solid(1, 2, 3, Point3(0, 0, 0));
        Add(ApiEllipseCreate(Point3(1, 2, 0), Vector3(0, 0, 1), Vector3(4, 0, 0), 0.5, 0.25, 2.5));
        Point3Array fit;
        for (const Point3& p : {Point3(0, 0, 0), Point3(1, 2, 0), Point3(3, 1, 0), Point3(5, 3, 0)})
            fit.Append(p);
        Add(ApiSplineFromFitDataTangents(fit, Vector3(1, 0, 0), Vector3(0, 1, 0), 4, 0.0));
        KernelBody* disc = nullptr;
        ASSERT_EQ(kModelOk, KernelCircleWire(Vector3(0, 0, 1), Point3(30, 0, 0), 2, 0, 0, &disc));
        ASSERT_EQ(kModelOk, KernelCoverWires(disc, 0));
        ApiRegion* region = ApiRegionCreate();
        ASSERT_EQ(kModelOk, ApiRegionAttachBody(region, disc));
        Add(region);
        const Point3 points[3] = {Point3(0, 0, 0), Point3(3, 0, 0), Point3(3, 4, 1)};
        KernelBody* wire = nullptr;
        ASSERT_EQ(kModelOk, KernelPolylineWire(3, points, &wire));
        ApiBody* body = ApiBodyEntityCreate();
        ASSERT_NE(nullptr, body);
        ASSERT_EQ(kModelOk, ModelBodyEntityOf(body)->BodyEntityAttachBody(wire));
        Add(body);
    });
    const std::vector<Found> before = Contents(plan);
    ASSERT_EQ(5u, before.size());
    Session(plan, "EXPORTTAGGED\nastext\n\nEXPORTTAGGED\nasbinary\nB\nQUIT\n");
    for (const char* file : {"astext.dfi", "asbinary.dfi"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(Exists(Path(file))) << Output();
        const std::string copy = MakeDrawing(std::string("into_") + file);
        Session(copy, std::string("IMPORTTAGGED\n") + file + "\nEND\n");
        const std::string imported = Output();
        const std::vector<Found> after = Contents(copy);
        ASSERT_EQ(before.size(), after.size()) << imported;
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(before[i].kind, after[i].kind);
            EXPECT_NEAR(before[i].measure, after[i].measure, 1e-6 * std::max(1.0, before[i].measure));
        }
    }
}

}  // namespace body_files_test
}  // namespace drafter
