/*
 * Packs one object completely into an object writer, then copies the finished bytes to the drawing
 * filer between their size words and a CRC. The two steps are separate because the size stands
 * first in the record and is known only once packing has ended. The record depth decides whether a
 * record may use the shared writer or needs one of its own. The installed maker, the compile hook
 * and the graphics setting are program-wide state that every record written afterwards depends on.
 */
#include "database/core/object_record.h"

#include <cstdlib>

#include "database/core/db_object_impl.h"
#include "database/core/db_object_root.h"
#include "database/entity/entity_impl.h"
#include "database/core/handle_node.h"
#include "foundation/crc16.h"
#include "foundation/memory.h"
#include "foundation/path.h"
#include "foundation/status.h"

namespace drafter {

namespace {

ObjectRecordWriterMaker g_writerMaker = nullptr;
// The writer reused for every top-level record, and the depth of records being written.
ObjectRecordWriter* g_sharedWriter = nullptr;
// Above 0 only while WriteObjectData runs, because the object's own filing may start another
// record there.
int g_recordDepth = 0;

SegmentCompileHook g_segmentCompile = nullptr;
int g_graphicsSetting = kEntityGraphicsDefault;

// Two bytes, least significant first, through the filer's raw write.
int WriteWord(FilerBase* filer, std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF),
                                   static_cast<std::uint8_t>(value >> 8)};
    return filer->WriteBytes(bytes, 2);
}

// The graphics block of an entity record.
int WriteGraphicsBlock(EntityImpl* entity, ObjectRecordWriter* writer, int classNumber) {
    const int bit = ObjectRecordGraphicsBit(classNumber, g_graphicsSetting, entity->HasGraphicsToSave());
    std::uint8_t* bytes = nullptr;
    std::size_t count = 0;
    if (bit && g_segmentCompile) {
        // The bytes are freed after a failed compile too, since the hook may have set them before
        // it failed. The record then ends without a graphics bit.
        if (const int status = g_segmentCompile(entity->PublicObject(), &bytes, &count);
            status != kStatusOk) {
            MemFree(bytes);
            return status;
        }
    }
    // Without compiled bytes there is no block to follow: the bit says so.
    if (!bit || !bytes || count == 0 || count > 0xFFFFFFFFu) {
        MemFree(bytes);
        return writer->WriteBit(0);
    }
    writer->WriteBit(1);
    // The cast loses nothing, because a count above 0xFFFFFFFF has already been answered with a 0
    // bit.
    writer->WriteRawLong(static_cast<std::uint32_t>(count));
    writer->WriteBytes(bytes, count);
    MemFree(bytes);
    return writer->Status();
}

// The object data into the writer. → the writer's status.
int WriteObjectData(DbObjectImpl* impl, ObjectRecordWriter* writer, FilerBase* drawingFiler) {
    writer->BeginRecord();
    FilerStatusRecord* writerRecord = writer->StatusRecord();
    const FilerStatusRecord* drawingRecord = drawingFiler->StatusRecord();
    // Copied before the first item is written, so that the whole record is filed under the
    // drawing's code page.
    if (writerRecord && drawingRecord) writerRecord->codePage = drawingRecord->codePage;

    const int classNumber = DbObjectClassNumber(impl);
    writer->WriteClassNumber(classNumber);
    Handle64 handle{};
    impl->ObjectHandle(&handle);
    writer->WriteOwnHandle(handle);
    writer->WriteExtData(DbObjectExtData(impl));
    if (writer->Status() != kStatusOk) return writer->Status();
    if (impl->Flags() & kDbFlagEntity) {
        if (const int status = WriteGraphicsBlock(static_cast<EntityImpl*>(impl), writer, classNumber);
            status != kStatusOk) {
            return status;
        }
    }
    // The position is taken before the zero is written, so that the patch lands on these same 32
    // bits. With the zero at bit 200 and the object's own data ending at bit 1500, bits 200 to 231
    // end up holding 1500.
    const std::uint64_t placeholder = writer->PositionBits();
    writer->WriteRawLong(0);
    if (const int status = impl->WriteBinary(writer); status != kStatusOk) return status;
    if (writer->Status() != kStatusOk) return writer->Status();
    const std::uint64_t end = writer->PositionBits();
    if (end > 0xFFFFFFFFu) return kStatusValueOutOfRange;
    writer->PatchRawLong(placeholder, static_cast<std::uint32_t>(end));
    writer->WriteOwnId(impl->Node() ? ObjectIdFromNode(impl->Node()) : kNullObjectId);
    writer->FinishRecord();
    return writer->Status();
}

