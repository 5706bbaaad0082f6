// Reading an entity class's tagged subsections back: the items of one subsection after its marker, each
// handed to the class's own visitor, and the table records a tagged entity names.
//
//   return TaggedSubsectionRead(filer, kPointSubclassMarker, [&](const TypedValue& item) {
//       if (item.code == 10) position_ = TaggedPoint(item);
//   });
#pragma once

#include "database/core/typed_value.h"
#include "database/filing/filer.h"
#include "database/filing/group_code_filer.h"
#include "foundation/object_id.h"
#include "foundation/status.h"
#include "geometry/point_vector.h"

namespace drafter {

// Accepts the subsection's marker (a filer that stopped at the end of the previous subsection goes on),
// then hands every item up to the subsection's end to visit → 0, or the filer's failure.
template <typename Visit>
int TaggedSubsectionRead(FilerStub* filer, const char* marker, Visit&& visit) {
    if (filer->Status() == kStatusEndOfData) filer->SetStatus(kStatusOk);
    if (!GroupCodeSubclassAccept(filer, marker)) return filer->Status();
    for (;;) {
        TypedValueNode node{};
        node.item.code = kNoGroupCode;
        if (filer->ReadNext(&node) != kStatusOk || node.item.code == kNoGroupCode) break;
        visit(static_cast<const TypedValue&>(node.item));
    }
    return filer->Status() == kStatusEndOfData ? kStatusOk : filer->Status();
}

// The thickness a group-code reader took with the entity's header (39 is one of the codes it captures);
// kept when there is none.
inline void TaggedCapturedThickness(FilerStub* filer, double* thickness) {
    GroupCodeFiler* reader = KindCast<GroupCodeFiler>(filer);
    if (reader && reader->Thickness() != kModelUnsetReal) *thickness = reader->Thickness();
}

inline Point3 TaggedPoint(const TypedValue& item) {
    return Point3(item.value.point[0], item.value.point[1], item.value.point[2]);
}
inline Vector3 TaggedVector(const TypedValue& item) {
    return Vector3(item.value.point[0], item.value.point[1], item.value.point[2]);
}

// The record of the name in the current drawing's table of the kind (symbol_table.h's record kinds); a
// null name: the table's first record → null when there is none.
ObjectId TaggedRecordIdByName(int recordKind, const char* name);
// The record at the position of the current drawing's table of the kind → null when there is none.
ObjectId TaggedRecordIdAtPosition(int recordKind, int position);

// The complex entity a sub-entity being read will join (null when none): a vertex takes the widths the
// file leaves out from it. The import places it before each entity it reads.
ObjectId TaggedReadOwner();
void TaggedReadOwnerPlace(ObjectId owner);

// Whether a dimension read takes the picture block its file names (1, the default: a full import, whose
// blocks section came first and made those blocks) or none (0: a merge, where a block of that name is
// the drawing's own and the dimension is given a new picture). The import sets it around its reads.
int TaggedReadKeepsPictureBlocks();
void TaggedReadPictureBlocksKeep(int keep);

}  // namespace drafter
