/*
 * Redraws the anonymous block that shows a dimension and skips the work when nothing it is drawn
 * from has changed. The object path copies an entity into the current-entity record, compares it
 * with the last picture, runs the record path and writes the block and placement back. The record
 * path loads the style variables, turns the definition points into the drawing frame, has the
 * sub-type's builder emit pieces into the open block, then undoes the turns and restores the
 * variables. Markers share the one current record with the dimension, so its fields are kept and
 * put back around them, and a failure counter decides whether the block stays.
 */
#include "commands/dimensions/dim_picture.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "commands/dimensions/dim_angles.h"
#include "commands/dimensions/dim_angular.h"
#include "commands/dimensions/dim_layout.h"
#include "commands/dimensions/dim_pieces.h"
#include "commands/dimensions/dim_text.h"
#include "commands/dimensions/dim_vars.h"
#include "commands/common/entity_prep.h"
#include "database/core/api_object.h"
#include "database/core/db_object_root.h"
#include "database/core/typed_value.h"
#include "database/core/fixed_names.h"
#include "database/core/handle_node.h"
#include "database/core/object_open.h"
#include "database/entity/entity_container.h"
#include "database/entity/entity_impl.h"
#include "database/filing/group_code_filer.h"
#include "database/tables/symbol_table.h"
#include "editing/entity_append.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "entities/dimension.h"
#include "foundation/format.h"
#include "foundation/message_file.h"
#include "foundation/small_services.h"
#include "foundation/status.h"

