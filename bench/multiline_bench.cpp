// Multilines: draw a 1000-vertex four-element multiline into counting draw services, file it in binary
// form to a memory filer and read it back, and find the nearest point of its pieces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "database/api/api_annotation.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/filing/memory_filer.h"
#include "database/tables/mline_style_impl.h"
#include "database/core/object_factory.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "entities/geometry_helpers.h"
#include "entities/multiline.h"
#include "entities/multiline_geometry.h"
#include "foundation/class_families.h"
#include "foundation/service_registry.h"
#include "foundation/status.h"

namespace drafter {
namespace multiline_bench {

// Times three operations on one zigzag multiline that all the cases share. TheWorld builds it on
// the first call, before that benchmark's timed loop starts, so any case can run alone. Drawing
// passes through MlineDrawOrDecompose to the callbacks that World installs, and they add to
// g_points. Filing writes the shared entity to a memory filer and reads it into a second
// multiline, so the drawn one keeps its vertices. The closest-point case asks about one fixed
// point and frees the piece it gets back.
constexpr int kVertices = 1000;

long g_points = 0;

// Serves as both the polyline and the polygon service, so a filled area adds its corner count just
// as an open run of lines does.
void CountPolyline(void*, int count, const Point3*) {
    g_points += count;
}
void CountArc(void*, const Point3&, const Point3&, const Point3&, const Vector3&) {
    ++g_points;
}
void Ignore(void*, int) {}

// A database with a four-element filled style with miters and caps, and the multiline, made once.
struct World {
    World() {
        RegistryInit();
        ServicesRegister();
        ObjectModelStartup();
        EntityMakersInstall();
        database = new ApiDatabase(0);
        DatabaseImpl* db = DatabaseImplOf(database);
        db->EnsureHandleTable();
        CurrentDatabaseWrapperSet(database);
        auto* style = new ApiMlineStyle();
        // AddObject fills styleId, which MlineSetStyle needs further down, so the style has to
        // enter the database before the multiline is set up.
        db->AddObject(&styleId, style);
        auto* impl = static_cast<MlineStyleImpl*>(FactoryImplOf(style));
        impl->Reset();
        impl->SetName("FOUR");
        for (double offset : {1.5, 0.5, -0.5, -1.5}) impl->AddElement(nullptr, offset, 1, 0);
        impl->SetShowMiters(1);
        impl->SetFilled(1);
        impl->SetStartLineCap(1);
        impl->SetEndOuterArc(1);
        impl->SetEndInnerArcs(1);
        ObjectClose(style);
        mline = new ApiMultiline();
        entity = static_cast<EntityMultilineImpl*>(ObjectImpl(mline));
        entity->MlineSetStyle(styleId);
        entity->MlineSetNormal(Vector3(0, 0, 1));
        // A zigzag, each vertex set up with its corner's miter; every third element list has a break.
        auto& vertices = entity->Vertices();
        std::vector<Point3> points;
        for (int i = 0; i < kVertices; ++i) points.emplace_back(i * 10.0, (i % 2) * 5.0, 0.0);
        for (int i = 0; i < kVertices; ++i) {
            MultilineVertex vertex;
            vertex.position = points[i];
            // The last vertex has no successor, so it takes the direction of the segment that
            // arrives: vertex 999 uses points 998 to 999. With a single vertex this would index
            // point -1, so kVertices must be at least 2.
            const Point3 to = i + 1 < kVertices ? points[i + 1] : points[i];
            const Point3 from = i + 1 < kVertices ? points[i] : points[i - 1];
            vertex.direction = Vector3Unit(Point3Sub(to, from));
            vertices.push_back(vertex);
        }
        entity->SetBasePointField(points[0]);
        std::vector<double> angles;
        // Every angle is computed before any vertex is set up, because the next loop clears and
        // refills the directions in these same vertices.
        for (int i = 0; i < kVertices; ++i) angles.push_back(MlineMiterAngle(*entity, i));
        for (int i = 0; i < kVertices; ++i) {
            MultilineVertex& v = vertices[i];
            // Copied out first, since the field is cleared on the next line and the set-up call
            // still needs the old value.
            const Vector3 direction = v.direction;
            v.direction = Vector3();
            MlineSetUpVertex(&v, entity->View(), entity->PlaneOf(), v.position, direction, angles[i],
                             i + 1 == kVertices);
            // Applies to vertices 0, 3, 6 and so on to 999, 334 in all. The list at index 1 keeps
            // its first value and gets 0, 1 and 2 after it.
            if (i % 3 == 0) v.parameters[1] = {v.parameters[1][0], 0.0, 1.0, 2.0};
        }
        MlineDrawServices services;
        services.polyline = &CountPolyline;
        services.polygon = &CountPolyline;
        services.arc = &CountArc;
        services.fillMode = &Ignore;
        services.marker = &Ignore;
        services.colour = &Ignore;
        services.linetype = &Ignore;
        MlineDrawServicesSet(services);
    }
    ApiDatabase* database = nullptr;
    ObjectId styleId = kNullObjectId;
    ApiMultiline* mline = nullptr;
    EntityMultilineImpl* entity = nullptr;
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_MultilineDraw(benchmark::State& state) {
    World& world = TheWorld();
    int context = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reported at the end is the points of one draw and
        // needs no division by the iterations.
        g_points = 0;
        world.entity->MlineDrawOrDecompose(&context, nullptr);
        benchmark::DoNotOptimize(g_points);
    }
    state.counters["points"] = static_cast<double>(g_points);
}
BENCHMARK(BM_MultilineDraw)->Unit(benchmark::kMicrosecond);

void BM_MultilineFileBinary(benchmark::State& state) {
    World& world = TheWorld();
    auto* back = new ApiMultiline();
    auto* backImpl = static_cast<EntityMultilineImpl*>(ObjectImpl(back));
    for (auto _ : state) {
        // A new filer for each pass keeps the data to one copy of the multiline; its making and
        // release are part of the measured time.
        MemoryFiler filer;
        if (world.entity->WriteBinary(&filer) != kStatusOk) {
            state.SkipWithError("write failed");
            break;
        }
        filer.Rewind();
        if (backImpl->ReadBinary(&filer) != kStatusOk) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(backImpl->Vertices().size());
    }
    delete back;
}
BENCHMARK(BM_MultilineFileBinary)->Unit(benchmark::kMicrosecond);

// The snap-time question: the nearest point of every piece (lines and cap arcs) and the winning piece
// made as a line or arc.
void BM_MultilineClosestPoint(benchmark::State& state) {
    World& world = TheWorld();
    // Falls between vertex 432 at (4320, 0) and vertex 433 at (4330, 5), where the vertex line
    // passes at y 0.5, so the point lies 2.2 above it.
    const Point3 pick(4321.0, 2.7, 0.0);
    for (auto _ : state) {
        Point3 nearest;
        ApiEntity* piece = nullptr;
        if (world.entity->MlineClosestPoint(pick, nullptr, &nearest, 0, kMlineMarkerAll, &piece) !=
            kStatusOk) {
            state.SkipWithError("no piece");
            break;
        }
        // The piece belongs to the caller, so it is freed on each pass and its release is timed
        // too.
        delete piece;
        benchmark::DoNotOptimize(nearest);
    }
}
BENCHMARK(BM_MultilineClosestPoint)->Unit(benchmark::kMicrosecond);

}  // namespace multiline_bench
}  // namespace drafter
