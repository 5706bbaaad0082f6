// Dimension style commands (dim_style_commands.h).
#include "commands/dimensions/dim_style_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commands/dimensions/dim_mode.h"
#include "commands/dimensions/dim_pieces.h"
#include "commands/dimensions/dim_var_commands.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/entity/entity_complex.h"
#include "database/tables/legacy_table.h"
#include "database/tables/table_record_filing.h"
#include "display/entity_redraw.h"
#include "display/screen_output.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_reader.h"
#include "editing/legacy_tables.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "entities/dimension.h"
#include "entities/leader.h"
#include "entities/text.h"
#include "entities/tolerance_frame.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/object_base.h"
#include "foundation/path.h"
#include "foundation/service_registry.h"
#include "foundation/text_match.h"
#include "input/input_services.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Several of these texts are used as printf formats, so a text in the message file must take the
// same arguments as the fallback beside it, such as one string for the style name.
const char* Text(int item, const char* fallback) {
    return MsgTextOr(kDimStyleMessages, item, fallback);
}

LegacyTableHandle* Styles() {
    return LegacyTableHandleOf(kLegacyTableDimStyle);
}

bool Echo() {
    return InputShouldEchoPrompts() != 0;
}

// The typed name (upper case, in the drawing's code page) from the command-line buffer.
void TypedName(char* out, std::size_t size) {
    // At most size - 1 bytes are copied, so the terminator fits: a buffer of 5 keeps the first 4
    // characters of a longer line. The conversion and the upper-casing then work on the cut copy
    // and leave the input line alone.
    std::size_t n = 0;
    for (const char* p = InputStateGet().line; *p && n + 1 < size; ++p) out[n++] = *p;
    out[n] = '\0';
    ConvertTextInPlace(out);
    StrUpperInPlace(out);
}

// The current variables and style recorded for undo before a style is made current.
void RecordCurrent() {
    // The current variables are held as a whole style record, so one change of that size covers
    // all of them. The call has to come before the variables are overwritten, since it is the old
    // contents that undo needs.
    UndoRecordChange(0, &CurrentDimVars(), static_cast<int>(sizeof(LegacyTableEntry)), 1,
                     "dimension variables");
    UndoRecordChange(0, &CurrentDimStyle(), static_cast<int>(sizeof(std::int16_t)), 1, "dimension style");
}

// The entities of the selection made last, in order.
std::vector<ObjectId> SelectedIds() {
    // The ids are copied out before the callers load and commit entities. A slot of -1 starts the
    // walk, a non-zero result from SelSetNext ends it, and with no previous set the list is empty.
    std::vector<ObjectId> ids;
    SelectionSet* set = SelectionPreviousSet();
    SelectionMember member;
    for (std::int32_t slot = -1; set && SelSetNext(set, &slot, &member) == 0;) ids.push_back(member.entity);
    return ids;
}

// Every dimension of both spaces.
std::vector<ObjectId> AllDimensions() {
    // Model space is read first, then paper space. The whole list is built before the caller
    // touches an entity, because loading and committing would otherwise happen in the middle of
    // the reader's walk over the same current-entity record.
    std::vector<ObjectId> ids;
    for (int space = 0; space < 2; ++space) {
        if (space == 0)
            EntityReaderRewind();
        else
            EntityReaderToPaper();
        while (EntityReadNext() == 0) {
            if (EntityRecord().TypeCode == kTypeCodeDimension) {
                const ObjectId id = CurrentEntityId();
                // An id met again is kept once, so a dimension is not rebuilt or counted twice.
                // The search is linear: 1000 dimensions cost 499,500 comparisons.
                bool seen = false;
                for (ObjectId k : ids) seen = seen || k == id;
                if (!seen) ids.push_back(id);
            }
        }
    }
    return ids;
}

