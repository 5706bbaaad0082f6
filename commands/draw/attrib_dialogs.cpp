// The attribute value dialogs (attrib_dialogs.h).
#include "commands/draw/attrib_dialogs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/dialogs/dialog_model.h"
#include "commands/common/entity_prep.h"
#include "display/entity_redraw.h"
#include "display/viewport_chain.h"
#include "editing/current_entity.h"
#include "editing/editing_hooks.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/undo_log.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "geometry/transform34.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"

namespace drafter {

namespace {

// Shared by the edit functions: AttribEditCommand and AttribEditReference both reset it on entry,
// so AttribEditLastOutcome describes the latest run even when that run ended at the pick.
AttribEditOutcome g_outcome;

const char* Text(int item, const char* fallback) {
    return MsgTextOr(kAttribDialogGroup, item, fallback);
}

// Zero-fills the whole field first, then copies at most max bytes. Because max is below size for
// both fields (80 of 82, 256 of 257), the zero fill supplies the terminator, and a null text
// leaves an empty string.
void CopyCut(char* out, int size, int max, const char* text) {
    std::memset(out, 0, static_cast<std::size_t>(size));
    if (!text) return;
    const std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(max));
    std::memcpy(out, text, n);
}

// Tests bit 2 alone, so flags 3 (2 + 1) count as constant and flags 5 (4 + 1) do not.
bool IsConstant(const LegacyEntityRecord& r) {
    return (r.AttributeFlags & kAttribConstant) != 0;
}

// Builds the definition in memory: a title, one edit tile per record and the two buttons. names
// must hold at least count entries.
void DefineDialog(int count, const std::vector<std::string>& names, int mode) {
    DialogDefinition d;
    d.name = kAttribDialogName;
    DialogTile title;
    title.key = "title";
    title.kind = kDialogTileText;
    title.label = mode == kAttribModeInsert ? Text(kMsgAttribTitleInsert, "Attribute values of the new block")
                                            : Text(kMsgAttribTitleEdit, "Attribute values");
    d.tiles.push_back(title);
    for (int i = 0; i < count; ++i) {
        DialogTile t;
        // Keys count from 1 while records count from 0, so record 0 becomes "value_1".
        // AttribDialogRun builds the same keys to fill and read the tiles; the two must change
        // together.
        t.key = "value_" + std::to_string(i + 1);
        t.kind = kDialogTileEdit;
        t.label = names[static_cast<std::size_t>(i)];
        d.tiles.push_back(t);
    }
    for (const char* key : {kDialogAcceptKey, kDialogCancelKey}) {
        DialogTile t;
        t.key = key;
        t.kind = kDialogTileButton;
        t.label = key == kDialogAcceptKey ? "OK" : "Cancel";
        d.tiles.push_back(t);
    }
    DialogDefinitionAdd(d);
}

// Transforms the record's text points by the entity matrix (the insertion's).
void TransformTextPoints(LegacyEntityRecord& r) {
    // Without a matrix the points keep the definition's own coordinates.
    const Transform34* m = EntityMatrix();
    if (!m) return;
    Point3 out;
    // The result goes to a separate point and is then assigned, so the transform does not read and
    // write the same storage.
    TransformPoint(&out, &r.TextPoint, m, 1);
    r.TextPoint = out;
    TransformPoint(&out, &r.AlignPoint, m, 1);
    r.AlignPoint = out;
}

}  // namespace

// ---- Records
// ------------------------------------------------------------------------------------------------

void AttribRecordFill(AttribDialogRecord* record, const char* name, const char* value) {
    // Either text may be null, which gives an empty field. The field is cleared before the copy,
    // so a text must not point into the record itself; callers that keep one field copy it out
    // first.
    CopyCut(record->name, kAttribNameSize, kAttribNameMax, name);
    CopyCut(record->value, kAttribValueSize, kAttribValueMax, value);
}