namespace drafter {

namespace dim_picture_detail {

// Depth of rebuilds under way. Both rebuild functions raise it and must lower it on each way out
// after that; while it is not zero DimPictureRebuildObject refuses, so a dimension closed during a
// rebuild does not start another.
int g_rebuilding = 0;

// What a picture is drawn from: the dimension's points, words, angles, normal and block. The close of a
// dimension whose fields equal those of the picture drawn last (the append or commit that just drew it)
// needs no second picture.
struct Fingerprint {
    // Filled by FingerprintOf in the order P5, P6, P7, P8, arc point, text midpoint.
    Point3 points[6];
    // Rotation, horizontal direction, oblique angle and text rotation; the fifth slot holds the
    // leader length.
    double angles[5];
    double normal[3];
    // The dimension flags without the owned-block bit, the style index and the block index.
    std::int32_t words[3];
    std::string text;  // the dimension's own text (override)
};
Fingerprint g_lastBuilt{};
// False until a real picture has been drawn and again after a failed or preview rebuild, so that
// g_lastBuilt is compared only when it describes a block that exists.
bool g_lastValid = false;
// The picture block of the last close and a digest of its dimension's extended data (the style overrides):
// a close of the same dimension whose overrides changed rebuilds even when its fields did not.
int g_lastClosedBlock = -1;
// Meaningful only together with g_lastClosedBlock: the digest is compared when the same block
// index comes round again.
std::uint64_t g_lastClosedExtData = 0;

// A digest of the entity's extended data: each item's code and its value (the text, or the value bytes
// its kind uses).
std::uint64_t ExtDataDigest(const DbObjectImpl* impl) {
    // Each byte is folded in by xor and then a multiplication that wraps at 64 bits, so the order
    // of items counts as well as their content. An entity without extended data yields this
    // starting value.
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ULL;
    };
    for (const TypedValueNode* n = DbObjectGetExtData(impl, nullptr); n; n = n->next) {
        mix(&n->item.code, sizeof n->item.code);
        // The code's kind picks the member of the value that is hashed, so bytes of the shared
        // storage that the kind does not use cannot make two equal items differ.
        switch (GroupCodeValueKind(n->item.code)) {
            case 1:
                mix(&n->item.value.real, sizeof n->item.value.real);
                break;
            case 2:
                mix(&n->item.value.int32, sizeof n->item.value.int32);
                break;
            case 3:
            case 4:
                mix(&n->item.value.int16, sizeof n->item.value.int16);
                break;
            case 5:
                // A null text adds nothing beyond its code; the terminating zero is not hashed.
                if (n->item.value.text) mix(n->item.value.text, std::strlen(n->item.value.text));
                break;
            case 12:
                mix(n->item.value.point, sizeof n->item.value.point);
                break;
            default:
                mix(n->item.value.bytes, sizeof n->item.value.bytes);
                break;
        }
    }
    return h;
}

// Compares exactly, without a tolerance: the smallest change of a coordinate or angle counts as a
// change and leads to a new picture.
bool Same(const Fingerprint& a, const Fingerprint& b) {
    for (int i = 0; i < 6; ++i)
        if (a.points[i].x != b.points[i].x || a.points[i].y != b.points[i].y ||
            a.points[i].z != b.points[i].z)
            return false;
    for (int i = 0; i < 5; ++i)
        if (a.angles[i] != b.angles[i]) return false;
    for (int i = 0; i < 3; ++i)
        if (a.normal[i] != b.normal[i] || a.words[i] != b.words[i]) return false;
    return a.text == b.text;
}

Fingerprint FingerprintOf(const LegacyEntityRecord& r) {
    Fingerprint f{};
    const Point3* points[6] = {&r.P5, &r.P6, &r.P7, &r.P8, &r.ArcPoint, &r.TextMidpoint};
    for (int i = 0; i < 6; ++i) f.points[i] = *points[i];
    f.angles[0] = r.DimRotation;
    f.angles[1] = r.DimHorizontalDir;
    f.angles[2] = r.DimObliqueAngle;
    f.angles[3] = r.DimTextRotation;
    f.angles[4] = r.LeaderLength;
    for (int i = 0; i < 3; ++i) f.normal[i] = r.Normal[i];
    // The owned bit is masked out because a rebuild sets it in the record itself; a picture must
    // not look changed for that reason alone.
    f.words[0] = r.DimensionFlags & ~kDimFlagOwnsBlock;
    f.words[1] = r.DimStyleIndex;
    // With the block index included, two dimensions of identical geometry still differ, and the
    // second is not taken for already drawn.
    f.words[2] = r.BlockIndex;
    if (r.DimensionText) f.text = r.DimensionText;
    return f;
}

const LegacyTableHandle* Blocks() {
    return LegacyTableHandleOf(kLegacyTableBlock);
}

ObjectId BlockIdOf(int index) {
    ObjectId id = kNullObjectId;
    // The id is copied out of the returned pointer before the local variable goes away.
    return *ObjectIdFromIndex(&id, index, kLegacyKindBlock, CurrentDatabaseWrapper());
}

void EraseObject(ObjectId id) {
    if (id == kNullObjectId) return;
    ApiObject* object = nullptr;
    // An object that cannot be opened is passed over; one that is already erased is only closed
    // again, not erased twice.
    if (ObjectOpen(&object, id, kOpenForWrite, 1) != kStatusOk) return;
    if (!ObjectImpl(object)->IsErased()) IgnoreResult(DbObjectErase(object, 1));
    IgnoreResult(ObjectClose(object));
}

// Empties a picture block before it is drawn again: its entities are unlinked from its list and erased, and
// its old begin and end markers erased (the new definition registers its own), so that its chain holds only
// the new picture.
void BlockContentsErase(int index) {
    ApiObject* record = nullptr;
    if (ObjectOpen(&record, BlockIdOf(index), kOpenForWrite, 0) != kStatusOk) return;
    auto* block = static_cast<BlockRecordImpl*>(
        KindCast(static_cast<ObjectBase*>(ObjectImpl(record)), BlockRecordImplClassDesc()));
    EntityContainer* list = ObjectImpl(record)->EntityList();
    // Ids are gathered first and the entities erased only after the list is cleared and the record
    // closed. Erasing inside the loop would change the chain the reader is still walking.
    std::vector<ObjectId> ids;
    if (block && list) {
        EntityReader reader{};
        EntityReaderStart(&reader, list);
        for (ObjectId id = EntityReaderStep(&reader, list, 0, 0); id;
             id = EntityReaderStep(&reader, list, 0, 0))
            ids.push_back(id);
        EntityContainerClear(list);
        ids.push_back(block->beginId);
        ids.push_back(block->endId);
    }
    IgnoreResult(ObjectClose(record));
    for (const ObjectId id : ids) EraseObject(id);
}

// The record's points of each marked definition point.
const Point3* MarkPoint(int code) {
    // Code 16 is handled by the default. The result points into the current-entity record, so it
    // shows whatever the record holds when it is read, not a value frozen at the call.
    const LegacyEntityRecord& r = EntityRecord();
    switch (code) {
        case 10:
            return &r.P8;
        case 13:
            return &r.P5;
        case 14:
            return &r.P6;
        case 15:
            return &r.P7;
        default:
            return &r.ArcPoint;
    }
}

// The marked codes per sub-type, in their order (0 ends a row).
constexpr int kMarks[7][6] = {
    {13, 14, 10}, {13, 14, 10}, {16, 15, 13, 14, 10}, {15, 10}, {15, 10}, {15, 13, 14, 10}, {13, 14, 10},
};


// Opens the picture block → its index, or -1 (nothing left behind) when it cannot be made.
int BlockOpen(LegacyEntityRecord& r) {
    // Runs before any piece is drawn. On success the block target is open and the begin marker
    // stored, and DimPictureRebuild must later call BlockClose; on -1 there is nothing to close.
    const LegacyTableHandle* blocks = Blocks();
    if (!blocks || blocks->tableId == kNullObjectId) return -1;
    // A block definition already under way cannot take the picture.
    if (BlockTarget().OwnerId != kNullObjectId) return -1;
    // A block is reused only if the record claims it and its index lies inside the table. With 10
    // records, index 4 with the owned flag is redefined in place, while index 12, -1 or an unowned
    // 4 leads to a new record at index 10.
    const bool owned = r.BlockIndex >= 0 && (r.DimensionFlags & kDimFlagOwnsBlock) &&
                       r.BlockIndex < LegacyTableCount(blocks);
    int index = owned ? r.BlockIndex : LegacyTableCount(blocks);
    if (!owned && index >= LegacyTableMaxIndex(blocks)) return -1;
    if (owned) {
        // The old content has to go before the entry is stored again, otherwise the new picture
        // would be added to the old one.
        IgnoreResult(LegacyTableFetchFirst(index));
        BlockContentsErase(index);
    }
    LegacyTableEntry* entry = LegacyBlockEntry();
    *entry = LegacyTableEntry{};
    entry->flags = kDimPictureBlockFlags;
    std::strncpy(entry->name, kDimPictureBlockName, kLegacyNameMax);
    entry->dependencyIndex = -1;
    entry->entityListA = -1;
    entry->entityListB = -1;
    if (BlockEntryStore(index) != kStatusOk) return -1;
    // The begin marker is built in the same record that holds the dimension, hence the keep and
    // restore around it. The status is checked after the restore so that the dimension's fields
    // return on failure too.
    DimRecordKeep keep;
    DimRecordKeepSave(&keep);
    EntityNewOfType(kTypeCodeBlockBegin);
    LegacyEntityRecord& begin = EntityRecord();
    begin.BlockBase = Point3();
    begin.Elevation = kDimBaseValue;
    begin.Thickness = kDimBaseValue;
    const int status = EntityAppendToBlock();
    DimRecordKeepRestore(keep);
    if (status != 0) {
        // Clearing the target matters as much as erasing the record: a target left with an owner
        // would make the next BlockOpen and DimBuiltinArrowBuild refuse.
        BlockTarget() = AppendTarget{};
        TableEraseRecord(blocks, index);
        return -1;
    }
    return index;
}

// A refused end marker is counted as a failed piece, which is why DimPictureRebuild reads the
// counter only after this call.
void BlockClose() {
    DimRecordKeep keep;
    DimRecordKeepSave(&keep);
    EntityNewOfType(kTypeCodeBlockEnd);
    EntityRecord().Elevation = kDimBaseValue;
    EntityRecord().Thickness = kDimBaseValue;
    if (EntityAppendToBlock() != 0) ++DimPieceFailures();
    IgnoreResult(CurrentObjectRelease());
    DimRecordKeepRestore(keep);
}

void ReportFailure() {
    ConsolePrint("%s", MsgTextOr(kDimArrowMessages, kDimPictureFailedItem, kDimPictureFailedText));
}

// ---- Services ----

int ServiceRebuild(ApiObject* dimension) {
    return DimPictureRebuildObject(dimension);
}
void* ServiceStateCreate() {
    return EditStateCreate();
}
// The pointer must be one that ServiceStateCreate handed out, since the cast back from void is
// unchecked.
void ServiceStateRelease(void* snapshot) {
    EditStateRelease(static_cast<EditStateSnapshot*>(snapshot));
}
int ServiceStyleForSubtype(int subtype) {
    return DimStyleForSubtype(subtype);
}
// The value handed out is the effective dimension scale, the same number DimPictureRebuild puts in
// the working record.
double ServiceViewPixelSize() {
    return DimEffectiveScale();
}
// The hook has no result to pass on; a failure has already been printed by the rebuild and shows
// in the record as block index -1.
void AppendRegenerate() {
    IgnoreResult(DimPictureRebuild());
}

}  // namespace dim_picture_detail