// The current object as a leader opened for write (upgraded when it was open for read), or null.
class LeaderScope {
public:
    // Leader() is null in three cases: there is no current object, it is not a leader, or the
    // upgrade to write failed. Callers must test it before they use Entity(), which returns the
    // object whatever its kind.
    LeaderScope() {
        object_ = LegacyCurrentObject();
        if (!object_) return;
        leader_ = KindCast<EntityLeaderImpl>(ObjectImpl(object_));
        if (!leader_) return;
        upgraded_ = !DbObjectIsWriteOpen(object_);
        if (upgraded_ && DbObjectUpgradeOpen(object_) != kStatusOk) leader_ = nullptr;
    }
    // Only an upgrade made here is undone. An object that was already open for write stays so for
    // whoever opened it, and a failed upgrade has cleared leader_, so it is not downgraded either.
    ~LeaderScope() {
        if (leader_ && upgraded_) DbObjectDowngradeOpen(object_);
    }
    LeaderScope(const LeaderScope&) = delete;
    LeaderScope& operator=(const LeaderScope&) = delete;
    EntityLeaderImpl* Leader() const { return leader_; }
    ApiEntity* Entity() const { return static_cast<ApiEntity*>(object_); }

private:
    ApiObject* object_ = nullptr;
    EntityLeaderImpl* leader_ = nullptr;
    bool upgraded_ = false;
};

// The entity's extended data removed when no item is left in it (the record's empty list leaves the
// object's data as it was).
void ExtDataDropWhenEmpty(ObjectId id) {
    // Works through the installed dimension services and does nothing when no store service is
    // set. The object is opened for write here and closed again, so this must run after the commit
    // of the same entity.
    const DimensionServices& services = DimensionServicesGet();
    if (!services.overridesStore) return;
    ApiObject* object = nullptr;
    if (ObjectOpen(&object, id, kOpenForWrite, 0) != kStatusOk) return;
    IgnoreResult(services.overridesStore(nullptr, static_cast<ApiEntity*>(object)));
    IgnoreResult(ObjectClose(object));
}

// Adapts DimOverridesApply to the untyped list pointer of the tolerance frame services. The
// pointer must be a DimOverrideNode list, which is what DimStyleOverride passes, or null.
void ToleranceFrameOverridesApply(void* list) {
    DimOverridesApply(static_cast<const DimOverrideNode*>(list));
}

}  // namespace

// The lookup runs on the first call only, and later calls return the same variable, so a value
// assigned through the reference stays. A missing, empty or non-numeric setting gives 0, which
// makes DimStyleSave ask before it redefines a style.
int& DimStyleConfirmSetting() {
    static int setting = [] {
        const char* text = SettingLookup(kDimStyleConfirmSettingName);
        return text && *text ? std::atoi(text) : 0;
    }();
    return setting;
}

// Cancel is tested before the empty line, so that a cancelled prompt is not taken for an empty
// answer. The two mean different things to the callers: in DimStyleRestore an empty answer leads
// on to picking a dimension.
int DimNameRead(const char* prompt) {
    PromptOutput(prompt);
    InputReadLine(kLineKindWord);
    InputState& s = InputStateGet();
    if (InputWasCancelled()) return kDimNameCancel;
    if (s.line[0] == '\0') return kDimNameEmpty;
    s.inputPending = 0;
    StrUpperInPlace(s.line);
    return 0;
}

// Only a last '$' followed by exactly one accepted suffix character marks a child. If 2 is an
// accepted suffix, "WALL$2" gives the index of "WALL", while "WALL$22" and "$2" give back their
// own index. A child whose parent is not in the table also stands for itself, so the result is
// negative only when the argument was.
int DimStyleParentOf(int style) {
    char name[kLegacyNameMax + 1] = {};
    if (style < 0 || !TableRecordName(style, name, sizeof name)) return style;
    char* dollar = std::strrchr(name, '$');
    if (!dollar || dollar == name || DimStyleSuffixDigit(static_cast<unsigned char>(dollar[1])) < 0 ||
        dollar[2])
        return style;
    *dollar = '\0';
    LegacyTableEntry entry{};
    const int parent = TableLookupByNameInTables(Styles(), name, &entry);
    return parent >= 0 ? parent : style;
}

// Each dimension is rebuilt by loading its style and overrides into the current variables and
// committing the record. The variables and the current style index are therefore kept first and
// put back at the end.
int DimStyleUpdate(int style) {
    if (style < 0) return 0;
    LegacyTableEntry saved = CurrentDimVars();
    const std::int16_t savedStyle = CurrentDimStyle();
    int updated = 0;
    for (ObjectId id : AllDimensions()) {
        if (EntityLoadById(id) != 0) continue;
        LegacyEntityRecord& r = EntityRecord();
        // A dimension may name the style itself or one of its children. With style 3 redefined, a
        // dimension on style 7 is included when style 7 is a child of 3. A negative index means
        // the dimension has no style.
        if (r.DimStyleIndex < 0 || (r.DimStyleIndex != style && DimStyleParentOf(r.DimStyleIndex) != style))
            continue;
        // The dimension's own index is loaded, not the parent's, so a child style keeps its own
        // values and the overrides in the extended data are laid over them.
        if (DimOverridesLoad(r.DimStyleIndex, &r.ExtData) < 0) continue;
        if (CurrentEntityCommit() == 0) {
            EntityRedraw(id);
            ++updated;
        }
    }
    // Needed on behalf of DimStyleSave, which has just made the redefined style current and must
    // not be left with the values of the last dimension visited.
    CurrentDimVars() = saved;
    CurrentDimStyle() = savedStyle;
    return updated;
}