void AttribRecordPack(const AttribDialogRecord& record, std::uint8_t out[kAttribRecordSize]) {
    // The two fields leave no gap: 82 name bytes at 0 and 257 value bytes at 82 make up the 339.
    std::memset(out, 0, kAttribRecordSize);
    std::memcpy(out + kAttribNameOffset, record.name, kAttribNameSize);
    std::memcpy(out + kAttribValueOffset, record.value, kAttribValueSize);
    // Both texts stay terminated whatever the record held.
    out[kAttribNameOffset + kAttribNameSize - 1] = 0;
    out[kAttribValueOffset + kAttribValueSize - 1] = 0;
}

void AttribRecordUnpack(const std::uint8_t in[kAttribRecordSize], AttribDialogRecord* record) {
    std::memcpy(record->name, in + kAttribNameOffset, kAttribNameSize);
    std::memcpy(record->value, in + kAttribValueOffset, kAttribValueSize);
    // The bytes come from a file, so both terminators are forced here before other code treats the
    // fields as C strings.
    record->name[kAttribNameSize - 1] = '\0';
    record->value[kAttribValueSize - 1] = '\0';
}

// A null file, a negative index, a failed seek and a short read give 0, and record is touched only
// once the full 339 bytes have arrived. Record 2, for example, is read from byte 678.
int AttribRecordRead(PagedFile* file, int index, AttribDialogRecord* record) {
    if (!file || index < 0) return 0;
    std::uint8_t bytes[kAttribRecordSize];
    if (StreamSeek(file, static_cast<long>(index) * kAttribRecordSize, 0) != 0) return 0;
    if (StreamRead(bytes, 1, kAttribRecordSize, file) != static_cast<std::size_t>(kAttribRecordSize))
        return 0;
    AttribRecordUnpack(bytes, record);
    return 1;
}

// Seeks to the record's own place, so writing an existing index replaces that record and writing
// index count extends the file by one. A short write gives 0.
int AttribRecordWrite(PagedFile* file, int index, const AttribDialogRecord& record) {
    if (!file || index < 0) return 0;
    std::uint8_t bytes[kAttribRecordSize];
    AttribRecordPack(record, bytes);
    if (StreamSeek(file, static_cast<long>(index) * kAttribRecordSize, 0) != 0) return 0;
    return StreamWrite(bytes, 1, kAttribRecordSize, file) == static_cast<std::size_t>(kAttribRecordSize) ? 1
                                                                                                         : 0;
}

// A record that took its prompt no longer carries its tag. With two attributes tagged A, the first
// definition A renames record 0 and the second then finds record 1, as long as the prompt differs
// from the tag.
int AttribPromptReplace(PagedFile* file, int count, const char* tag, const char* prompt) {
    if (!prompt || !prompt[0] || !tag) return -1;
    for (int i = 0; i < count; ++i) {
        AttribDialogRecord r;
        if (!AttribRecordRead(file, i, &r)) return -1;
        // Names were cut to 80 characters when stored, so the comparison stops there too; a longer
        // tag still finds its own record.
        if (std::strncmp(r.name, tag, kAttribNameMax) != 0) continue;
        // The value is copied out because AttribRecordFill clears r.value before it reads its
        // source.
        const std::string value = r.value;
        AttribRecordFill(&r, prompt, value.c_str());
        return AttribRecordWrite(file, i, r) ? i : -1;
    }
    return -1;
}

// Null counts as empty, so an attribute without a string and an empty answer are equal and cause
// no rewrite.
bool AttribValuesDiffer(const char* a, const char* b) {
    return std::strncmp(a ? a : "", b ? b : "", kAttribValueSize) != 0;
}

// ---- The dialog
// --------------------------------------------------------------------------------------------------

