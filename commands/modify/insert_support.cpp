// Block insertion support (insert_support.h).
#include "commands/modify/insert_support.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/draw/attrib_dialogs.h"
#include "commands/draw/attribute_definition.h"
#include "commands/common/command_utils.h"
#include "commands/modify/block_explode.h"
#include "commands/modify/copy_context.h"
#include "commands/common/entity_prep.h"
#include "commands/exchange/exchange_binary.h"
#include "database/core/api_object.h"
#include "database/core/database_impl.h"
#include "database/core/object_open.h"
#include "database/filing/stream_filer.h"
#include "database/tables/header_vars.h"
#include "display/display_list.h"
#include "display/entity_redraw.h"
#include "display/viewport_chain.h"
#include "drawingfile/deep_clone.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/packed_codec.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "foundation/console.h"
#include "foundation/fatal.h"
#include "foundation/format.h"
#include "foundation/handle_values.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/stream.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// The module's state: the last inserted name, the objects the last insertion made, the fonts seam.
struct InsertModule {
    // The reference comes first, then its attributes in the order they were made; the closing
    // sequence end entity is not recorded. A cancelled placement empties the list, so erased ids
    // never reach the previous selection.
    std::vector<ObjectId> made;
    InsertOutcome outcome;
    // Null until InsertFontsLoadSet installs a loader, and font loading is then skipped. The
    // argument 0 asks for every style; otherwise it is the style count from before the file was
    // read.
    InsertFontsLoadFn fontsLoad = nullptr;
    // While this is null, BlockExplode answers an object entity with the message for things that
    // are not block references.
    InsertObjectExplodeFn objectExplode = nullptr;
    int servicesReady = 0;
    // The placement of the reference being made (the attributes follow its rotation and scale).
    double rotation = 0.0;
    // The attributes take its absolute value: an X scale of -2 gives them 2.
    double scaleX = 1.0;
};
InsertModule g_module;
// The last inserted name: a pool string whose holder is an undoable region, so that UNDO gives the
// previous name back.
char* g_lastName = nullptr;

// Only changes the name. LastNameRecord has to run before the first change of an operation, or
// UNDO has no earlier name to give back.
void LastNameSet(const std::string& name) {
    StrDupInto(name.c_str(), &g_lastName);
}

// Records the last inserted name for undo (the holder registered on first use).
void LastNameRecord() {
    // The encoding serves as a test here: it fails while the holder lies in no registered region,
    // and only then is the region registered. The region and offset it yields are not used.
    std::uint16_t region = 0, offset = 0;
    if (!UndoAddressEncode(&g_lastName, sizeof g_lastName, &region, &offset))
        UndoRegionRegister(&g_lastName, sizeof g_lastName);
    UndoRecordNamed(&g_lastName);
}
InputRequest g_request;

// Many of these texts are used as print formats, so a text in the message file must keep the same
// conversions in the same order as its fallback.
const char* Text(int item, const char* fallback) {
    return MsgTextOr(kInsertSupportGroup, item, fallback);
}

// The result points at the one shared request, so it holds only until the next call: hand it to
// the input function before building another. The reset keeps flags of an earlier prompt from
// leaking into this one.
InputRequest* Request(std::uint32_t flags, const char* prompt, const char* defaultText = nullptr) {
    g_request = InputRequest{};
    g_request.flags = flags | kInputCallerPrompt;
    g_request.prompt = PromptTextFormat(prompt, defaultText);
    return &g_request;
}

// The fallback counts only when no header copy is installed; a stored 0 is returned as 0. The
// position is used directly as an index, so it has to be one of the header position constants.
int HeaderValue(int position, int fallback) {
    const HeaderLegacyCopy* copy = HeaderLegacyHooksGet().copy;
    return copy ? copy->values[position] : fallback;
}

// The cast to unsigned char matters: toupper is undefined for negative values, which bytes above
// 127 become where char is signed.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool EndsWith(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    // The length test comes first because the subtraction is unsigned: a 3-character name against
    // a 4-character tail would otherwise wrap round to a huge start position. Case is ignored on
    // both sides.
    return s.size() >= n && Upper(s.substr(s.size() - n)) == Upper(tail);
}

bool FileExists(const std::string& path) {
    // The test is a real open for reading, so a file that exists but may not be read counts as
    // missing.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Block names the insertion makes: letters, digits, '$', '-', '_' and bytes above 127, at most 255.
bool BlockNameValid(const std::string& name) {
    if (name.empty() || name.size() > kInsertNameMax) return false;
    for (const char c : name) {
        // Needed for both tests below: isalnum takes only 0 to 255 (or EOF), and a signed char
        // could never be above 127.
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '$' || c == '-' || c == '_' || u > 127)) return false;
    }
    return true;
}