// Loops until a name is stored, the prompt is cancelled or the answer is empty. An invalid name or
// a refused redefinition goes back to the name prompt.
int DimStyleSave() {
    for (;;) {
        const int r = DimNameRead(Text(kDimStyleSaveItem, "Name of the dimension style to save: "));
        if (r == kDimNameCancel) return 0;
        if (r == kDimNameEmpty) return 1;
        char name[kLegacyNameMax + 1];
        TypedName(name, sizeof name);
        if (!NameIsValid(name, 0)) {
            InputPrintMessage(nullptr, 0);
            continue;
        }
        LegacyTableEntry entry{};
        int index = TableLookupByNameInTables(Styles(), name, &entry);
        const bool exists = index >= 0;
        // The question comes up for settings up to and including 4; from 5 on an existing style is
        // replaced without asking.
        if (exists && DimStyleConfirmSetting() <= kDimStyleConfirmAskMax) {
            char question[256];
            std::snprintf(question, sizeof question,
                          Text(kDimStyleRedefineItem, "Redefine the dimension style %s"), name);
            if (!AskYesNo(question, 0)) continue;
        }
        // A new style goes into the slot after the last one: with 5 styles at 0 to 4 it gets index
        // 5. An existing name keeps its index, so the dimensions that refer to it by index stay
        // attached.
        if (!exists) index = LegacyTableCount(Styles());
        // The style is the current variables under the new name, with no flags.
        CurrentDimVars().flags = 0;
        std::snprintf(CurrentDimVars().name, sizeof CurrentDimVars().name, "%s", name);
        // The current style index changes only after the store has succeeded, so it does not point
        // at a slot that was not written.
        if (DimStyleStore(index) != 0) return 0;
        UndoRecordChange(0, &CurrentDimStyle(), static_cast<int>(sizeof(std::int16_t)), 1, "dimension style");
        CurrentDimStyle() = static_cast<std::int16_t>(index);
        // Only a style that existed before can already have dimensions that need rebuilding.
        if (exists) IgnoreResult(DimStyleUpdate(index));
        return 2;
    }
}

// Two ways lead to a new current style. A typed name loads that style's stored values; an empty
// answer asks for a dimension and takes its style together with its overrides. Unknown names and
// wrong picks ask again.
int DimStyleRestore(int reportFlag) {
    if (reportFlag && Echo()) DimVarsReportOverrides(0);
    for (;;) {
        const int r = DimNameRead(
            Text(kDimStyleRestoreItem, "Dimension style to restore, or Enter to pick a dimension: "));
        if (r == kDimNameCancel) return -1;
        if (r == 0) {
            char name[kLegacyNameMax + 1];
            TypedName(name, sizeof name);
            if (!NameIsValid(name, 0)) continue;
            LegacyTableEntry entry{};
            const int index = TableLookupByNameInTables(Styles(), name, &entry);
            if (index < 0) {
                char text[256];
                std::snprintf(text, sizeof text,
                              Text(kDimStyleUnknownItem, "There is no dimension style %s.\n"), name);
                InputPrintMessage(text, 0);
                continue;
            }
            // Recorded only once the name is known to exist, and before DimStyleLoad replaces the
            // variables.
            RecordCurrent();
            if (DimStyleLoad(index) != 0) return -1;
            InputStateGet().inputPending = 0;
            return 0;
        }
        // An empty answer: the style of a picked dimension.
        for (;;) {
            // A pick kind is negative; 0 is an empty answer or a cancel.
            if (PickEntity(Text(kDimStylePickItem, "Select a dimension: "), "", 1, nullptr) == 0) return -1;
            PickRecord record{};
            const int found = ResolvePickDefault(&record, 0);
            PickQueryRelease();
            // The order matters: the entity is loaded only when the pick resolved, and the type
            // code is read only when the load succeeded, since the record would otherwise still
            // describe an earlier entity.
            if (found == 0 || EntityLoadById(record.entity) != 0 ||
                EntityRecord().TypeCode != kTypeCodeDimension) {
                InputPrintMessage(Text(kDimStyleNotDimensionItem, "That is not a dimension.\n"), 0);
                continue;
            }
            LegacyEntityRecord& e = EntityRecord();
            // Checked before anything is recorded or loaded, so a dimension without a style leaves
            // the current variables as they were.
            if (e.DimStyleIndex < 0) {
                ConsolePrint("%s", Text(kDimStyleNoStyleItem, "The dimension has no style.\n"));
                return -1;
            }
            RecordCurrent();
            // Uses the dimension's own style, which may be a child, plus its overrides, so the
            // variables match what the picked dimension shows.
            if (DimOverridesLoad(e.DimStyleIndex, &e.ExtData) < 0) return -1;
            // The parent is made current rather than the child, because a child serves a single
            // dimension sub-type while the current style has to serve them all.
            // DimStyleAssignChild picks the fitting child again for each dimension.
            CurrentDimStyle() = static_cast<std::int16_t>(DimStyleParentOf(e.DimStyleIndex));
            if (Echo()) DimVarsReportOverrides(0);
            return 0;
        }
    }
}

