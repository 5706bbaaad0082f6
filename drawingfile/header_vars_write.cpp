// The header-variable section of the drawing file, write side.
#include "drawingfile/header_vars_write.h"

#include "database/core/database_impl.h"
#include "database/filing/filer.h"
#include "database/filing/object_reader.h"
#include "database/filing/ref_list.h"
#include "database/filing/section_frame.h"
#include "foundation/status.h"

namespace drafter {

int HeaderViewBlockWrite(const HeaderViewBlock* block, FilerBase* filer) {
    for (const Point3& p : block->points) filer->WritePoint3(p);
    for (const Point2& p : block->planePoints) filer->WritePoint2(p);
    filer->WriteDouble(block->real);
    filer->WritePoint3(block->origin);
    for (const Vector3& v : block->axes) filer->WritePoint3(Point3{v.x, v.y, v.z});
    filer->WriteHardPointerId(block->ucsId);
    return filer->Status();
}

int HeaderVarsWrite(const HeaderVars* header, FilerBase* filer) {
    if (!header || !filer) return kStatusNullArgument;
    // 1. A packed writer for the owning database, collecting the ids it writes; texts in the target's
    // code page.
    ObjectReader writer(header->database ? header->database->PublicDatabase() : nullptr, nullptr);
    writer.Rewind();
    writer.CollectReferences(1);
    if (FilerStatusRecord* record = writer.StatusRecord(); record && filer->StatusRecord())
        record->codePage = filer->StatusRecord()->codePage;
    FilerSetFormatVersion(&writer, FilerFormatVersion(filer));
    FilerBase* out = &writer;

    // 2. Positions 1 to 122; the writer's status is sticky, the value objects' failures end the section.
    for (double r : header->unitReals) out->WriteDouble(r);
    for (char* t : header->texts) out->WriteString(t);
    if (out->Status() != kStatusOk) return out->Status();
    if (const int status = header->date.Write(out); status != kStatusOk) return status;
    if (const int status = ColorValueWrite(&header->color, out); status != kStatusOk) return status;
    out->WriteHardPointerId(header->tableCurrentId);
    for (std::int32_t f : header->flags) out->WriteBool(f != 0);
    for (std::int16_t s : header->shorts) out->WriteInt16(s);
    for (double r : header->reals) out->WriteDouble(r);
    out->WriteString(header->text);
    if (out->Status() != kStatusOk) return out->Status();
    for (const ApiDate& d : header->dates) {
        if (const int status = d.Write(out); status != kStatusOk) return status;
    }
    if (const int status = ColorValueWrite(&header->secondColor, out); status != kStatusOk) return status;
    writer.WriteHandle(header->handleSeed);
    for (ObjectId id : header->currentIds) out->WriteHardPointerId(id);
    for (const HeaderViewBlock& view : header->views) {
        if (const int status = HeaderViewBlockWrite(&view, out); status != kStatusOk) return status;
    }
    if (const int status = DimVarsWriteBinary(&header->dimVars, out); status != kStatusOk) return status;
    for (int i = 0; i < kHeaderTableIdCount; ++i) {
        if (i != kHeaderCurrentRecordSlot) out->WriteHardOwnerId(header->tableIds[i]);
    }
    out->WriteHardPointerId(header->dictionaryIds[0]);
    out->WriteHardPointerId(header->dictionaryIds[1]);
    out->WriteHardOwnerId(header->dictionaryIds[2]);
    for (ObjectId id : header->specialIds) out->WriteHardPointerId(id);
    if (out->Status() != kStatusOk) return out->Status();

    // 3. The ids go to the end of the save's wrapper's list (its walk starts from them), whatever kind the
    // first one is.
    if (auto* collecting = KindCast<RefCollectingFiler>(filer); collecting && writer.ReferenceList()) {
        if (const int status = RefListAppendList(collecting->Collected(), writer.ReferenceList());
            status != kStatusOk)
            return status;
    }

    // 4. The framed section.
    return FileSectionWrite(&writer, filer, kHeaderSectionSentinel, 1, 1);
}

}  // namespace drafter