// The file's base name without its extension, upper-cased.
std::string BaseName(const std::string& path) {
    std::string base = path;
    const std::size_t slash = base.find_last_of('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    // Only the last extension goes, and a dot in first place is kept. The path parts/door.v2.dfd
    // gives DOOR.V2, which BlockNameValid then refuses because of the dot.
    const std::size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
    return Upper(base);
}

// Callers take any negative result as "no such block", so a drawing without a block table behaves
// like one with an empty table.
int BlockIndexOf(const std::string& name) {
    LegacyTableHandle* blocks = LegacyTableHandleOf(kLegacyTableBlock);
    if (!blocks) return -1;
    LegacyTableEntry entry{};
    return TableLookupByNameInTables(blocks, name.c_str(), &entry);
}

// ---- Attribute values ----------------------------------------------------------------------------------

// Asks one value: the definition's prompt (its tag without one) with the default → 0 with the answer in
// value (the default for an empty answer), -4 cancelled.
int AskValue(const std::string& prompt, std::string* value) {
    std::string answer;
    const int got = ReadTextLine(PromptTextFormat(prompt.c_str(), value->c_str()), &answer);
    if (got == kInputCancel) return kInputCancel;
    // Any other code leaves value as it came in, which is how the default survives an empty
    // answer.
    if (got == 0) *value = answer;
    return 0;
}

// The attribute of the current record (a definition) placed by the entity matrix, with the value.
void PrepareAttribute(const LegacyEntityRecord& def, const std::string& value) {
    // The sign of the scale is dropped here because a mirrored reference must not ask for a
    // negative text size.
    AttributeFromDefinition(def, value.c_str(), std::fabs(g_module.scaleX), g_module.rotation);
}

// Returns a copy because VerifyPass releases the definition's record before it shows the prompt.
// Both strings may be null, and a definition with neither gives an empty prompt.
std::string PromptOf(const LegacyEntityRecord& def) {
    if (def.PromptString && def.PromptString[0]) return def.PromptString;
    return def.TagString ? def.TagString : "";
}

// Pass 2: each kept pair asked again with the attribute's value as the default → 1, 0 cancelled.
int VerifyPass(ByteBuffer* buffer) {
    // The buffer was just filled by appending, so reading has to start again from the front.
    ByteBufferRewind(buffer);
    std::uint32_t pair[2];
    while (ByteBufferRead(buffer, pair, kVerifyPairBytes) == 0) {
        // Each pair is definition id, then attribute id. If either can't be loaded the pair is
        // skipped and the pass goes on, so such an attribute keeps the value from the first pass.
        if (EntityLoadById(pair[0]) != 0) continue;
        const std::string prompt = PromptOf(EntityRecord());
        IgnoreResult(CurrentObjectRelease());
        if (EntityLoadById(pair[1]) != 0) continue;
        std::string value = EntityRecord().TextString ? EntityRecord().TextString : "";
        const std::string before = value;
        if (AskValue(prompt, &value) != 0) {
            // Values changed for earlier pairs are already committed at this point; PlaceReference
            // undoes them by erasing the whole reference.
            IgnoreResult(CurrentObjectRelease());
            return 0;
        }
        // Counts every pair answered, also when the value stays the same.
        ++g_module.outcome.verified;
        if (value != before) {
            // Only a changed value is written back. The alignment is worked out after the new text
            // is in the record and before the commit, so that the stored points belong to the
            // stored text.
            StrDupInto(value.c_str(), &EntityRecord().TextString);
            TextAlignPoints(EntityRecord().TextString);
            IgnoreResult(CurrentObjectCommit());
        }
        IgnoreResult(CurrentObjectRelease());
    }
    return 1;
}

// ---- Files ---------------------------------------------------------------------------------------------

// Opens a drawing file by its plain path into a database of its own → the database, or null (nothing
// stays open). The current drawing stays the current one.
ApiDatabase* LoadDrawing(const std::string& path, int* damaged) {
    // The caller owns the database returned and must delete it. A null result has two cases: with
    // damaged set the message is printed here, otherwise the caller has to report the file as
    // unreadable.
    ApiDatabase* source = DrawingLoadApart(path, damaged);
    if (!source && *damaged)
        ConsolePrint(Text(kInsertMsgDamaged, "%s is damaged and is not inserted: recover it first.\n"),
                     path.c_str());
    return source;
}

// Renames a block record → 0.
int RenameBlock(ObjectId id, const std::string& name) {
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForWrite, 0) != kStatusOk) return -1;
    const int status = ApiTableRecordSetName(static_cast<ApiTableRecord*>(object), name.c_str());
    // Closed whether or not the name was accepted, since the record is open for writing and the
    // block is opened again later.
    IgnoreResult(ObjectClose(object));
    return status == kStatusOk ? 0 : -1;
}

// A name no block has, made from the base.
std::string SpareBlockName(const std::string& base) {
    // For DOOR it tries DOOR$1, then DOOR$2 and so on, and takes the first one missing from the
    // block table.
    for (int n = 1;; ++n) {
        const std::string name = base + "$" + std::to_string(n);
        if (BlockIndexOf(name) < 0) return name;
    }
}

// The drawing file inserted as block name → 0, or -1 after a message.
int InsertDrawingAsBlock(const std::string& path, const std::string& name) {
    int damaged = 0;
    ApiDatabase* source = LoadDrawing(path, &damaged);
    if (!source) {
        // A damaged file has had its message from LoadDrawing already; a second one here would
        // contradict it.
        if (!damaged)
            ConsolePrint(Text(kInsertMsgUnreadable, "%s cannot be read as a drawing.\n"), path.c_str());
        return -1;
    }
    const int status = DatabaseDeepClone(source, 0, name.c_str(), nullptr, CurrentDatabaseWrapper());
    // Deleted before the status is looked at, so that success and failure both free it.
    delete source;
    if (status != kStatusOk) {
        if (status != kStatusBlockNameExists)
            ConsolePrint(Text(kInsertMsgUnreadable, "%s cannot be read as a drawing.\n"), path.c_str());
        return -1;
    }
    return 0;
}