// Changes only the loaded record. The caller must have loaded a dimension beforehand and must
// commit afterwards, as DimStyleApply does.
void DimStyleAssignChild() {
    LegacyEntityRecord& r = EntityRecord();
    r.DimStyleIndex = static_cast<std::int16_t>(DimStyleForSubtype(r.DimensionFlags));
    DimOverridesWrite(CurrentDimStyle(), &r.ExtData);
}

// The type decides the route: a dimension is changed through the entity record and committed here,
// while other entities are offered first to the tolerance frame code and then to the leader code.
// An entity neither accepts is left as it is.
void DimStyleApply() {
    if (SelectObjects(1, nullptr) <= 0) return;
    for (ObjectId id : SelectedIds()) {
        if (EntityLoadById(id) != 0) continue;
        if (EntityRecord().TypeCode == kTypeCodeDimension) {
            DimStyleAssignChild();
            if (CurrentEntityCommit() == 0) EntityRedraw(id);
        } else if (!ToleranceFrameApplyStyle()) {
            IgnoreResult(StyledEntityApplyStyle());
        }
    }
}

// Each variable is set through the ordinary setter, which changes the current variables, and its
// new value is then copied into a node. On a 0 return the caller owns the list and frees it with
// DimOverridesFree; after a cancel or Clear the list is already freed and null.
int DimOverrideRead(DimOverrideNode** nodes, int* set) {
    *nodes = nullptr;
    *set = 1;
    InputState& s = InputStateGet();
    for (;;) {
        PromptOutput(Text(kDimStyleOverridePromptItem, "Dimension variable to override, or Clear: "));
        InputReadLine(kLineKindWord);
        if (InputWasCancelled()) {
            DimOverridesFree(*nodes);
            *nodes = nullptr;
            return kInputCancel;
        }
        if (s.line[0] == '\0') return 0;
        // Clear is accepted at any point, also after variables have been given, and discards those
        // collected so far.
        if (InputMatchKeyword(Text(kDimStyleOverrideKeywordsItem, "Clear"), 0) == 1) {
            DimOverridesFree(*nodes);
            *nodes = nullptr;
            *set = 0;
            return 0;
        }
        const int i = DimVarMatchName(0);
        const DimVarDescriptor* d = DimVarDescriptorAt(i);
        // Only the variables a style holds can be overridden.
        if (!d || d->groupCode == 0) {
            s.inputPending = 1;
            InputReportInvalid();
            s.inputPending = 0;
            continue;
        }
        // The setter asks for the value itself. When it fails, no node is made or changed, and the
        // prompt for a variable comes again.
        if (DimVarSetCommand(0) != 0) {
            InputReportInvalid();
            s.inputPending = 0;
            continue;
        }
        // A variable named twice keeps one node, and the later value replaces the earlier one. New
        // nodes go to the front, so the list runs in reverse order of entry.
        DimOverrideNode* node = *nodes;
        while (node && node->index != i) node = node->next;
        if (!node) {
            node = static_cast<DimOverrideNode*>(MemAllocZeroed(sizeof(DimOverrideNode)));
            node->index = i;
            node->groupCode = d->groupCode;
            node->next = *nodes;
            *nodes = node;
        }
        // Copied at once, because the caller later loads other values into the current variables
        // for each selected dimension.
        DimVarValueCopy(node->value, i);
    }
}