using namespace dim_picture_detail;

void DimPictureOfSubtype(std::int16_t subtype) {
    switch (subtype) {
        case kDimAngular2Line:
            IgnoreResult(DimAngular2LinePicture());
            break;
        case kDimDiameter:
            DimDiameterPicture();
            break;
        case kDimRadius:
            DimRadPicture();
            break;
        case kDimAngular3Point:
            DimAngular3PointPicture();
            break;
        case kDimOrdinate:
            DimOrdinatePicture();
            break;
        default:
            DimLinearPicture();
            break;
    }
}

int DimMarkedPointsOf(std::int16_t subtype, const double** out) {
    // A sub-type outside the table is marked like row 0. The caller's array needs room for five
    // pointers: row 2 fills all five, giving the arc point, P7, P5, P6 and P8, and the bound of 5
    // keeps the scan inside the row.
    const int row = subtype >= 0 && subtype <= kDimOrdinate ? subtype : 0;
    int n = 0;
    for (; n < 5 && kMarks[row][n] != 0; ++n) out[n] = MarkPoint(kMarks[row][n])->Data();
    return n;
}

void DimDefinitionPointMark(const double point[3]) {
    // The argument usually points into the record that is about to become a point entity, so its
    // value is copied first. The restore at the end makes the caller's remaining pointers valid
    // for the next marker.
    const Point3 p(point[0], point[1], point[2]);
    const int layer = LayerFindOrCreateInTables(kLayerDimPointsName);
    const Point3 normal = DimPicture().normal;
    DimRecordKeep keep;
    DimRecordKeepSave(&keep);
    EntityNewOfType(kTypeCodePoint);
    LegacyEntityRecord& r = EntityRecord();
    r.P1 = p;
    // Layer 0 stands in when the marker layer can be neither found nor made.
    r.LayerIndex = static_cast<std::int16_t>(layer >= 0 ? layer : 0);
    r.LinetypeIndex = kDimLinetypeByBlock;
    r.Color = 0;
    r.Elevation = kDimBaseValue;
    r.Thickness = kDimBaseValue;
    r.Normal[0] = normal.x;
    r.Normal[1] = normal.y;
    r.Normal[2] = normal.z;
    if (EntityAppendToBlock() != 0) ++DimPieceFailures();
    DimRecordKeepRestore(keep);
}

