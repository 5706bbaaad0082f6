// The skeleton of a new drawing (see new_drawing.h).
#include "drawingfile/new_drawing.h"

#include "database/api/api_annotation.h"
#include "database/core/api_object.h"
#include "database/core/color_value.h"
#include "database/core/database_impl.h"
#include "database/core/fixed_names.h"
#include "database/tables/header_vars.h"
#include "database/core/object_open.h"
#include "database/tables/symbol_table.h"
#include "foundation/fatal.h"
#include "foundation/status.h"

namespace drafter {

namespace new_drawing_detail {

// Ends the program when a step of the skeleton fails: a database without it cannot be used.
void Require(int status, int line) {
    // Returns at once on kStatusOk, so a call wrapped in the macro below costs one comparison when
    // it succeeds. The line comes in as a parameter because __LINE__ written here would name this
    // helper, not the step that failed.
    if (status != kStatusOk) FatalReport("%s(%d): %s", __FILE__, line, StatusText(status));
}
// A macro so that __LINE__ expands where the step is written. The expression appears once in the
// expansion and so is evaluated once; the table loop relies on this when it passes position++.
#define DRAFTER_NEW_DRAWING_REQUIRE(expr) ::drafter::new_drawing_detail::Require((expr), __LINE__)

// A new record of a table named name (the name is stored unchecked: these names are the program's own).
template <typename Record>
Record* NamedRecord(const char* name, int line) {
    // A failed StoreName ends the program in Require, so there is no path on which the record
    // would have to be freed. The functions further down that return a status delete theirs
    // instead.
    auto* record = new Record();
    Require(TableRecordImplOf(record)->StoreName(name), line);
    return record;
}

// The hooks in place before installation, kept so that NewDrawingHooksRemove can put them back.
// They mean something only while g_installed is true.
InitialContentsHook g_previousInitialContents = nullptr;
FourthTableCreateHook g_previousFourthTable = nullptr;
bool g_installed = false;

void InitialContentsWithViewport(DatabaseImpl* db) {
    // The status can be dropped: DatabaseInitDefaults returns nothing but kStatusOk, since a
    // failing step ends the program first.
    DatabaseInitDefaults(db, 1);
}

// Sets a record at a position of the table of a kind, opened for writing; closes both.
int SetRecordAt(DatabaseImpl* db, int kind, int position, ApiTableRecord* record) {
    // Takes over the record on every path: it is deleted when the table cannot be opened or
    // refuses it, and closed once it is stored. Callers must not touch the pointer afterwards,
    // whatever status comes back.
    ApiSymbolTable* table = nullptr;
    int status = DatabaseOpenTableFromHeader(db, &table, kind, kOpenForWrite);
    if (status != kStatusOk) {
        delete record;
        return status;
    }
    ObjectId id = kNullObjectId;
    status = SymbolTableImplOf(table)->SymbolTableSetAt(position, &id, record);
    if (status != kStatusOk) {
        delete record;
        // The result of this close is ignored so that the caller sees the SymbolTableSetAt failure
        // that caused the exit.
        ObjectClose(table);
        return status;
    }
    status = ObjectClose(record);
    // The table is closed even when closing the record failed, so it is never left open for
    // writing. When both closes fail, the record's status is the one returned.
    const int closed = ObjectClose(table);
    return status != kStatusOk ? status : closed;
}

}  // namespace new_drawing_detail

int DatabaseInitDefaults(DatabaseImpl* db, int withViewport) {
    using new_drawing_detail::NamedRecord;
    HeaderVars* h = db->HeaderVariables();

    // 1. The default layer's colour.
    ColorValue white;
    DRAFTER_NEW_DRAWING_REQUIRE(white.Set(kDefaultLayerColorIndex));

    // 2. The eleven tables, stored in the header variables (the fourth kind in the database).
    ApiObject* tables[kRecordKindCount + 1] = {};
    // Kinds count from 1 and index this array directly, which is why it has one slot more than
    // there are kinds and slot 0 stays null.
    tables[kRecordKindBlock] = new ApiBlockTable();
    tables[kRecordKindLayer] = new ApiLayerTable();
    tables[kRecordKindTextStyle] = new ApiTextStyleTable();
    tables[kRecordKindFourth] = new ApiFourthTable();
    tables[kRecordKindLinetype] = new ApiLinetypeTable();
    tables[kRecordKindView] = new ApiViewTable();
    tables[kRecordKindUcs] = new ApiUcsTable();
    tables[kRecordKindViewport] = new ApiViewportTable();
    tables[kRecordKindAppId] = new ApiAppIdTable();
    tables[kRecordKindDimStyle] = new ApiDimStyleTable();
    tables[kRecordKindViewportNumber] = new ApiViewportNumberTable();
    // The ten filed tables take positions 105 to 114 in kind order.
    int position = kHeaderPosTables;
    for (int kind = 1; kind <= kRecordKindCount; ++kind) {
        if (kind == kRecordKindFourth) {
            ObjectId id = kNullObjectId;
            DRAFTER_NEW_DRAWING_REQUIRE(db->AddObject(&id, tables[kind]));
            // The fourth kind has no header position, so its id is recorded in the database. It
            // also leaves position alone: the kind after it takes the next header position and the
            // ten filed tables stay contiguous.
            db->SetTableId(kind, id);
        } else {
            // The object is passed with a null id because it has none yet; where an object already
            // has its id, as with the sub-dictionaries below, the id alone is passed.
            DRAFTER_NEW_DRAWING_REQUIRE(HeaderVarsSetId(h, position++, kNullObjectId, tables[kind]));
        }
    }

    // 3. The root dictionary and its two sub-dictionaries.
    auto* root = new ApiDictionary();
    DRAFTER_NEW_DRAWING_REQUIRE(HeaderVarsSetId(h, kHeaderPosRootDictionary, kNullObjectId, root));
    // The order matters: keys[0] goes to kHeaderPosDictionaries and keys[1] to the position after
    // it, so swapping the keys would swap the two header entries.
    const char* keys[2] = {kMlineStyleDictionaryKey, kSecondDictionaryKey};
    for (int i = 0; i < 2; ++i) {
        auto* sub = new ApiDictionary();
        ObjectId subId = kNullObjectId;
        DRAFTER_NEW_DRAWING_REQUIRE(ApiDictionarySetAt(root, keys[i], sub, &subId));
        DRAFTER_NEW_DRAWING_REQUIRE(HeaderVarsSetId(h, kHeaderPosDictionaries + i, subId));
        DRAFTER_NEW_DRAWING_REQUIRE(ObjectClose(sub));
    }
    DRAFTER_NEW_DRAWING_REQUIRE(ObjectClose(root));

    // 4. The default layer, text style, application id and (on request) viewport configuration.
    auto* layer = NamedRecord<ApiLayerRecord>(kLayerBaseName, __LINE__);
    ObjectId layerId = kNullObjectId;
    DRAFTER_NEW_DRAWING_REQUIRE(SymbolTableImplOf(tables[kRecordKindLayer])->SymbolTableAdd(layer, &layerId));
    // Also left open; step 10 fills in height, width factor and font file, then closes it.
    auto* style = NamedRecord<ApiTextStyleRecord>(kDefaultTextStyleName, __LINE__);
    ObjectId styleId = kNullObjectId;
    DRAFTER_NEW_DRAWING_REQUIRE(
        SymbolTableImplOf(tables[kRecordKindTextStyle])->SymbolTableAdd(style, &styleId));
    auto* app = NamedRecord<ApiAppIdRecord>(kProgramAppIdName, __LINE__);
    ObjectId appId = kNullObjectId;
    DRAFTER_NEW_DRAWING_REQUIRE(SymbolTableImplOf(tables[kRecordKindAppId])->SymbolTableAdd(app, &appId));
    if (withViewport) {
        auto* viewport = NamedRecord<ApiViewportRecord>(kViewportActiveName, __LINE__);
        ObjectId viewportId = kNullObjectId;
        DRAFTER_NEW_DRAWING_REQUIRE(
            SymbolTableImplOf(tables[kRecordKindViewport])->SymbolTableAdd(viewport, &viewportId));
        // Closed right away, unlike the layer and the style: nothing later in the skeleton changes
        // the viewport record.
        DRAFTER_NEW_DRAWING_REQUIRE(ObjectClose(viewport));
    }

    // 5. The default multiline style: two elements by layer, in the multiline-style dictionary.
    auto* mline = new ApiMlineStyle();
    ApiMlineStyleReset(mline);
    DRAFTER_NEW_DRAWING_REQUIRE(ApiMlineStyleSetName(mline, kDefaultMlineStyleName));
    int element = 0;
    DRAFTER_NEW_DRAWING_REQUIRE(ApiMlineStyleAddElement(mline, &element, kDefaultMlineOffsetA,
                                                        kColorIndexByLayer, kLinetypePositionByLayer));
    DRAFTER_NEW_DRAWING_REQUIRE(ApiMlineStyleAddElement(mline, &element, kDefaultMlineOffsetB,
                                                        kColorIndexByLayer, kLinetypePositionByLayer));
    ApiDictionary* styles = nullptr;
    // Step 3 stored this dictionary and closed it, so it has to be opened again, now for writing.
    DRAFTER_NEW_DRAWING_REQUIRE(db->OpenAuxDictionary(&styles, kOpenForWrite));
    ObjectId mlineId = kNullObjectId;
    DRAFTER_NEW_DRAWING_REQUIRE(ApiDictionarySetAt(styles, kDefaultMlineStyleName, mline, &mlineId));
    // Counted from kHeaderPosCurrentIds, this function stores the layer at 0, the text style at 1,
    // the linetype at 2 and the multiline style at 4.
    DRAFTER_NEW_DRAWING_REQUIRE(HeaderVarsSetId(h, kHeaderPosCurrentIds + 4, mlineId));
    DRAFTER_NEW_DRAWING_REQUIRE(ObjectClose(styles));
    DRAFTER_NEW_DRAWING_REQUIRE(ObjectClose(mline));

    // 6. The tables.
    for (int kind = 1; kind <= kRecordKindCount; ++kind)
        DRAFTER_NEW_DRAWING_REQUIRE(ObjectClose(tables[kind]));

    // 7. The three special linetypes.
    DRAFTER_NEW_DRAWING_REQUIRE(LinetypeTableAddDefaults(db));

    // 8. The current linetype (by layer) and the default layer's linetype (continuous).
    ApiSymbolTable* linetypes = nullptr;
    // LinetypeTableAddDefaults hands back no ids, so the table is opened again and the two
    // linetypes are looked up by name. This must follow step 7, or the names would not be found
    // and the program would end.
    DRAFTER_NEW_DRAWING_REQUIRE(
        DatabaseOpenTableFromHeader(db, &linetypes, kRecordKindLinetype, kOpenForRead));
    ObjectId byLayer = kNullObjectId;
    ObjectId continuous = kNullObjectId;
    DRAFTER_NEW_DRAWING_REQUIRE(
        SymbolTableImplOf(linetypes)->GetRecordId(kLinetypeByLayerName, &byLayer, 0, 0));
    DRAFTER_NEW_DRAWING_REQUIRE(
        SymbolTableImplOf(linetypes)->GetRecordId(kLinetypeContinuousName, &continuous, 0, 0));
    DRAFTER_NEW_DRAWING_REQUIRE(HeaderVarsSetId(h, kHeaderPosCurrentIds + 2, byLayer));
    // Uses the layer pointer held since step 4, so the layer must not be closed before this.
    DRAFTER_NEW_DRAWING_REQUIRE(ApiLayerRecordSetLinetypeId(layer, continuous));
    DRAFTER_NEW_DRAWING_REQUIRE(ObjectClose(linetypes));

    // 9. The default layer: colour 7, the current layer.
    DRAFTER_NEW_DRAWING_REQUIRE(ApiLayerRecordSetColor(layer, white));
    DRAFTER_NEW_DRAWING_REQUIRE(HeaderVarsSetId(h, kHeaderPosCurrentIds, layerId));
    DRAFTER_NEW_DRAWING_REQUIRE(ObjectClose(layer));

    // 10. The default text style: the current text height, width factor and font file; the current style.
    double height = 0.0;
    // The height comes from the header variables, so the style starts out agreeing with whatever
    // text height they hold at this point.
    DRAFTER_NEW_DRAWING_REQUIRE(HeaderVarsGetReal(h, kHeaderPosTextHeight, &height));
    DRAFTER_NEW_DRAWING_REQUIRE(ApiTextStyleRecordSetLastHeight(style, height));
    DRAFTER_NEW_DRAWING_REQUIRE(ApiTextStyleRecordSetWidthFactor(style, kDefaultTextWidthFactor));
    DRAFTER_NEW_DRAWING_REQUIRE(ApiTextStyleRecordSetFontFile(style, kStandardFontFileName));
    DRAFTER_NEW_DRAWING_REQUIRE(HeaderVarsSetId(h, kHeaderPosCurrentIds + 1, styleId));
    DRAFTER_NEW_DRAWING_REQUIRE(ObjectClose(style));
    DRAFTER_NEW_DRAWING_REQUIRE(ObjectClose(app));

    // 11. The two space block records.
    DRAFTER_NEW_DRAWING_REQUIRE(BlockTableAddSpaceRecord(db, kBlockPositionPaperSpace));
    DRAFTER_NEW_DRAWING_REQUIRE(BlockTableAddSpaceRecord(db, kBlockPositionModelSpace));
    return kStatusOk;
}

int DatabaseInitNew(DatabaseImpl* db, int withViewport) {
    // The handle table comes first, since the skeleton adds objects to the database. Its failure
    // is returned to the caller, whereas a failure inside the skeleton ends the program.
    if (const int status = db->EnsureHandleTable(); status != kStatusOk) return status;
    return DatabaseInitDefaults(db, withViewport);
}

// Each SetRecordAt call opens and closes the table, so it must not be held open by the caller. A
// failure part way returns at once and leaves the linetypes already stored in place.
int LinetypeTableAddDefaults(DatabaseImpl* db) {
    using new_drawing_detail::SetRecordAt;
    auto* byBlock = new ApiLinetypeRecord();
    if (const int status = TableRecordImplOf(byBlock)->StoreName(kLinetypeByBlockName); status != kStatusOk) {
        delete byBlock;
        return status;
    }
    // This form takes any non-zero status as failure and so counts on kStatusOk being 0. The
    // record needs no delete here, because SetRecordAt has already disposed of it.
    if (const int status = SetRecordAt(db, kRecordKindLinetype, kLinetypePositionByBlock, byBlock))
        return status;
    auto* byLayer = new ApiLinetypeRecord();
    if (const int status = TableRecordImplOf(byLayer)->StoreName(kLinetypeByLayerName); status != kStatusOk) {
        delete byLayer;
        return status;
    }
    if (const int status = SetRecordAt(db, kRecordKindLinetype, kLinetypePositionByLayer, byLayer))
        return status;
    ApiLinetypeRecord* continuous = nullptr;
    // On failure LinetypeContinuousNew has freed its own record and left the pointer null, so
    // nothing remains to clean up.
    if (const int status = LinetypeContinuousNew(&continuous); status != kStatusOk) return status;
    return SetRecordAt(db, kRecordKindLinetype, kLinetypePositionContinuous, continuous);
}

// The record handed out belongs to the caller and is in no table yet. *out is set only after every
// step has succeeded, and is null on any failure.
int LinetypeContinuousNew(ApiLinetypeRecord** out) {
    *out = nullptr;
    auto* continuous = new ApiLinetypeRecord();
    int status = TableRecordImplOf(continuous)->StoreName(kLinetypeContinuousName);
    if (status == kStatusOk)
        status = ApiLinetypeRecordSetDescription(continuous, kLinetypeContinuousDescription);
    if (status != kStatusOk) {
        delete continuous;
        return status;
    }
    // The alignment is written straight into the implementation object; the cast holds because the
    // record was created above as a linetype record.
    static_cast<LinetypeRecordImpl*>(TableRecordImplOf(continuous))->alignment = kLinetypeAlignmentDefault;
    *out = continuous;
    return kStatusOk;
}

int BlockTableAddSpaceRecord(DatabaseImpl* db, int position) {
    // Checked before the record is allocated, so a bad position returns with nothing to free.
    if (position != kBlockPositionModelSpace && position != kBlockPositionPaperSpace)
        return kStatusBadArgument;
    auto* record = new ApiBlockRecord();
    const char* name = position == kBlockPositionModelSpace ? kBlockModelSpaceName : kBlockPaperSpaceName;
    if (const int status = TableRecordImplOf(record)->StoreName(name); status != kStatusOk) {
        delete record;
        return status;
    }
    return new_drawing_detail::SetRecordAt(db, kRecordKindBlock, position, record);
}

// Separate from DatabaseInitDefaults, which creates the dimension-style table but puts no record
// in it. The table must already exist and be closed, since SetRecordAt opens it from the header.
int DimStyleTableAddDefault(DatabaseImpl* db) {
    auto* record = new ApiDimStyleRecord();
    if (const int status = TableRecordImplOf(record)->StoreName(kDefaultDimStyleName); status != kStatusOk) {
        delete record;
        return status;
    }
    return new_drawing_detail::SetRecordAt(db, kRecordKindDimStyle, 0, record);
}

void NewDrawingHooksInstall() {
    // A second installation must do nothing: it would save this module's own hooks as the previous
    // ones, and removal could then never restore the originals.
    if (new_drawing_detail::g_installed) return;
    new_drawing_detail::g_installed = true;
    new_drawing_detail::g_previousInitialContents =
        InitialContentsHookSet(&new_drawing_detail::InitialContentsWithViewport);
    new_drawing_detail::g_previousFourthTable = FourthTableCreateHookSet(&DatabaseFourthTableCreate);
}

void NewDrawingHooksRemove() {
    if (!new_drawing_detail::g_installed) return;
    new_drawing_detail::g_installed = false;
    // Puts back whatever was saved at installation, without looking at what is set now. Hooks that
    // other code installed later should therefore be removed before these.
    InitialContentsHookSet(new_drawing_detail::g_previousInitialContents);
    FourthTableCreateHookSet(new_drawing_detail::g_previousFourthTable);
}

#undef DRAFTER_NEW_DRAWING_REQUIRE

}  // namespace drafter