// Both the reading of the overrides and the work on each dimension overwrite the current
// variables, so they are saved at the start and restored on every path, a cancel included.
void DimStyleOverride() {
    auto* saved = static_cast<LegacyTableEntry*>(MemAlloc(sizeof(LegacyTableEntry)));
    std::memcpy(saved, &CurrentDimVars(), sizeof(LegacyTableEntry));
    const std::int16_t savedStyle = CurrentDimStyle();
    DimOverrideNode* nodes = nullptr;
    int set = 1;
    // Objects are asked for only when there is something to do: at least one override, or Clear.
    // An empty first answer gives no nodes with set still 1 and ends here.
    if (DimOverrideRead(&nodes, &set) == 0 && (nodes || !set) &&
        SelectObjects(1, Text(kDimStyleSelectItem, "Select objects: ")) > 0) {
        for (ObjectId id : SelectedIds()) {
            if (EntityLoadById(id) != 0) continue;
            LegacyEntityRecord& r = EntityRecord();
            if (r.TypeCode == kTypeCodeDimension) {
                if (set) {
                    // The dimension's present overrides are loaded first and the new ones laid
                    // over them, so overrides of other variables survive. What is written back is
                    // measured against the dimension's own style, not the current one.
                    IgnoreResult(DimOverridesLoad(r.DimStyleIndex, &r.ExtData));
                    DimOverridesApply(nodes);
                    DimOverridesWrite(r.DimStyleIndex, &r.ExtData);
                } else {
                    // The style's own values: the commit then writes no override either.
                    IgnoreResult(DimOverridesLoad(r.DimStyleIndex, nullptr));
                    DimOverridesClear(&r.ExtData);
                }
                if (CurrentEntityCommit() == 0) EntityRedraw(id);
                // Comes after the commit, which works from the record; an empty list there would
                // leave the object's old extended data in place.
                if (!set) ExtDataDropWhenEmpty(id);
            } else if (!ToleranceFrameOverrides(set ? nodes : nullptr, set)) {
                IgnoreResult(StyledEntityOverrides(set ? nodes : nullptr, set));
            }
        }
    }
    DimOverridesFree(nodes);
    std::memcpy(&CurrentDimVars(), saved, sizeof(LegacyTableEntry));
    CurrentDimStyle() = savedStyle;
    MemFree(saved);
}

void DimStyleList() {
    PromptOutput(Text(kDimStyleListPromptItem, "Dimension styles to list <*>: "));
    InputReadLine(kLineKindWord);
    if (InputWasCancelled()) return;
    char pattern[kCommandLineSize];
    if (InputStateGet().line[0] == '\0') {
        std::snprintf(pattern, sizeof pattern, "%s", kDimStyleListAll);
    } else {
        TypedName(pattern, sizeof pattern);
    }
    InputStateGet().inputPending = 0;
    TextScreenClear();
    ConsolePrint("%s", Text(kDimStyleListHeaderItem, "Dimension styles:\n"));
    ConsolePagingReset(kDimVarListPage);
    LegacyTableEntry entry{};
    int matched = 0;
    // The last argument is 1 to start the walk and 0 to continue it, and a negative index ends it.
    // The same entry is refilled at each step.
    for (int index = TableListMatching(Styles(), &entry, 0, kDimStyleFlagErased, 1); index >= 0;
         index = TableListMatching(Styles(), &entry, 0, kDimStyleFlagErased, 0)) {
        if (InputStateGet().breakRequested) break;
        if (!WildcardMatchList(entry.name, pattern)) continue;
        ++matched;
        ConsolePrint("  %s", entry.name);
        // The two flags are read together: 0x30 is a style from a resolved external drawing, whose
        // name is fetched from the block table, and 0x10 alone is one whose drawing is not
        // resolved.
        if (entry.flags & kDimStyleFlagExternal) {
            if (entry.flags & kDimStyleFlagResolved) {
                LegacyTableEntry drawing{};
                const int fetched =
                    LegacyTableFetch(LegacyTableHandleOf(kLegacyTableBlock), entry.dependencyIndex, &drawing);
                ConsolePrint(Text(kDimStyleExternalItem, " (of the external drawing %s)\n"),
                             fetched == kStatusOk ? drawing.name : "");
            } else {
                ConsolePrint("%s", Text(kDimStyleUnresolvedItem, " (of an unresolved external drawing)\n"));
            }
        } else {
            ConsolePrint("\n");
        }
    }
    if (matched == 0) ConsolePrint("%s", Text(kDimStyleNoneMatchedItem, "No dimension style matches.\n"));
    ConsolePagingOff();
}