int AttribDialogRun(PagedFile* file, int count, int mode) {
    // The records are read into memory before the dialog is defined, so an unreadable one ends the
    // run with 0 and nothing shown. count must not be negative, since it sizes the vector.
    std::vector<std::string> names;
    std::vector<AttribDialogRecord> records(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (!AttribRecordRead(file, i, &records[static_cast<std::size_t>(i)])) return 0;
        names.emplace_back(records[static_cast<std::size_t>(i)].name);
    }
    DefineDialog(count, names, mode);
    // The dialog is started by name, so DefineDialog has to come first.
    Dialog* dialog = DialogStart(kAttribDialogName, nullptr, nullptr, 0);
    if (!dialog) return 0;
    for (int i = 0; i < count; ++i)
        TileSetValue(dialog, ("value_" + std::to_string(i + 1)).c_str(),
                     records[static_cast<std::size_t>(i)].value);
    const int status = DialogRun(dialog);
    if (status == kDialogStatusAccept) {
        // Tile i goes back to record i, so callers can match answers to attributes by position
        // alone. With another status the file keeps what it held.
        for (int i = 0; i < count; ++i) {
            char value[kAttribValueSize];
            // Tile values have to be fetched while the dialog still exists, before DialogRelease
            // below.
            TileGetValue(dialog, ("value_" + std::to_string(i + 1)).c_str(), value, sizeof value);
            AttribDialogRecord& r = records[static_cast<std::size_t>(i)];
            // Copied out because the fill clears the very field it would read the name from.
            const std::string name = r.name;
            AttribRecordFill(&r, name.c_str(), value);
            AttribRecordWrite(file, i, r);
        }
    }
    DialogRelease(dialog);
    return status == kDialogStatusAccept ? 1 : 0;
}

void AttributeFromDefinition(const LegacyEntityRecord& def, const char* value, double heightScale,
                             double rotation) {
    // The definition's verify flag asks for a second look while values are entered; the attribute has none.
    constexpr std::int16_t kVerifyFlag = 4;
    // The tag is copied before EntityNewOfType starts a new current record, so it does not depend
    // on def's string pointer afterwards.
    const std::string tag = def.TagString ? def.TagString : "";
    EntityNewOfType(kTypeCodeAttribute);
    // This is the shared current record: the function fills it, and the caller has to append it to
    // the drawing.
    LegacyEntityRecord& a = EntityRecord();
    a.LayerIndex = def.LayerIndex;
    a.Color = def.Color;
    a.LinetypeIndex = def.LinetypeIndex;
    a.TextPoint = def.TextPoint;
    a.AlignPoint = def.AlignPoint;
    // A definition height of 0.2 with heightScale 2 gives 0.4. The rotation is added to the
    // definition's own instead of being scaled.
    a.TextHeight = def.TextHeight * heightScale;
    a.Rotation = def.Rotation + rotation;
    a.WidthFactor = def.WidthFactor;
    a.ObliqueAngle = def.ObliqueAngle;
    a.TextStyleIndex = def.TextStyleIndex;
    a.TextGenFlags = def.TextGenFlags;
    a.HorizontalAlign = def.HorizontalAlign;
    a.VerticalAlign = def.VerticalAlign;
    // Clears bit 4 and keeps the others: flags 12 become 8.
    a.AttributeFlags = static_cast<std::int16_t>(def.AttributeFlags & ~kVerifyFlag);
    a.FieldLength = def.FieldLength;
    // The points copied above are still in the block's coordinates, so they are transformed before
    // the final TextAlignPoints call.
    TransformTextPoints(a);
    StrDupInto(tag.c_str(), &a.TagString);
    StrDupInto(value, &a.TextString);
    // Comes last, when the points, height, rotation, style and string of the attribute are in
    // place.
    TextAlignPoints(a.TextString);
}

// ---- Insertion
// ----------------------------------------------------------------------------------------------------