// The exchange file inserted as block name (a new block begun here, closed by the import; its base point
// the file's) → 0, or -1 (the import said why; the empty block is erased again).
int InsertExchangeAsBlock(const std::string& path, const std::string& name) {
    if (BlockDefinitionBegin(name.c_str(), 0) < 0) return -1;
    IgnoreResult(CurrentObjectRelease());
    const ObjectId blockId = BlockIdOfIndex(BlockIndexOf(name));
    // The import's return value is ignored and this flag is the only sign of failure, so it must
    // be cleared first or an older error would make a good import look failed.
    CommandErrorFlag() = 0;
    IgnoreResult(ExchangeBinaryImportFile(path.c_str(), 1, 0));
    const bool failed = CommandErrorFlag() != 0;
    ApiObject* record = nullptr;
    if (blockId != kNullObjectId && ObjectOpen(&record, blockId, kOpenForWrite, 0) == kStatusOk) {
        if (failed) {
            // Without this the name would stay taken by an empty block, and InsertFileAsBlock
            // could not give it back to the old block after a failed redefinition.
            IgnoreResult(DbObjectErase(record, 1));
        } else {
            double x = 0.0, y = 0.0;
            // The base point is that of the file just imported, so it is fetched before another
            // import can replace it. The file supplies x and y only; z is set to 0.
            ExchangeBinaryBasePoint(&x, &y);
            ApiBlockRecordSetOrigin(static_cast<ApiBlockRecord*>(record), Point3(x, y, 0.0));
        }
        IgnoreResult(ObjectClose(record));
    }
    return failed ? -1 : 0;
}

// The file read into block name: a new block, or (mode 2) the old block renamed, the new one made under
// the name, every reference turned to it and the old one erased.
int InsertFileAsBlock(const InsertTarget& t) {
    const auto read = [&t](const std::string& name) {
        return t.exchange ? InsertExchangeAsBlock(t.file, name) : InsertDrawingAsBlock(t.file, name);
    };
    // InsertFileOperation doesn't call this for an existing block placed as it is, so what passes
    // here is a new name.
    if (t.mode != kInsertModeRedefine) return read(t.block);
    // The index is taken while the old block still has its name. With DOOR at index 5, the old
    // block becomes DOOR$1, the file is read as a new DOOR at, say, index 9, and the references go
    // from 5 to 9.
    const int oldIndex = BlockIndexOf(t.block);
    const ObjectId oldId = BlockIdOfIndex(oldIndex);
    const std::string spare = SpareBlockName(t.block);
    if (oldId == kNullObjectId || RenameBlock(oldId, spare) != 0) return -1;
    if (read(t.block) != 0) {
        // The old block gets its name back. No reference has been turned yet, so existing
        // insertions still show the old definition.
        IgnoreResult(RenameBlock(oldId, t.block));
        return -1;
    }
    // Has to come before the erase below, or references would be left pointing at an erased block.
    IgnoreResult(BlockReferencesRepoint(oldIndex, BlockIndexOf(t.block)));
    ApiObject* old = nullptr;
    if (ObjectOpen(&old, oldId, kOpenForWrite, 0) == kStatusOk) {
        IgnoreResult(DbObjectErase(old, 1));
        IgnoreResult(ObjectClose(old));
    }
    return 0;
}

// ---- Placement -----------------------------------------------------------------------------------------

// 1 when the block has a definition that makes an attribute (not constant).
bool BlockAsksAttributes(ObjectId blockId) {
    bool asks = false;
    // The scan moves the global reader and the shared current record, so nothing the caller still
    // needs may be held there.
    IdResolveAndForward(&GlobalEntityReader(), blockId, 1);
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeBlockEnd) break;
        if (r.TypeCode == kTypeCodeAttributeDef && (r.AttributeFlags & kInsertFlagConstant) == 0) asks = true;
    }
    IgnoreResult(CurrentObjectRelease());
    return asks;
}