int DimPictureRebuild() {
    LegacyEntityRecord& r = EntityRecord();
    // This check comes before any state is touched, so -1 leaves the counter, variables and record
    // alone.
    if (r.TypeCode != kTypeCodeDimension) return -1;
    DimPictureWork& picture = DimPicture();
    const bool preview = picture.preview != 0;
    ++g_rebuilding;
    // 1, 2: undo, the style with its overrides.
    if (!preview) DimSaveStateForUndo();
    static LegacyTableEntry saved;
    // The overrides are loaded straight into the current variables, so the whole set is kept here
    // and copied back near the end; without that, one dimension's overrides would leak into the
    // next. The buffer is static and holds a single set, so the function must not run inside
    // itself.
    std::memcpy(&saved, &CurrentDimVars(), sizeof saved);
    const std::int16_t savedStyle = CurrentDimStyle();
    // A record the command filled anew has no list to read (neither built nor from an entity).
    const bool listReady = r.ExtData.ListObject != nullptr || r.ExtData.SourceId != kNullObjectId;
    IgnoreResult(DimOverridesLoad(r.DimStyleIndex, listReady ? &r.ExtData : nullptr));
    DimTextOverride() = r.DimensionText ? r.DimensionText : "";
    // 3: the snapshot, the scale, the plane.
    EditStateSnapshot* snapshot = EditStateCreate();
    const double thickness = r.Thickness;
    DimWork().effectiveScale = DimEffectiveScale();
    const Point3 normal(r.Normal[0], r.Normal[1], r.Normal[2]);
    DimStoreNormal(normal);
    picture.normal = normal;
    picture.frameAngle = r.DimHorizontalDir;
    // Only the low four bits name the kind; the higher ones are flags.
    const std::int16_t subtype = static_cast<std::int16_t>(DimSubtype() & 0x0F);
    // 4: the block, or the preview.
    int block = -1;
    int undoKept = 0;
    DimPieceFailures() = 0;
    if (preview) {
        DimBlockBuilding() = 0;
        // Undo is switched off while a preview is drawn and set back to the value read here, not
        // simply switched on.
        undoKept = UndoStateGet();
        UndoStateSet(0);
    } else {
        // Arrow blocks are made before BlockOpen because only one block definition can be under
        // way: once the picture block is open, DimArrowBlockEnsure can no longer define a missing
        // arrow.
        IgnoreResult(DimArrowBlockEnsure(DimVarText(kDimVarArrowBlock)));
        IgnoreResult(DimArrowBlockEnsure(DimVarText(kDimVarArrowBlock1)));
        IgnoreResult(DimArrowBlockEnsure(DimVarText(kDimVarArrowBlock2)));
        block = BlockOpen(r);
        if (block >= 0) r.DimensionFlags = static_cast<std::int16_t>(r.DimensionFlags | kDimFlagOwnsBlock);
        DimBlockBuilding() = block >= 0 ? 1 : 0;
    }
    const bool drawing = preview || block >= 0;
    // 5 to 8: into the frame, the builder, back out, the finishing step.
    DimTransformDefPoints(1);
    DimDefPointsRotateBy(picture.frameAngle);
    DimAngleCompute();
    DimTextMeasureReset();
    DimDefPointsRotate();
    if (drawing) DimPictureOfSubtype(subtype);
    DimTextObjectsRelease();
    DimDefPointsUnrotate();
    DimDefPointsRotateBy(-picture.frameAngle);
    if (subtype == kDimOrdinate) {
        DimOrdinateFinish();
    } else if (subtype == kDimAngular2Line || subtype == kDimAngular3Point) {
        DimWork().workingSubtype = subtype;
    } else if (subtype < kDimAngular2Line) {
        DimLinearFinish();
    } else {
        DimWork().workingSubtype = -1;
    }
    // 9: the markers and the block's end; the points back into the world in every case.
    if (!preview && block >= 0) {
        const double* marks[5];
        // Markers are placed after both rotations are undone but before the points return to the
        // world, because they are appended directly and do not pass through DimEmitEntity, which
        // would turn them.
        const int n = DimMarkedPointsOf(subtype, marks);
        for (int i = 0; i < n; ++i) DimDefinitionPointMark(marks[i]);
    }
    DimTransformDefPoints(0);
    if (!preview && block >= 0) BlockClose();
    if (preview) UndoStateSet(undoKept);
    // 10: the flag and the variables.
    DimBlockBuilding() = 0;
    std::memcpy(&CurrentDimVars(), &saved, sizeof saved);
    CurrentDimStyle() = savedStyle;
    // 11: the kept points across the snapshot's release.
    const Point3 text = r.TextMidpoint;
    const Point3 p15 = r.P7;
    const Point3 p10 = r.P8;
    EditStateRelease(snapshot);
    r.Thickness = thickness;
    // 12.
    if (subtype == kDimAngular2Line || subtype == kDimAngular3Point) DimDefinitionPointsCopy();
    // 13.
    int result = 0;
    if (!preview) {
        const bool failed = block < 0 || DimPieceFailures() != 0;
        if (failed) {
            if (block >= 0) TableEraseRecord(Blocks(), block);
            // Index -1 with the flag clear makes the next rebuild ask for a new block instead of
            // redefining the erased one.
            r.BlockIndex = -1;
            r.DimensionFlags = static_cast<std::int16_t>(r.DimensionFlags & ~kDimFlagOwnsBlock);
            ReportFailure();
            result = 1;
        } else {
            r.BlockIndex = static_cast<std::int16_t>(block);
        }
    }
    if (result == 0) r.DimensionFlags = static_cast<std::int16_t>(r.DimensionFlags | kDimFlagOwnsBlock);
    // The pieces are stored at their final place with the block's base at the origin, so the
    // insertion must add no shift, turn or scaling.
    r.P1.x = kDimBaseValue;
    r.P1.y = kDimBaseValue;
    r.InsertRotation = kDimBaseValue;
    r.Scale[0] = r.Scale[1] = r.Scale[2] = kDimDefaultScale;
    r.TextMidpoint = text;
    r.P7 = p15;
    r.P8 = p10;
    g_lastValid = result == 0 && !preview;
    // Taken last, after the block index and kept points are final, so that it matches what the
    // next close reads back from the entity.
    if (g_lastValid) g_lastBuilt = FingerprintOf(r);
    --g_rebuilding;
    return result;
}

