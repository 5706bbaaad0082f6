// Writing and reading the body record of a 1,000-face body through the drawing-file form (kernel text in
// transformed chunks, attributes, the filer) against the kernel's own text writer and reader on a string
// stream, in the same run.
#include <benchmark/benchmark.h>

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>

#include <cmath>
#include <sstream>

#include "bench/kernel_shapes.h"
#include "database/filing/memory_filer.h"
#include "database/filing/stream_filer.h"
#include "foundation/stream.h"
#include "modelling/entities/body_records.h"
#include "modelling/kernel/kernel_internal.h"

namespace drafter {
namespace {

// A memory filer that files as the drawing file does.
class FileKindFiler : public MemoryFiler {
public:
    FilerKind Kind() const override { return kFilerKindFile; }
};

KernelBody* Body() {
    if (!KernelStarted()) KernelStartup();
    return kernel_detail::BodyNew(kernel_bench::PolygonPrism(1000));
}

void BM_BodyRecordWriteRead(benchmark::State& state) {
    KernelBody* body = Body();
    // One filer for every round, as a save files many objects through one filer.
    FileKindFiler filer;
    for (auto _ : state) {
        filer.Reset();
        BodyWrite(&filer, body);
        filer.Rewind();
        KernelBody* back = nullptr;
        BodyRead(&filer, &back);
        benchmark::DoNotOptimize(back);
        KernelDeleteEntity(KernelBodyEntity(back));
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_BodyRecordWriteRead)->Unit(benchmark::kMillisecond);

// The same through the drawing file's own filer (a stream filer over a temporary stream), as a save and an
// open move the record.
void BM_BodyRecordDrawingFileWriteRead(benchmark::State& state) {
    KernelBody* body = Body();
    PagedFile* stream = StreamOpen(nullptr, "t");
    DrawingFileFiler filer;
    filer.Attach(stream);
    for (auto _ : state) {
        StreamSeek(stream, 0, 0);
        BodyWrite(&filer, body);
        StreamSeek(stream, 0, 0);
        KernelBody* back = nullptr;
        BodyRead(&filer, &back);
        benchmark::DoNotOptimize(back);
        KernelDeleteEntity(KernelBodyEntity(back));
    }
    filer.Attach(nullptr);
    StreamClose(stream);
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_BodyRecordDrawingFileWriteRead)->Unit(benchmark::kMillisecond);

void BM_KernelTextWriteRead(benchmark::State& state) {
    KernelBody* body = Body();
    for (auto _ : state) {
        std::stringstream stream;
        BRepTools::Write(body->shape, stream, Standard_False, Standard_False, TopTools_FormatVersion_CURRENT);
        TopoDS_Shape back;
        BRep_Builder builder;
        BRepTools::Read(back, stream, builder);
        benchmark::DoNotOptimize(back);
    }
    KernelDeleteEntity(KernelBodyEntity(body));
}
BENCHMARK(BM_KernelTextWriteRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drafter