// The reference of the block placed: point, scales, rotation, then the attributes → 1 made, 0 refused
// or cancelled (nothing stays).
int PlaceReference(const std::string& name) {
    const int index = BlockIndexOf(name);
    const ObjectId blockId = BlockIdOfIndex(index);
    if (blockId == kNullObjectId) {
        ConsolePrint(Text(kInsertMsgNotFound, "No block and no file named %s.\n"), name.c_str());
        return 0;
    }
    Point3 at;
    // Any result other than a point ends the command, before anything in the drawing has changed.
    if (InputGetPoint(Request(0, Text(kInsertMsgPoint, "Insertion point")), &at) != kInputOk) return 0;
    double sx = kInsertUnitScale;
    int got = InputGetReal(
        Request(kInputAllowEmpty | kInputNoZero, Text(kInsertMsgScaleX, "X scale factor"), "1"), &sx);
    if (got == kInputCancel) return 0;
    if (got == kInputEmpty) sx = kInsertUnitScale;
    char def[64];
    // The text is only what the prompt shows, with six significant digits. An empty answer takes
    // sx itself: X 1.23456789 is shown as 1.23457, yet Y becomes 1.23456789.
    std::snprintf(def, sizeof def, "%g", sx);
    double sy = sx;
    got = InputGetReal(
        Request(kInputAllowEmpty | kInputNoZero, Text(kInsertMsgScaleY, "Y scale factor"), def), &sy);
    if (got == kInputCancel) return 0;
    if (got == kInputEmpty) sy = sx;
    double rotation = 0.0;
    got =
        InputGetAngle(Request(kInputAllowEmpty, Text(kInsertMsgRotation, "Rotation angle"), "0"), &rotation);
    if (got == kInputCancel) return 0;
    if (got == kInputEmpty) rotation = 0.0;

    // Done before the new reference is begun, because the scan reads through the same current
    // record that the reference is built in.
    const bool attributes = BlockAsksAttributes(blockId);
    // Reset only once all prompts are answered, so a cancel before this point leaves the outcome
    // of the previous insertion readable.
    g_module.outcome = InsertOutcome{};
    g_module.made.clear();
    EntityNewOfType(kTypeCodeBlockRef);
    LegacyEntityRecord& r = EntityRecord();
    // The record holds the index in 16 bits, so it can carry block indexes up to 32767.
    r.BlockIndex = static_cast<std::int16_t>(index);
    r.P1 = at;
    r.Scale[0] = sx;
    r.Scale[1] = sy;
    // Z has no prompt and follows X: answers 2 and 3 give the scales 2, 3, 2.
    r.Scale[2] = sx;
    r.InsertRotation = rotation;
    r.Columns = r.Rows = 0;
    r.SpanWidth = r.SpanHeight = kInsertDefaultSpacing;
    // Set to 1 this announces that attributes and a sequence end entity come after the reference;
    // the branch below that writes them tests the same variable, so the two must stay together.
    r.EntitiesFollow = attributes ? 1 : 0;
    Transform34 placement;
    // Computed while r still is the reference: after the release below, the shared record is free
    // to be overwritten by the attributes.
    InsertTransformOfRecord(r, blockId, &placement);
    if (EntityAppendToSpace() != 0) {
        IgnoreResult(CurrentObjectRelease());
        CommandErrorFlag() = 1;
        return 0;
    }
    // Must be read before the release, while the appended entity is still the current one.
    const ObjectId reference = ReaderOrCurrentId();
    IgnoreResult(CurrentObjectRelease());
    g_module.outcome.reference = reference;
    g_module.made.push_back(reference);
    int accepted = 1;
    if (attributes) {
        g_module.rotation = rotation;
        g_module.scaleX = sx;
        // The attributes are placed through this matrix. InsertAttributesPrompt takes it off again
        // on both of its ways out.
        EntityMatrixSet(&placement);
        if (InsertAttributeDialog()) {
            IdResolveAndForward(&GlobalEntityReader(), blockId, 1);
            accepted = AttribValuesOnInsert(std::fabs(g_module.scaleX), g_module.rotation);
        } else {
            accepted = InsertAttributesPrompt(blockId);
        }
        // Written even after a cancelled value, so that the run of entities behind the reference
        // is closed before it is erased.
        EntityNewOfTypeRaw(kTypeCodeSeqEnd);
        IgnoreResult(EntityAppendToSpace());
        IgnoreResult(CurrentObjectRelease());
    }
    g_module.outcome.result = accepted;
    if (!accepted) {
        // A cancelled value discards the reference with the attributes made so far.
        EraseById(reference);
        g_module.made.clear();
        CommandErrorFlag() = 1;
        return 0;
    }
    EntityRedraw(reference);
    LastNameSet(name);
    CommandErrorFlag() = 0;
    return 1;
}

}  // namespace

// ---- Settings ------------------------------------------------------------------------------------------

int InsertAttributeRequest() {
    // With 0, InsertAttributesPrompt gives every attribute its default and skips the verify pass.
    // Without a header copy values are asked.
    return HeaderValue(kHeaderPosAttributeRequest, 1) != 0 ? 1 : 0;
}
int InsertAttributeDialog() {
    // With 1, PlaceReference gets the values through AttribValuesOnInsert; with 0, also the answer
    // without a header copy, through InsertAttributesPrompt.
    return HeaderValue(kHeaderPosAttributeDialog, 0) != 0 ? 1 : 0;
}
int InsertEchoLevel() {
    // Returns the stored level itself and not a 0 or 1, as it is compared with kInsertEchoQuiet.
    return HeaderValue(kHeaderPosEchoLevel, 0);
}
int InsertPromptsEchoed() {
    return HeaderValue(kHeaderPosPromptEcho, 1) != 0 ? 1 : 0;
}
int InsertRegenAllowed() {
    return HeaderValue(kHeaderPosRegenAllowed, 1) != 0 ? 1 : 0;
}

// ---- Attribute values ----------------------------------------------------------------------------------