int AttribValuesOnInsert(double heightScale, double rotation) {
    // Works in two passes over the block: the first writes the non-constant definitions to the
    // file, the second makes attributes from the answers. Both passes use the same tests, which
    // pairs answers with definitions by order. A temporary file that cannot be opened ends like a
    // declined dialog.
    PagedFile* file = TempFileOpenNamed(kAttribInsertFileName);
    int accepted = 0;
    if (file) {
        int count = 0;
        // Taken before the first read, so the second pass can return to the same definitions.
        const ReaderPosition start = EntityReaderPosition();
        // The non-constant definitions of the block, in order.
        while (EntityReadNext() == 0) {
            const LegacyEntityRecord& r = EntityRecord();
            if (r.TypeCode == kTypeCodeBlockEnd) break;
            if (r.TypeCode != kTypeCodeAttributeDef || IsConstant(r)) continue;
            AttribDialogRecord record;
            // The prompt becomes the tile's label; the tag stands in when the prompt is null or
            // empty.
            AttribRecordFill(&record, r.PromptString && r.PromptString[0] ? r.PromptString : r.TagString,
                             r.TextString);
            if (AttribRecordWrite(file, count, record)) ++count;
        }
        accepted = AttribDialogRun(file, count, kAttribModeInsert);
        if (accepted) {
            EntityReaderSeek(start);
            int index = 0;
            while (EntityReadNext() == 0) {
                LegacyEntityRecord& r = EntityRecord();
                if (r.TypeCode == kTypeCodeBlockEnd) break;
                if (r.TypeCode != kTypeCodeAttributeDef || IsConstant(r)) continue;
                AttribDialogRecord record;
                if (!AttribRecordRead(file, index++, &record)) break;
                // Making and appending the attribute replaces the current record and may move the
                // reader. The position is restored afterwards so that the loop goes on with the
                // next definition.
                const ReaderPosition here = EntityReaderPosition();
                // r refers to the shared current record, which AttributeFromDefinition overwrites,
                // so the definition is copied first.
                const LegacyEntityRecord def = r;
                AttributeFromDefinition(def, record.value, heightScale, rotation);
                IgnoreResult(EntityAppendAndDraw());
                IgnoreResult(CurrentObjectRelease());
                EntityReaderSeek(here);
            }
            CommandErrorFlag() = 0;
        } else {
            CommandErrorFlag() = 1;
        }
        StreamClose(file);
    } else {
        CommandErrorFlag() = 1;
    }
    // Popped on every path, but not before the second pass, whose TransformTextPoints still needs
    // the matrix. Callers must not pop it again.
    IgnoreResult(EntityMatrixPop());
    return accepted;
}

// ---- Edit
// ------------------------------------------------------------------------------------------------------------

const AttribEditOutcome& AttribEditLastOutcome() {
    return g_outcome;
}

void AttribEditCommand() {
    g_outcome = AttribEditOutcome{};
    ObjectId reference = kNullObjectId;
    // Repeats until a block reference with attributes is picked: a miss or an unsuitable entity
    // prints its message and asks again.
    for (;;) {
        const int kind = PickEntity(Text(kMsgAttribPick, "Select block reference: "), nullptr, 1, nullptr);
        if (kind == 0) return;  // empty answer or cancel
        PickRecord pick{};
        const int found = ResolvePickDefault(&pick, 0);
        PickQueryRelease();
        // pick.outer wins over pick.entity when it is set; the type test below applies to
        // whichever was chosen.
        const ObjectId id = pick.outer != kNullObjectId ? pick.outer : pick.entity;
        if (found <= 0 || id == kNullObjectId || EntityLoadById(id) != 0) {
            InputPrintMessage(Text(kMsgAttribNotFound, "No object found.\n"), 0);
            continue;
        }
        if (EntityRecord().TypeCode != kTypeCodeBlockRef) {
            InputPrintMessage(Text(kMsgAttribNotBlockRef, "That is not a block reference.\n"), 0);
            IgnoreResult(CurrentObjectRelease());
            continue;
        }
        if (!EntityRecord().EntitiesFollow) {
            InputPrintMessage(Text(kMsgAttribNone, "That block reference has no attributes.\n"), 0);
            IgnoreResult(CurrentObjectRelease());
            continue;
        }
        reference = id;
        break;
    }
    // Just the id is passed on; AttribEditReference loads the reference again itself.
    IgnoreResult(AttribEditReference(reference));
}