// Size words, data and CRC on the drawing filer. → its status.
int EmitRecord(const ObjectRecordWriter* writer, FilerBase* drawingFiler) {
    const std::size_t n = writer->RecordSize();
    if (n > kObjectRecordMaxSize) return kStatusValueOutOfRange;
    FilerStatusRecord* record = drawingFiler->StatusRecord();
    if (!record) return kStatusOutOfMemory;
    record->crcOn = 1;
    Crc16Seed(&record->crc);
    std::uint16_t words[2];
    const int count = ObjectRecordSizeWords(n, words);
    for (int i = 0; i < count; ++i) WriteWord(drawingFiler, words[i]);
    if (n != 0) drawingFiler->WriteBytes(writer->RecordBytes(), n);
    // The sum is read and the flag turned off before the CRC word goes out, otherwise that word
    // would be counted into the running sum.
    const std::uint16_t crc = Crc16Value(record->crc);
    record->crcOn = 0;
    WriteWord(drawingFiler, crc);
    return drawingFiler->Status();
}

}  // namespace

ObjectRecordWriterMaker ObjectRecordWriterMakerSet(ObjectRecordWriterMaker maker) {
    ObjectRecordWriterMaker old = g_writerMaker;
    g_writerMaker = maker;
    // The next top-level record makes a new shared writer on demand. Not to be called while a
    // record is being written, because that record may be using the writer deleted here.
    delete g_sharedWriter;
    g_sharedWriter = nullptr;
    return old;
}

SegmentCompileHook SegmentCompileHookSet(SegmentCompileHook hook) {
    SegmentCompileHook old = g_segmentCompile;
    g_segmentCompile = hook;
    return old;
}

int EntityGraphicsSetting() {
    return g_graphicsSetting;
}

void EntityGraphicsSettingSet(int value) {
    g_graphicsSetting = value;
}

void EntityGraphicsSettingLoad() {
    const char* text = SettingLookup(kEntityGraphicsSettingName);
    int value = kEntityGraphicsDefault;
    if (text) {
        char* end = nullptr;
        const long parsed = std::strtol(text, &end, 10);
        while (end && (*end == ' ' || *end == '\t')) ++end;
        // The whole text must be one number, with blanks allowed after it: "1 " gives 1, while
        // "1x" and an empty text give the default.
        if (end != text && end && *end == '\0' && parsed >= -0x7FFFFFFFL && parsed <= 0x7FFFFFFFL) {
            value = static_cast<int>(parsed);
        }
    }
    g_graphicsSetting = value;
}

// The entity's answer counts only under setting 0. Class 38 without graphics gives 0 under setting
// 0 and 1 under setting 1; class 40 gives 0 under both.
int ObjectRecordGraphicsBit(int classNumber, int setting, int hasGraphicsToSave) {
    const bool bySetting = (classNumber >= 37 && classNumber <= 39) || classNumber >= 500;
    if (!bySetting) return 0;
    if (setting == kEntityGraphicsAlways) return 1;
    if (setting == kEntityGraphicsWhenPresent) return hasGraphicsToSave ? 1 : 0;
    return 0;
}

int ObjectRecordSizeWords(std::size_t n, std::uint16_t words[2]) {
    if (n < 0x8000) {
        words[0] = static_cast<std::uint16_t>(n);
        return 1;
    }
    // The top bit tells a reader that a second word follows. For n = 0x12345 the words are 0xA345
    // and 0x0002, and 0x2345 + (2 << 15) gives 0x12345 again.
    words[0] = static_cast<std::uint16_t>((n & 0x7FFF) | 0x8000);
    words[1] = static_cast<std::uint16_t>(n >> 15);
    return 2;
}

int DbObjectWriteRecord(DbObjectImpl* impl, FilerBase* drawingFiler) {
    if (!impl || !drawingFiler) return kStatusNullArgument;
    if (drawingFiler->Status() != kStatusOk) return drawingFiler->Status();
    ObjectRecordWriter* writer = nullptr;
    bool own = false;
    if (g_recordDepth == 0) {
        if (!g_sharedWriter && g_writerMaker) g_sharedWriter = g_writerMaker();
        writer = g_sharedWriter;
    } else {
        // A record written while another is being written: the shared writer holds that one.
        writer = g_writerMaker ? g_writerMaker() : nullptr;
        own = true;
    }
    if (!writer) return kStatusOutOfMemory;
    ++g_recordDepth;
    int status = WriteObjectData(impl, writer, drawingFiler);
    // Packing is over here and EmitRecord only copies finished bytes, so the depth can drop before
    // it.
    --g_recordDepth;
    if (status == kStatusOk) status = EmitRecord(writer, drawingFiler);
    if (own) delete writer;
    return status;
}

}  // namespace drafter