int InsertAttributesPrompt(ObjectId blockId) {
    // Expects the placement in the entity matrix and the rotation and X scale in g_module, as
    // PlaceReference leaves them. Returns 1, or 0 when a value was cancelled in either pass.
    const int asking = InsertAttributeRequest();
    if (asking) ConsolePrint("%s", Text(kInsertMsgAttributes, "Enter attribute values\n"));
    ByteBuffer* buffer = nullptr;
    IgnoreResult(ByteBufferAlloc(&buffer, kVerifyBufferFirst, kVerifyBufferStep));
    std::uint32_t pairs = 0;
    IdResolveAndForward(&GlobalEntityReader(), blockId, 1);
    while (EntityReadNext() == 0) {
        const LegacyEntityRecord& r = EntityRecord();
        if (r.TypeCode == kTypeCodeBlockEnd) break;
        if (r.TypeCode != kTypeCodeAttributeDef || (r.AttributeFlags & kInsertFlagConstant) != 0) continue;
        // The definition's id and record are taken now because building the attribute overwrites
        // the current entity, which r refers to.
        const ObjectId definition = EntityState().CurrentEntityId;
        const LegacyEntityRecord def = r;
        std::string value = def.TextString ? def.TextString : "";
        // Pass 1: the value asked (a preset definition and prompting off take the default).
        if (asking && (def.AttributeFlags & kInsertFlagPreset) == 0 && AskValue(PromptOf(def), &value) != 0) {
            // Frees only what this function holds. Attributes already appended stay in the drawing
            // until the caller erases the reference.
            IgnoreResult(CurrentObjectRelease());
            IgnoreResult(EntityMatrixPop());
            MemFree(buffer);
            return 0;
        }
        // Appending disturbs the walk through the block, so both the reader's place and its saved
        // reals are kept here and put back below. Without that the loop would not continue at the
        // next definition.
        const ReaderPosition here = EntityReaderPosition();
        double reals[3];
        ReaderPositionsSave(reals);
        PrepareAttribute(def, value);
        // A failed append drops this one attribute and the loop goes on. It is then neither
        // counted nor offered for verification.
        if (EntityAppendToSpace() == 0) {
            ++g_module.outcome.attributes;
            const ObjectId attribute = ReaderOrCurrentId();
            g_module.made.push_back(attribute);
            if ((def.AttributeFlags & kInsertFlagVerify) != 0) {
                const std::uint32_t pair[2] = {definition, attribute};
                IgnoreResult(ByteBufferAppend(&buffer, pair, kVerifyPairBytes));
                ++pairs;
            }
        }
        IgnoreResult(CurrentObjectRelease());
        EntityReaderSeek(here);
        ReaderPositionsRestore(reals);
    }
    IgnoreResult(CurrentObjectRelease());
    int result = 1;
    // With prompting off no value was typed, so there is nothing to confirm even if definitions
    // carry the verify flag.
    if (pairs > 0 && asking) {
        ConsolePrint("%s", Text(kInsertMsgVerify, "Verify attribute values\n"));
        result = VerifyPass(buffer);
    }
    IgnoreResult(EntityMatrixPop());
    MemFree(buffer);
    return result;
}

// ---- Files ---------------------------------------------------------------------------------------------

int InsertNameCheck(const char* answer, InsertTarget* out) {
    *out = InsertTarget{};
    // Results: 1 with the target filled, 0 refused after a message, -1 for an empty or all-blank
    // answer, which callers treat as a quiet cancel. A null answer counts as empty.
    std::string text = answer ? answer : "";
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    text = text.substr(start);
    if (text.empty()) return -1;
    // The first '=' splits the answer: door=parts/a.dfd gives block DOOR and file parts/a.dfd.
    // Blanks beside the '=' are kept, so "door = a" is refused, as a blank is not allowed in a
    // block name.
    const std::size_t eq = text.find('=');
    std::string file;
    if (eq != std::string::npos) {
        out->block = Upper(text.substr(0, eq));
        file = text.substr(eq + 1);
    } else if (BlockNameValid(Upper(text)) && BlockIndexOf(Upper(text)) >= 0) {
        // An existing block: placed as it is.
        out->block = Upper(text);
        // An existing block wins over a file of the same name; the disk is not looked at.
        out->mode = kInsertModeNone;
        return 1;
    } else {
        file = text;
        out->block = BaseName(text);
    }
    if (!BlockNameValid(out->block)) {
        ConsolePrint(Text(kInsertMsgBadName, "%s is not a valid block name.\n"), out->block.c_str());
        return 0;
    }
    // The file by its plain path: as given, else with the drawing extension, else the exchange one.
    if (!FileExists(file)) {
        // The drawing extension is tried first, so when both kinds of file exist under a bare
        // name, the drawing is taken.
        if (FileExists(file + kInsertDrawingExtension)) {
            file += kInsertDrawingExtension;
        } else if (FileExists(file + kInsertExchangeExtension)) {
            file += kInsertExchangeExtension;
        }
    }
    if (file.empty() || !FileExists(file)) {
        ConsolePrint(Text(kInsertMsgNotFound, "No block and no file named %s.\n"), text.c_str());
        return 0;
    }
    out->file = file;
    out->exchange = EndsWith(file, kInsertExchangeExtension) ? 1 : 0;
    out->mode = BlockIndexOf(out->block) >= 0 ? kInsertModeRedefine : kInsertModeNew;
    // A plain file whose block exists already is placed as that block: a redefinition needs NAME=file.
    if (out->mode == kInsertModeRedefine && eq == std::string::npos) {
        // With a block DOOR present, the answer parts/door.dfd places that block and reads
        // nothing. The file is cleared so that the target doesn't look like one to be read.
        out->file.clear();
        out->exchange = 0;
        out->mode = kInsertModeNone;
    }
    return 1;
}