// Runs in four stages: attributes to the file, prompts over the tags, the dialog, then a second
// walk that rewrites what changed. The result is 0 when the reference cannot be loaded, the file
// cannot be opened, there is nothing to edit or the dialog is declined.
int AttribEditReference(ObjectId reference) {
    g_outcome = AttribEditOutcome{};
    if (EntityLoadById(reference) != 0 || EntityRecord().TypeCode != kTypeCodeBlockRef) {
        IgnoreResult(CurrentObjectRelease());
        return 0;
    }
    // Copied now, because reading on to the attributes replaces the current record.
    const std::int16_t blockIndex = EntityRecord().BlockIndex;
    PagedFile* file = TempFileOpenNamed(kAttribEditFileName);
    if (!file) {
        IgnoreResult(CurrentObjectRelease());
        return 0;
    }
    // The non-constant attributes that follow the reference: name = tag, value = value.
    int count = 0;
    // The attributes directly follow their reference, so the first entity of another type ends the
    // list.
    while (EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeAttribute) {
        const LegacyEntityRecord& r = EntityRecord();
        if (IsConstant(r)) continue;
        AttribDialogRecord record;
        AttribRecordFill(&record, r.TagString, r.TextString);
        if (AttribRecordWrite(file, count, record)) ++count;
    }
    g_outcome.records = count;
    // The definitions' prompts replace the tags, matched by tag.
    if (LegacyTableFetchFirst(blockIndex) == 0) {
        ObjectId blockId = kNullObjectId;
        // When the block cannot be found the tags simply stay as labels and the edit goes on.
        if (ObjectIdFromIndexSlow(&blockId, blockIndex, kLegacyKindBlock, nullptr) == 0 &&
            blockId != kNullObjectId) {
            IdResolveAndForward(&GlobalEntityReader(), blockId, 1);
            while (EntityReadNext() == 0) {
                const LegacyEntityRecord& r = EntityRecord();
                if (r.TypeCode == kTypeCodeBlockEnd) break;
                // Constant definitions need no test of their own: a tag without a record makes
                // AttribPromptReplace return -1 and changes nothing.
                if (r.TypeCode == kTypeCodeAttributeDef)
                    AttribPromptReplace(file, count, r.TagString, r.PromptString);
            }
        }
    }
    IgnoreResult(CurrentObjectRelease());
    // With no editable attribute the dialog is not opened, and accepted stays 0.
    if (count > 0 && AttribDialogRun(file, count, kAttribModeEdit)) {
        g_outcome.accepted = 1;
        int index = 0;
        // The reader has moved on since the first walk, so the reference is loaded again to start
        // from its first attribute.
        if (EntityLoadById(reference) == 0) {
            // The reference with its attributes as they were: the undo record before.
            UndoRecordEntity(kAttribUndoBefore);
            // Must use the same type and constant tests as the gathering loop above, or the
            // answers would land on the wrong attributes.
            while (EntityReadNext() == 0 && EntityRecord().TypeCode == kTypeCodeAttribute) {
                LegacyEntityRecord& r = EntityRecord();
                if (IsConstant(r)) continue;
                AttribDialogRecord record;
                // The index advances before the values are compared, so an unchanged attribute
                // uses up its record too. If just the third of three changed, records 0 and 1 are
                // read and passed over.
                if (!AttribRecordRead(file, index++, &record)) break;
                if (!AttribValuesDiffer(record.value, r.TextString)) continue;
                StrDupInto(record.value, &r.TextString);
                TextAlignPoints(r.TextString);
                // The erase precedes the commit. The redraw and the rewritten count follow only
                // when the commit returned 0.
                CurrentEntityErase();
                if (CurrentObjectCommit() == 0) {
                    EntityRedraw(CurrentEntityId());
                    ++g_outcome.rewritten;
                }
            }
        }
        // The reference's index entry follows its attributes; reloaded, it is the undo record after.
        if (EntityLoadById(reference) == 0) {
            IgnoreResult(CurrentObjectCommit());
            IgnoreResult(CurrentObjectRelease());
            if (EntityLoadById(reference) == 0) UndoRecordEntity(kAttribUndoAfter);
        }
    }
    IgnoreResult(CurrentObjectRelease());
    // The file stays open until here because the rewriting loop reads the answers from it.
    StreamClose(file);
    return g_outcome.accepted;
}

}  // namespace drafter
