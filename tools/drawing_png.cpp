// drawing_png IN OUT [W H]: opens a drawing file, fits the model view to the drawing's extents, regenerates
// it into the raster display driver and writes the picture as a PNG, so that a developer can look at what the
// display made of a drawing. W x H is the picture's size in pixels (default 1024 x 768).
//
// Answers 0 when the PNG was written; 1 for wrong arguments, 2 when the drawing does not open, 3 when the
// PNG cannot be written. A damaged drawing is refused with a message, never a crash.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program_startup.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/entity/entity_impl.h"
#include "database/core/object_open.h"
#include "database/filing/stream_filer.h"
#include "devices/raster_driver.h"
#include "display/display_list.h"
#include "display/draw_state.h"
#include "display/entity_draw.h"
#include "display/regen.h"
#include "display/view_window.h"
#include "display/viewport.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "entities/geometry_helpers.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/stream.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "tests/support/viewport_list.h"

namespace {

using namespace drafter;

constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;
// The largest picture side this tool makes (a guard against a mistyped size, not a limit of the driver).
constexpr int kMaxSide = 16384;
// The fitted view is this much higher than the extents, so that lines on the extents stay inside the
// picture.
constexpr double kFitMargin = 1.05;

// The extents of model space, computed from its entities, take the place of the drawing's recorded extents
// for the fit; the limits stay the drawing's.
ViewGeometryServices g_saved;
bool g_haveExtents = false;
Point3 g_extents[2];

void ExtentsBounds(int paperSpace, SpaceBounds* out) {
    if (g_saved.spaceBounds) g_saved.spaceBounds(paperSpace, out);
    if (!paperSpace && g_haveExtents) {
        out->extentsMin = g_extents[0];
        out->extentsMax = g_extents[1];
    }
}

bool ParseSide(const char* text, int* out) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > kMaxSide) return false;
    *out = static_cast<int>(value);
    return true;
}

// The drawing read from the file's bytes as the normal open reads it → the database, or null.
ApiDatabase* OpenDrawing(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "drawing_png: cannot read %s\n", path);
        return nullptr;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto* database = new ApiDatabase(0);
    DatabaseImpl* db = DatabaseImplOf(database);
    PagedFile* stream = db && db->EnsureHandleTable() == 0 ? StreamOpen(nullptr, "t") : nullptr;
    if (!stream) {
        std::fprintf(stderr, "drawing_png: out of memory opening %s\n", path);
        delete database;
        return nullptr;
    }
    if ((!bytes.empty() && StreamWrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) ||
        StreamSeek(stream, 0, 0) != 0) {
        StreamClose(stream);
        delete database;
        return nullptr;
    }
    auto* filer = new DrawingFileFiler();
    filer->Attach(stream);
    if (DatabaseReadFromFiler(db, filer) != 0) {
        std::fprintf(stderr, "drawing_png: %s is not a drawing this program can open\n", path);
        delete filer;
        StreamClose(stream);
        delete database;
        return nullptr;
    }
    // The database keeps the filer and closes its stream when it drops it.
    DatabaseDetachFromFile(db);
    return database;
}

// The box of every model-space entity that gives its extents → whether there was one.
bool ModelExtents(Point3 box[2]) {
    ApiObject* record = nullptr;
    if (ObjectOpen(&record, ModelSpaceId(), kOpenForRead, 0) != kStatusOk || !record) return false;
    box[0] = Point3(kEntityBoxEmptyLow, kEntityBoxEmptyLow, kEntityBoxEmptyLow);
    box[1] = Point3(kEntityBoxEmptyHigh, kEntityBoxEmptyHigh, kEntityBoxEmptyHigh);
    const int status = BlockEntitiesExtents(static_cast<ApiBlockRecord*>(record), box);
    IgnoreResult(ObjectClose(record));
    return status == 0 && box[0].x <= box[1].x && box[0].y <= box[1].y;
}

// The drawing regenerated into a w x h picture, the model view fitted to its extents.
void Render(int w, int h) {
    TestViewportList list;
    Viewport* v = TestViewportList::Add(1, 0);
    if (!v) return;
    CurrentViewport = v;
    // First the drawing's own view of 1 unit, so that the view matrix is the plan view the fit looks through.
    TestViewportList::Place(v, w, h, 1.0, 0.0, 0.0);
    static_cast<void>(ViewportComputeWindow(0));
    g_haveExtents = ModelExtents(g_extents);
    double fit[4] = {1.0, 0.0, 0.0, 1.0};
    if (!ViewportFitExtents(fit, static_cast<double>(w) / h) || !(fit[0] > 0.0)) fit[0] = 1.0;
    TestViewportList::Place(v, w, h, fit[0] * kFitMargin, fit[1], fit[2]);
    static_cast<void>(ViewportComputeWindow(0));
    if (v->curveResolution == 0) v->curveResolution = 100;
    ViewportsChainAll();
    OutputCallbacksWriterInstall();
    EntityReaderReset();
    DisplayDriver().clearScreen();
    RegenAllViewports();
    OutputVector = nullptr;
    OutputAttr = nullptr;
    OutputEnd = nullptr;
    CurrentViewport = &OverallPaperView;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace drafter;
    int w = kDefaultWidth, h = kDefaultHeight;
    if ((argc != 3 && argc != 5) || (argc == 5 && (!ParseSide(argv[3], &w) || !ParseSide(argv[4], &h)))) {
        std::fprintf(stderr, "usage: drawing_png IN OUT [W H]   (W and H from 1 to %d pixels)\n", kMaxSide);
        return 1;
    }
    setenv("DRAFTER_CONSOLE", "1", 0);
    ProgramStart();
    if (const char* messages = MsgTableDefaultPath()) {
        if (std::FILE* f = std::fopen(messages, "rb")) {
            std::fclose(f);
            MsgTableOpen(messages, [](const MsgTableError&) {});
        }
    }
    g_saved = ViewGeometryServicesSet(ViewGeometryServices{});
    ViewGeometryServices bounds = g_saved;
    bounds.spaceBounds = &ExtentsBounds;
    ViewGeometryServicesSet(bounds);

    int result = 2;
    if (ApiDatabase* database = OpenDrawing(argv[1])) {
        CurrentDatabaseWrapperSet(database);
        LegacyIdCachesReset();
        LegacyDatabaseBind(database, 0);
        {
            RasterDisplayDriver driver(w, h);
            driver.Bind();
            Render(w, h);
            result = RasterDriverWritePng(driver, argv[2]) == 0 ? 0 : 3;
            if (result != 0) std::fprintf(stderr, "drawing_png: cannot write %s\n", argv[2]);
        }
        IgnoreResult(CurrentObjectRelease());
        EntityReaderReset();
        LegacyDatabaseForget();
        LegacyIdCachesReset();
        CurrentDatabaseWrapperSet(nullptr);
        delete database;
    }
    ViewGeometryServicesSet(g_saved);
    ProgramStop();
    return result;
}