int DimPictureRebuildObject(ApiObject* dimension) {
    // The value 1 also means that nothing was tried: a nested call, a null pointer or an object
    // that is no dimension.
    if (g_rebuilding || !dimension) return 1;
    DbObjectImpl* impl = ObjectImpl(dimension);
    EntityDimensionImpl* dim = EntityDimensionImplOf(impl);
    if (!dim) return 1;
    ++g_rebuilding;
    EntityToRecord(impl);
    LegacyEntityRecord& r = EntityRecord();
    r.CurrentObject = nullptr;
    // The picture drawn last was drawn from these very fields: it stands.
    const std::uint64_t extData = ExtDataDigest(impl);
    // A changed digest counts only for the block closed last. If block 7 was closed before and
    // block 9 comes now, the digests belong to different dimensions and the fingerprint alone
    // decides.
    const bool extDataChanged = r.BlockIndex == g_lastClosedBlock && extData != g_lastClosedExtData;
    g_lastClosedBlock = r.BlockIndex;
    g_lastClosedExtData = extData;
    if (g_lastValid && r.BlockIndex >= 0 && !extDataChanged) {
        const Fingerprint now = FingerprintOf(r);
        if (Same(now, g_lastBuilt)) {
            // This early way out must lower the counter as well, or later object rebuilds would be
            // refused.
            --g_rebuilding;
            return 0;
        }
    }
    // The entity and the record mark ownership with different constants, so the bit is translated
    // here for BlockOpen and translated back after a successful rebuild.
    if (r.BlockIndex >= 0 && (dim->DimFlagsField() & kDimFlagOwnBlock))
        r.DimensionFlags = static_cast<std::int16_t>(r.DimensionFlags | kDimFlagOwnsBlock);
    const int result = DimPictureRebuild();
    // Forgetting the block keeps the digest of a failed attempt from being compared with a later
    // close.
    if (result != 0) g_lastClosedBlock = -1;
    if (result == 0 && r.BlockIndex >= 0) {
        // The entity refers to its block by object id, the record by table index, so the index is
        // converted on the way back.
        dim->SetBlockIdField(BlockIdOf(r.BlockIndex));
        dim->SetDimFlagsField(static_cast<std::uint8_t>(dim->DimFlagsField() | kDimFlagOwnBlock));
        dim->SetBlockScaleField(Scale3{kDimDefaultScale, kDimDefaultScale, kDimDefaultScale});
        dim->SetBlockRotationField(kDimBaseValue);
        dim->SetBlockInsertPointField(Point2(kDimBaseValue, kDimBaseValue));
        dim->SetTextPositionField(Point2(r.TextMidpoint.x, r.TextMidpoint.y));
    }
    --g_rebuilding;
    return result;
}

void DimPictureServicesInstall() {
    // The present set is read, changed and stored, so services not named here keep their values.
    DimensionServices services = DimensionServicesGet();
    services.pictureRebuild = &ServiceRebuild;
    services.editStateCreate = &ServiceStateCreate;
    services.editStateRelease = &ServiceStateRelease;
    services.styleForSubtype = &ServiceStyleForSubtype;
    services.viewPixelSize = &ServiceViewPixelSize;
    DimensionServicesSet(services);
    // The setter is called with an empty set to get hold of the returned hooks, which are then
    // stored again with two members replaced. Both calls are needed: stopping after the first
    // would leave the empty set installed.
    EntityAppendHooks append = EntityAppendHooksSet(EntityAppendHooks{});
    append.dimensionRegenerate = &AppendRegenerate;
    append.dimStyleForSubtype = &ServiceStyleForSubtype;
    EntityAppendHooksSet(append);
    DimPictureHooksSet(DimTextHooks());
    LinearDimHelpersSet(DimLinearHelpers());
}

}  // namespace drafter
