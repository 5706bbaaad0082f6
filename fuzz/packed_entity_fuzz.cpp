// Fuzz target: packed entity records of an older-format drawing stream. The first byte is the stream's
// format version, the second picks the modes (bit 0 recovery, bit 1 the drawing-file CRC option); the rest
// is a run of records, read one after the other in a new drawing until the stream ends. Every record that
// reads is packed and unpacked in memory and written back as a stream record. A damaged record must answer
// an error, never end the program.
#include <cstdint>

#include "database/core/api_object.h"
#include "database/filing/object_map.h"
#include "database/filing/object_map_format.h"
#include "editing/current_entity.h"
#include "editing/packed_codec.h"
#include "foundation/console.h"
#include "foundation/stream.h"
#include "fuzz/fuzz_world.h"

namespace {

void Quiet(void*, int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace drafter;
    FuzzWorldStart();
    if (size < 2) return 0;
    ApiDatabase* database = FuzzDrawingNew(true);
    if (!database) return 0;
    ApiDatabase* const before = CurrentDatabaseWrapperSet(database);
    void* consoleData = nullptr;
    const ConsoleCharWriter console = ConsoleWriterGet(&consoleData);
    const bool terminal = console && ConsoleIsTerminal();
    ConsoleWriterSet(&Quiet, nullptr);
    const int recovery = PackedCodecRecoverySet(data[1] & 1);
    const std::uint32_t options =
        DrawingFileOptionsSet((data[1] & 2) ? kDrawingFileOptionCheckCrc : 0);
    const double context[3] = {kDefaultReal, kDefaultReal, kDefaultLinetypeScale};
    ContextRealsRestore(context);

    if (PagedFile* stream = FuzzStreamOf(data + 2, size - 2)) {
        stream->formatVersion = data[0];
        PagedFile* out = StreamOpen(nullptr, "t");
        if (out) out->formatVersion = data[0];
        // Every header read takes at least one byte: the loop ends with the stream.
        for (std::size_t records = 0; records <= size; ++records) {
            PackedCodecRecoveryErrorClear();
            const int status = EntityHeaderRead(stream);
            if (status != 0 && PackedCodecLastError() == 0) break;
            if (status != 0 || EntityFieldsDecode() != 0) continue;
            EntityRecordUnpack(EntityRecordPack());
            if (out) EntityRecordWrite(out);
        }
        if (out) StreamClose(out);
        StreamClose(stream);
    }

    PackedCodecRecoveryErrorClear();
    DrawingFileOptionsSet(options);
    PackedCodecRecoverySet(recovery);
    ConsoleWriterSet(console, consoleData, terminal);
    ObjectPairRelease(&EntityRecord().ExtData);
    CurrentDatabaseWrapperSet(before);
    FuzzDrawingDelete(database);
    return 0;
}