int InsertFileOperation(int kind, const char* name) {
    // Returns 1 when a reference was placed, 0 when refused or cancelled later on with the error
    // flag at 1, and -1 when no name was given, with the flag at 0.
    CommandErrorFlag() = 0;
    // The text styles the drawing has now: the fonts of those a file brings in are loaded after it.
    LegacyTableHandle* styles = LegacyTableHandleOf(kLegacyTableTextStyle);
    const int styleCount = styles ? LegacyTableCount(styles) : 0;
    // The old name is recorded before it is emptied. From here on a failed attempt leaves no last
    // name, so the next InsertCommand offers no default; only a successful placement sets one.
    LastNameRecord();
    LastNameSet("");
    g_module.made.clear();
    std::string asked = name ? name : "";
    // Kind 1 asks for the file itself and ignores the name passed in; other kinds take the name as
    // given.
    if (kind == 1) {
        char path[4096] = "";
        int flags = 0;
        const int got =
            InputFileName(Text(kInsertMsgFileTitle, "File to insert"), "", path, sizeof path, &flags,
                          Text(kInsertMsgName, "Block name or file (NAME=file redefines)"), ".dfd;.dfe");
        if (got != 0) {
            CommandErrorFlag() = 0;
            return -1;
        }
        asked = path;
    }
    InsertTarget target;
    const int checked = InsertNameCheck(asked.c_str(), &target);
    if (checked < 0) {
        CommandErrorFlag() = 0;
        return -1;
    }
    if (checked == 0) {
        CommandErrorFlag() = 1;
        return 0;
    }
    // Goes into the undo log before the old block is renamed, ahead of the changes it belongs to.
    if (target.mode == kInsertModeRedefine) UndoRecordCode(kInsertUndoRedefine);
    if (target.mode != kInsertModeNone && InsertFileAsBlock(target) != 0) {
        CommandErrorFlag() = 1;
        return 0;
    }
    // After an exchange file every style's fonts (its records may name any style); after a drawing those of
    // the styles it added.
    if (target.mode != kInsertModeNone && g_module.fontsLoad) {
        // With 3 styles before and 5 after, the loader gets 3 and so covers the two added at the
        // end. An unchanged count loads nothing.
        const int now = styles ? LegacyTableCount(styles) : 0;
        if (target.exchange) {
            IgnoreResult(g_module.fontsLoad(0));
        } else if (now > styleCount) {
            IgnoreResult(g_module.fontsLoad(styleCount));
        }
    }
    if (target.mode == kInsertModeRedefine) {
        if (InsertEchoLevel() < kInsertEchoQuiet && InsertPromptsEchoed())
            ConsolePrint(MsgTextOr(kInsertRedefineGroup, kInsertMsgRedefined, "Block %s redefined.\n"),
                         target.block.c_str());
        // References already in the drawing now point at the new definition, so what the viewports
        // show of them is out of date until the regeneration.
        if (InsertRegenAllowed()) RegenAllViewports();
    }
    if (!PlaceReference(target.block)) {
        CommandErrorFlag() = 1;
        return 0;
    }
    LastNameSet(target.block);
    // Only kind 1 makes the new objects the previous selection; insertions by name leave that
    // selection alone.
    if (kind == 1) IgnoreResult(InsertedObjectsToPrevious());
    return 1;
}

int InsertedObjectsToPrevious() {
    SelectionSet work{};
    SelSetCreate(&work);
    int count = 0;
    for (const ObjectId id : g_module.made)
        if (id != kNullObjectId && SelSetAdd(&work, id, nullptr, nullptr, 0) >= 0) ++count;
    // Without a previous set nothing is stored, but the count is still returned. The work set is
    // freed in both cases.
    if (SelectionSet* previous = SelectionPreviousSet()) {
        SelSetCopy(previous, &work);
    }
    SelSetFree(&work);
    return count;
}

// ---- The marker ----------------------------------------------------------------------------------------

int ExtDataItemsHaveMarker(const ExtDataItem* items, int count) {
    // The stage is how much of the marker has been met, in fixed order: a kind 1 item with index
    // 0, the application string, a kind 2 item with control 0, a kind 70 number, the marker text.
    // Items that don't fit the current stage are passed over, so others may lie between.
    int stage = 0;
    for (int i = 0; i < count; ++i) {
        const ExtDataItem& item = items[i];
        // Kind is tested before the string is read, because it tells which member of Value is in
        // use; the null test keeps strcmp from a missing text.
        const bool isString = item.Kind == 0 && item.Value.string.text;
        switch (stage) {
            case 0:
                if (item.Kind == 1 && item.Value.index == 0) stage = 1;
                break;
            case 1:
                if (isString && std::strcmp(item.Value.string.text, kInsertMarkerApplication) == 0) stage = 2;
                break;
            case 2:
                if (item.Kind == 2 && item.Value.control == 0) stage = 3;
                break;
            case 3:
                // A control 1 item before any kind 70 number ends the search as not found, and so
                // does a number below kInsertMarkerLevel. Later groups are not tried.
                if (item.Kind == 2 && item.Value.control == 1) return 0;
                if (item.Kind == 70) {
                    if (item.Value.int16 < kInsertMarkerLevel) return 0;
                    stage = 4;
                }
                break;
            default:
                if (isString && std::strcmp(item.Value.string.text, kInsertMarkerText) == 0) return 1;
                break;
        }
    }
    return 0;
}