int DimStyleCommand() {
    if (Echo()) DimVarsReportOverrides(0);
    // The style-name variable shows the current style.
    char name[kLegacyNameMax + 1] = {};
    if (CurrentDimStyle() >= 0 && TableRecordName(CurrentDimStyle(), name, sizeof name))
        std::snprintf(CurrentDimVars().name, sizeof CurrentDimVars().name, "%s", name);
    InputRequest request{};
    request.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    request.keywords =
        MsgTextOr(kDimModeMessages, kDimStyleOptionsItem, "Save Restore STatus Variables Apply ?");
    request.prompt = MsgTextOr(kDimModeMessages, kDimStyleOptionPromptItem,
                               "Dimension style option [Save/Restore/STatus/Variables/Apply/?] <Restore>: ");
    // The numbers are positions in the keyword list: Save 1, Restore 2, STatus 3, Variables 4,
    // Apply 5 and ? 6. Restore has no case of its own and shares the default with the empty
    // answer, so a keyword inserted in the list shifts the cases.
    switch (InputGetOption(&request)) {
        case 1:
            IgnoreResult(DimStyleSave());
            break;
        case 3:
            DimVarsList();
            break;
        case 4:
            DimStyleShowVars(0);
            break;
        case 5:
            DimStyleApply();
            break;
        case 6:
            DimStyleList();
            break;
        case kInputCancel:
            break;
        default:
            // The flag is 0 because the overrides were already reported at the start of this
            // command.
            IgnoreResult(DimStyleRestore(0));
            break;
    }
    return 0;
}

// ---- Leaders ----------------------------------------------------------------------------------------------

int LeaderApplyCurrentStyle() {
    LeaderScope scope;
    EntityLeaderImpl* leader = scope.Leader();
    if (!leader) return 0;
    // The old overrides go first: the leader stores new ones only where the current variables differ.
    const DimensionServices& services = DimensionServicesGet();
    if (services.overridesStore) services.overridesStore(nullptr, scope.Entity());
    IgnoreResult(leader->LeaderSetStyleFromCurrent());
    return 1;
}

// A non-zero keep merges the list into the leader's present overrides; zero replaces them with the
// list as given, and a null list then removes them. The list stays the caller's, and only the one
// collected here is freed.
int LeaderApplyOverrides(void* overrideList, int keep) {
    LeaderScope scope;
    EntityLeaderImpl* leader = scope.Leader();
    if (!leader) return 0;
    const DimensionServices& services = DimensionServicesGet();
    if (services.overridesLoad && services.overridesStore) {
        ObjectId styleId = kNullObjectId;
        leader->LeaderGetDimStyle(&styleId);
        int style = -1;
        // A leader with no style, or one whose style has no table index, is measured against the
        // current style instead.
        if (styleId == kNullObjectId || TableIndexOfId(&style, styleId, 0) != kStatusOk)
            style = CurrentDimStyle();
        // Loading the leader's values overwrites the current variables, so their state is kept
        // around the load and store when the services offer it.
        void* state = services.stateSave ? services.stateSave() : nullptr;
        services.overridesLoad(style, scope.Entity());
        if (keep) {
            DimOverridesApply(static_cast<const DimOverrideNode*>(overrideList));
            // The collected list holds the differences between the merged variables and the style,
            // so the leader's earlier overrides are carried over with the new ones.
            DimOverrideNode* nodes = DimOverridesCollect(style);
            services.overridesStore(nodes, scope.Entity());
            DimOverridesFree(nodes);
        } else {
            services.overridesStore(overrideList, scope.Entity());
        }
        if (services.stateRestore) services.stateRestore(state);
    }
    IgnoreResult(leader->LeaderUpdateFromStyle());
    return 1;
}

void DimStyleCommandsInstall() {
    // Setting an empty set of services returns the installed ones. One entry is changed and the
    // whole set is put back, so the other services survive. Between the two calls none is
    // installed, so nothing may use tolerance frames in that gap.
    ToleranceFrameServices frames = ToleranceFrameServicesSet(ToleranceFrameServices{});
    frames.overridesApply = &ToleranceFrameOverridesApply;
    ToleranceFrameServicesSet(frames);
}

}  // namespace drafter