int BlockRecordHasMarker() {
    // The current record must be a block reference on entry. It is replaced by the begin marker
    // and then released, so callers have to load the reference again if they still need it.
    const ObjectId blockId = BlockIdOfIndex(EntityRecord().BlockIndex);
    if (blockId == kNullObjectId) return 0;
    // The block record's entity is its begin marker, which carries the block's extended data.
    const ObjectId begin = IdThroughOwner(blockId);
    // Getting the same id back means there is no separate begin marker, which counts as no marker,
    // as does one that can't be loaded.
    if (begin == blockId || EntityLoadById(begin) != 0) return 0;
    std::vector<ExtDataItem> items;
    ExtDataList* list = &EntityRecord().ExtData;
    ExtDataItem item{};
    item.Kind = kExtDataItemEmpty;
    // The first read only starts the walk; its item is not kept, and the list is built from the
    // reads that follow.
    if (ExtDataReadNext(list, &item)) {
        for (;;) {
            ExtDataItem next{};
            next.Kind = kExtDataItemEmpty;
            if (!ExtDataReadItem(list, &next)) break;
            items.push_back(next);
        }
    }
    const int found = ExtDataItemsHaveMarker(items.data(), static_cast<int>(items.size()));
    // Cleared only after the search, which reads the strings held by these items.
    for (ExtDataItem& held : items) IgnoreResult(ExtDataItemClear(&held));
    IgnoreResult(CurrentObjectRelease());
    return found;
}

// ---- Explode -------------------------------------------------------------------------------------------

void InsertTransformOfRecord(const LegacyEntityRecord& r, ObjectId blockId, Transform34* out) {
    // The height comes from the elevation, not from the z of P1.
    const Point3 at(r.P1.x, r.P1.y, r.Elevation);
    const double c = std::cos(r.InsertRotation);
    const double s = std::sin(r.InsertRotation);
    // The block's axes turned by the rotation: at 90 degrees X becomes (0, 1, 0) and Y becomes
    // (-1, 0, 0).
    const Vector3 axes[3] = {Vector3(c, s, 0), Vector3(-s, c, 0), Vector3(0, 0, 1)};
    Transform34 insertion;
    TransformFromInsertion(&insertion, &at, r.Scale, axes, nullptr);
    const Point3 base = BlockRecordOriginOf(blockId);
    // The block's base point is moved to the origin first, so that scaling and turning happen
    // around it. With base (1, 0), scale 2, rotation 90 degrees and insertion point (10, 5), the
    // block point (3, 0) goes to (2, 0), (4, 0), (0, 4) and at last (10, 9).
    const Point3 back(-base.x, -base.y, -base.z);
    Transform34 toBase;
    TransformSetIdentity(&toBase);
    SetTransformTranslation(&toBase, &back);
    Transform34 placement;
    ComposeTransforms(&placement, &toBase, &insertion);
    // The plane comes last because the insertion point and rotation are given in the coordinates
    // of the reference's own plane.
    const Vector3 normal(r.Normal[0], r.Normal[1], r.Normal[2]);
    Transform34 plane;
    TransformFromNormal(&plane, &normal);
    ComposeTransforms(out, &placement, &plane);
}

int BlockExplode(ObjectId reference, SelectionSet* set) {
    if (EntityLoadById(reference) != 0) return -1;
    const LegacyEntityRecord& r = EntityRecord();
    // Type and array state are copied out because r refers to the shared record, which is released
    // before they are tested.
    const EntityTypeCode type = r.TypeCode;
    const bool array = r.Columns > 1 || r.Rows > 1;
    if (type == kTypeCodeObjectEntity && g_module.objectExplode) {
        // An object entity the modelling layer breaks into pieces: the pieces replace it.
        const int done = g_module.objectExplode(set);
        IgnoreResult(CurrentObjectRelease());
        // Loaded a second time because the hook may have left another entity current. If the hook
        // fails, the original is not erased.
        if (!done || EntityLoadById(reference) != 0) return -1;
        CurrentEntityDbErase();
        EntityWriteBackAB();
        IgnoreResult(CurrentObjectRelease());
        return 0;
    }
    IgnoreResult(CurrentObjectRelease());
    if (type != kTypeCodeBlockRef) {
        ConsolePrint("%s", Text(kInsertMsgNotReference, "That is not a block reference.\n"));
        return -1;
    }
    // Counts of 0 and 1 both mean a single reference; PlaceReference writes 0.
    if (array) {
        ConsolePrint("%s", Text(kInsertMsgArray, "A block array is not exploded.\n"));
        return -1;
    }
    return ExplodeBlockReference(reference, set) == kExplodeDone ? 0 : -1;
}

int BlockExplodeEntry(ObjectId reference, SelectionSet* set) {
    return BlockExplode(reference, set);
}

ObjectId BlockReferenceCreate(const Point3& point, const char* name) {
    // Every return below must switch the hold off again, also the early one for an unknown block.
    IgnoreResult(UndoHoldOn(1));
    UndoRecordMark(kInsertUndoMarker);
    EntityNewOfType(kTypeCodeBlockRef);
    // A null name is treated like an unknown one. The name is upper-cased because that is how
    // insertion names its blocks.
    const int index = name ? BlockIndexOf(Upper(name)) : -1;
    if (index < 0 || BlockIdOfIndex(index) == kNullObjectId) {
        IgnoreResult(UndoHoldOn(0));
        return kNullObjectId;
    }
    LegacyEntityRecord& r = EntityRecord();
    r.BlockIndex = static_cast<std::int16_t>(index);
    r.Scale[0] = r.Scale[1] = r.Scale[2] = kInsertUnitScale;
    r.P1 = point;
    // No attributes are made on this path, even when the block has definitions that would ask for
    // values.
    r.EntitiesFollow = 0;
    r.Columns = r.Rows = 0;
    r.SpanWidth = r.SpanHeight = kInsertDefaultSpacing;
    ObjectId id = kNullObjectId;
    if (EntityAppendToSpace() == 0) id = ReaderOrCurrentId();
    IgnoreResult(CurrentObjectRelease());
    // Redrawn by id after the release, and only if the append succeeded.
    if (id != kNullObjectId) EntityRedraw(id);
    IgnoreResult(UndoHoldOn(0));
    return id;
}

ApiObject* CurrentObjectGet() {
    return EntityRecord().CurrentObject;
}

void InsertServicesInit() {
    g_module.servicesReady = 1;
}

int InsertServiceFile(const char* name) {
    if (!g_module.servicesReady) InsertServicesInit();
    // Kind 2 means the name is given, so no file prompt appears and the previous selection stays
    // as it was.
    return InsertFileOperation(2, name);
}

ObjectId InsertServiceReference(const Point3& point, const char* name) {
    if (!g_module.servicesReady) InsertServicesInit();
    return BlockReferenceCreate(point, name);
}

int InsertKindDispatch(int kind) {
    if (kind == kInsertKindInsert) return InsertCommand();
    if (kind == kInsertKindExplode) return ExplodeCommand();
    // Nothing is returned after this call, so it relies on FatalReport not coming back.
    FatalReport(Text(kInsertMsgBadKind, "Block insertion: unknown kind %d.\n"), kind);
}

// ---- The commands --------------------------------------------------------------------------------------

int InsertCommand() {
    // Copied, not kept as a pointer, because InsertFileOperation empties the stored name before it
    // uses the answer.
    const std::string last = InsertLastName();
    std::string answer;
    const int got =
        ReadTextLine(PromptTextFormat(Text(kInsertMsgName, "Block name or file (NAME=file redefines)"),
                                      last.empty() ? nullptr : last.c_str()),
                     &answer);
    if (got == kInputCancel) return 0;
    if (got == kInputEmpty) {
        if (last.empty()) return 0;
        answer = last;
    }
    return InsertFileOperation(2, answer.c_str());
}

int ExplodeCommand() {
    if (SelectObjects(0, PromptTextFormat(Text(kInsertMsgExplodeSelect, "Select block references to explode"),
                                          nullptr)) <= 0)
        return 0;
    SelectionSet* selection = SelectionPreviousSet();
    if (!selection) return 0;
    // The ids are collected first, since exploding erases and adds entities and could change the
    // set while it is being walked.
    std::vector<ObjectId> ids;
    SelectionMember m;
    for (std::int32_t slot = -1; SelSetNext(selection, &slot, &m) == 0;) ids.push_back(m.entity);
    int exploded = 0;
    for (const ObjectId id : ids)
        if (BlockExplode(id, nullptr) == 0) ++exploded;
    ConsolePrint(Text(kInsertMsgExploded, "%d block references exploded.\n"), exploded);
    // The error flag is raised only if not one reference was exploded; a partly successful
    // selection counts as success.
    CommandErrorFlag() = exploded > 0 ? 0 : 1;
    return exploded;
}

const char* InsertLastName() {
    // Never null, but the pointer holds only until the name changes next.
    return g_lastName ? g_lastName : "";
}

void InsertLastNameClear() {
    // Makes no undo record, so the cleared name does not come back through UNDO by this call
    // alone.
    StrDupInto(nullptr, &g_lastName);
}

const InsertOutcome& InsertLastOutcome() {
    return g_module.outcome;
}

InsertFontsLoadFn InsertFontsLoadSet(InsertFontsLoadFn fn) {
    // The previous hook is returned so that a caller can put it back later.
    const InsertFontsLoadFn old = g_module.fontsLoad;
    g_module.fontsLoad = fn;
    return old;
}

InsertObjectExplodeFn InsertObjectExplodeSet(InsertObjectExplodeFn fn) {
    const InsertObjectExplodeFn old = g_module.objectExplode;
    g_module.objectExplode = fn;
    return old;
}

ApiDatabase* DrawingLoadApart(const std::string& path, int* damaged) {
    *damaged = 0;
    PagedFile* stream = StreamOpen(path.c_str(), "rb");
    if (!stream) return nullptr;
    // Building and reading the second database can change which one is current, so the current one
    // is remembered here and restored before any result is looked at.
    ApiDatabase* current = CurrentDatabaseWrapper();
    auto* filer = new DrawingFileFiler();
    filer->Attach(stream);
    auto* source = new ApiDatabase(0);
    DatabaseImpl* db = DatabaseImplOf(source);
    // The 6 only stands for "not ready to read"; the code below tests for nonzero and nothing
    // else.
    const int status = db && db->EnsureHandleTable() == 0 ? DatabaseReadFromFiler(db, filer) : 6;
    CurrentDatabaseWrapperSet(current);
    if (status != 0) {
        // After a failed read the filer is still freed by hand. After a good one it belongs to the
        // database, which is why the branch further down deletes the source alone.
        delete filer;
        delete source;
        return nullptr;
    }
    // The whole drawing comes into memory; the database then drops the filer and the stream. A drawing
    // with records that could not be read has holes in its lists: it is refused, not copied.
    if (DatabaseDetachFromFile(db) != 0 || db->UnreadObjectCount() > 0) {
        *damaged = 1;
        delete source;
        return nullptr;
    }
    return source;
}

}  // namespace drafter
