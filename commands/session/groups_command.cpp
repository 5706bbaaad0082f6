// The group command, selection by group name and the members taken along by picks.
#include "commands/session/groups_command.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "commands/common/entity_prep.h"
#include "database/core/api_object.h"
#include "database/core/dictionary_impl.h"
#include "database/core/object_model.h"
#include "database/core/object_open.h"
#include "database/entity/entity_impl.h"
#include "database/tables/legacy_table.h"
#include "editing/current_entity.h"
#include "editing/entity_reader.h"
#include "editing/groups.h"
#include "editing/legacy_tables.h"
#include "editing/selection_set.h"
#include "editing/undo_log.h"
#include "entities/entity_group.h"
#include "foundation/format.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "foundation/status.h"
#include "foundation/text_match.h"
#include "input/keywords.h"
#include "input/line_input.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Cycling through the groups of a picked entity: the index and the name of the group handled last.
int g_cycleIndex = 0;
// Written by GroupMembersCollect when it cycles or goes by name, and read back on a later call by
// name. Empty means that no group is remembered yet.
std::string g_cycleName;

const char* T(int item, const char* fallback) {
    return MsgTextOr(kGroupCommandGroup, item, fallback);
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can hold for non-ASCII text.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Reads one text answer: -4 cancelled, -1 empty, 0 text (in text).
int ReadText(const char* prompt, std::string* text) {
    PromptShow(PromptTextFormat(prompt, nullptr), 0);
    IgnoreResult(LineRead(kLineKindText, 0));
    // Cancelling is tested before the line's content, otherwise a cancelled read could pass for an
    // empty answer or for text.
    if (InputWasCancelled()) return -4;
    if (InputStateGet().line[0] == '\0') return -1;
    *text = InputStateGet().line;
    return 0;
}

// The live members and the selectable flag of a group.
int GroupRead(ObjectId groupId, GroupInfo* info) {
    // Fills everything except the name, which is not read from the group object; callers take it
    // from the dictionary entry or from NameOf. Members are appended, so info should start out
    // empty.
    ApiObject* object = nullptr;
    if (ObjectOpenTyped(&object, groupId, kOpenForRead, 0, GroupObjectImplClassDesc()) != kStatusOk) return 0;
    int ok = 0;
    if (EntityGroupImpl* g = EntityGroupImplOf(object)) {
        info->id = groupId;
        info->selectable = g->EntityGroupGetFlags() != 0 ? 1 : 0;
        const char* description = g->EntityGroupGetDescription();
        info->description = description ? description : "";
        ByteBuffer* list = g->State()->members;
        for (std::uint32_t i = 0; i < EntityGroupItemCount(list); ++i) {
            const std::uint8_t* item = EntityGroupItemAt(list, i);
            // Erased items remain in the group's list, so they are passed over here, as are items
            // whose id cannot be found. The member count shown to the user is therefore the live
            // one.
            if (EntityGroupItemFlags(item) & kGroupItemErased) continue;
            ObjectId member = kNullObjectId;
            if (g->ItemId(item, &member) == kStatusOk && member != kNullObjectId)
                info->members.push_back(member);
        }
        ok = 1;
    }
    IgnoreResult(ObjectClose(object));
    return ok;
}

// Answers an empty string when the name cannot be read, so callers need no status check.
std::string NameOf(ObjectId groupId) {
    char name[kGroupNameSize] = {};
    if (GroupNameGet(groupId, name) != kStatusOk) return "";
    return name;
}

// Adds the group's eligible members not yet in set → the number added.
int AddMembers(const GroupInfo& info, SelectionSet* set) {
    int added = 0;
    for (ObjectId member : info.members) {
        if (!GroupMemberEligible(member)) continue;
        // Looking the entity up first keeps one that belongs to several groups from being added
        // twice, and keeps the count to entities that are new in the set. GroupMembersCollect
        // relies on that count to tell whether a group brought anything.
        if (SelSetFind(set, SelSetMemberMake(nullptr, member, nullptr)) >= 0) continue;
        if (SelSetAdd(set, member, nullptr, nullptr, 0) >= 0) ++added;
    }
    return added;
}

// The entities of the previous selection.
std::vector<ObjectId> PreviousSelection() {
    std::vector<ObjectId> out;
    SelectionSet* set = SelectionPreviousSet();
    if (!set) return out;
    std::int32_t cursor = -1;
    SelectionMember member;
    // The cursor starts at -1 to begin before the first member, and the walk ends at the first
    // non-zero answer. Ids of 6 and below are left out, as in GroupSelectionOption.
    while (SelSetNext(set, &cursor, &member) == 0)
        if (member.entity > 6) out.push_back(member.entity);
    return out;
}

// Asks for a group that exists → 0 with info, -4 cancelled, -1 empty.
int AskGroup(const char* prompt, GroupInfo* info) {
    // Only a name that matches, an empty answer or a cancel ends the loop; an unknown name is
    // reported and asked for again. The info handed back is a snapshot, so its members and flag do
    // not follow later changes to the group.
    for (;;) {
        std::string name;
        const int got = ReadText(prompt, &name);
        if (got != 0) return got;
        name = Upper(name);
        for (GroupInfo& g : GroupList()) {
            if (strcasecmp(g.name.c_str(), name.c_str()) == 0) {
                *info = g;
                return 0;
            }
        }
        ConsolePrint(T(18, "Group %s does not exist.\n"), name.c_str());
    }
}

int OptionList() {
    const std::vector<GroupInfo> groups = GroupList();
    if (groups.empty()) ConsolePrint("%s", T(15, "No groups.\n"));
    for (const GroupInfo& g : groups) {
        // The joined description is a temporary string, which lives until the end of this whole
        // call. Its c_str pointer must not be moved into a variable before the call.
        ConsolePrint(T(12, "Group %s: %d members, %s%s\n"), g.name.c_str(),
                     static_cast<int>(g.members.size()),
                     g.selectable ? T(13, "selectable") : T(14, "not selectable"),
                     g.description.empty() ? "" : (" - " + g.description).c_str());
    }
    return kGroupRoutineNothing;
}

// All checks on the name come before the description and the selection, so that a name that cannot
// be used costs the user no further input.
int OptionCreate() {
    std::string name;
    int got = ReadText(T(3, "Group name"), &name);
    if (got == -4) return kGroupRoutineCancelled;
    name = Upper(name);
    if (got != 0 || name.empty()) {
        ConsolePrint("%s", T(20, "A group name is needed.\n"));
        return kGroupRoutineNothing;
    }
    if (name[0] == '*') {
        ConsolePrint("%s", T(21, "A group name cannot begin with *.\n"));
        return kGroupRoutineNothing;
    }
    for (const GroupInfo& g : GroupList())
        if (g.name == name) {
            ConsolePrint(T(7, "Group %s exists already.\n"), name.c_str());
            return kGroupRoutineNothing;
        }
    std::string description;
    // Only a cancel stops here; an empty answer leaves the description empty and the group is
    // still made.
    got = ReadText(T(4, "Description"), &description);
    if (got == -4) return kGroupRoutineCancelled;
    if (SelectObjects(0, PromptTextFormat(T(5, "Select objects for the group"), nullptr)) <= 0)
        return kGroupRoutineNothing;
    // SelectObjects reports only whether something was picked; the entities themselves are fetched
    // from the previous selection, so nothing may start another selection between the two calls.
    const std::vector<ObjectId> entities = PreviousSelection();
    if (GroupCreate(name.c_str(), description.c_str(), 1, entities) != 0) {
        ConsolePrint("%s", T(52, "The group could not be made.\n"));
        return kGroupRoutineNothing;
    }
    ConsolePrint(T(6, "Group %s has been made with %d members.\n"), name.c_str(),
                 static_cast<int>(entities.size()));
    return 1;
}

// One routine serves both directions, with add choosing prompts, test and message. The group is
// opened for writing only after the selection is finished, so it is not held open while the user
// picks.
int OptionAddRemove(int add) {
    GroupInfo info;
    const int got = AskGroup(T(3, "Group name"), &info);
    if (got != 0) return got == -4 ? kGroupRoutineCancelled : kGroupRoutineNothing;
    if (SelectObjects(0, add ? T(24, "Select objects to add") : T(25, "Select objects to remove")) <= 0)
        return kGroupRoutineNothing;
    int changed = 0;
    ApiObject* object = nullptr;
    if (ObjectOpenTyped(&object, info.id, kOpenForWrite, 0, GroupObjectImplClassDesc()) != kStatusOk)
        return kGroupRoutineNothing;
    if (EntityGroupImpl* g = EntityGroupImplOf(object)) {
        for (ObjectId id : PreviousSelection()) {
            // Membership is judged by the snapshot AskGroup took. With 5 objects picked, 2 of them
            // already members, adding tries the other 3 and removing tries those 2; only
            // successful calls are counted.
            const bool member = std::find(info.members.begin(), info.members.end(), id) != info.members.end();
            if (add && !member && g->EntityGroupAppend(id) == kStatusOk) ++changed;
            if (!add && member && g->EntityGroupRemove(id) == kStatusOk) ++changed;
        }
    }
    IgnoreResult(ObjectClose(object));
    ConsolePrint(add ? T(26, "%d members added to %s.\n") : T(27, "%d members removed from %s.\n"), changed,
                 info.name.c_str());
    return changed;
}

int OptionExplode() {
    GroupInfo info;
    const int got = AskGroup(T(3, "Group name"), &info);
    if (got != 0) return got == -4 ? kGroupRoutineCancelled : kGroupRoutineNothing;
    ApiObject* object = nullptr;
    if (ObjectOpenTyped(&object, info.id, kOpenForWrite, 0, GroupObjectImplClassDesc()) == kStatusOk) {
        // The members are released first and the group is closed again before GroupErase works on
        // it by id. Failing to clear is not fatal: the outcome depends on GroupErase alone.
        if (EntityGroupImpl* g = EntityGroupImplOf(object)) IgnoreResult(g->EntityGroupClear());
        IgnoreResult(ObjectClose(object));
    }
    if (GroupErase(info.id) != kStatusOk) return kGroupRoutineNothing;
    ConsolePrint(T(17, "Group %s has been exploded.\n"), info.name.c_str());
    return 1;
}

int OptionRename() {
    GroupInfo info;
    int got = AskGroup(T(8, "Group name to change"), &info);
    if (got != 0) return got == -4 ? kGroupRoutineCancelled : kGroupRoutineNothing;
    std::string fresh;
    got = ReadText(T(9, "New name"), &fresh);
    if (got == -4) return kGroupRoutineCancelled;
    fresh = Upper(fresh);
    // An empty new name is passed on as null instead of ending the command here, so that all
    // refusals come back as a status and are reported in the switch below.
    const int status = GroupRename(info.name.c_str(), got == 0 && !fresh.empty() ? fresh.c_str() : nullptr);
    switch (status) {
        case kStatusOk:
            ConsolePrint(T(23, "Group %s renamed to %s.\n"), info.name.c_str(), fresh.c_str());
            return 1;
        case kGroupRenameNoName:
            ConsolePrint("%s", T(20, "A group name is needed.\n"));
            return kGroupRenameNoName;
        case kGroupRenameAnonymous:
            ConsolePrint("%s", T(21, "A group name cannot begin with *.\n"));
            return kGroupRenameAnonymous;
        default:
            ConsolePrint("%s", T(22, "The group cannot be renamed.\n"));
            return kGroupRenameRefused;
    }
}

int OptionSelectable() {
    GroupInfo info;
    const int got = AskGroup(T(3, "Group name"), &info);
    if (got != 0) return got == -4 ? kGroupRoutineCancelled : kGroupRoutineNothing;
    if (GroupSetSelectable(info.name.c_str(), info.selectable ? 0 : 1) != 0) return kGroupRoutineNothing;
    // info still holds the state from before the switch, so the wording is chosen the opposite way
    // round: a group read as selectable is reported as not selectable.
    ConsolePrint(T(16, "Group %s is now %s.\n"), info.name.c_str(),
                 info.selectable ? T(14, "not selectable") : T(13, "selectable"));
    return 1;
}

// The group of a picked object, listed.
int OptionPick() {
    if (PickEntity(T(28, "Pick an object of the group"), nullptr, 1, nullptr) <= 0)
        return kGroupRoutineNothing;
    const ObjectId picked = CurrentEntityId();
    ByteBuffer* ids = nullptr;
    int found = 0;
    if (ObjectGroupsCollect(picked, &ids) == kStatusOk && ids) {
        // The read position has to return to the start before the ids are taken out one by one;
        // the loop ends when a whole id can no longer be read.
        ByteBufferRewind(ids);
        ObjectId groupId = kNullObjectId;
        while (ByteBufferRead(ids, &groupId, sizeof groupId) == 0) {
            ConsolePrint(T(30, "Group %s\n"), NameOf(groupId).c_str());
            ++found;
        }
    }
    MemFree(ids);
    if (!found) ConsolePrint("%s", T(29, "The object is in no group.\n"));
    return kGroupRoutineNothing;
}

}  // namespace

// ---- Helpers ----------------------------------------------------------------------------------------------

std::vector<GroupInfo> GroupList() {
    std::vector<GroupInfo> out;
    ApiDictionary* dictionary = nullptr;
    if (GroupDictionaryOpen(&dictionary, 0) != kStatusOk || !dictionary) return out;
    // Names and ids are copied out first, and the iterator and dictionary are finished with before
    // any group is opened. The names must be copies, since they are used after the iterator has
    // been deleted.
    std::vector<std::pair<std::string, ObjectId>> entries;
    if (DictionaryIterator* it = ApiDictionaryNewIterator(dictionary, 1)) {
        for (; !it->Done(); it->Next()) {
            ObjectId id = kNullObjectId;
            it->Id(&id);
            entries.emplace_back(it->Name() ? it->Name() : "", id);
        }
        delete it;
    }
    IgnoreResult(ObjectClose(dictionary));
    for (const auto& [name, id] : entries) {
        GroupInfo info;
        // Dictionary entries that do not open as a group are left out silently, so the list can be
        // shorter than the dictionary.
        if (!GroupRead(id, &info)) continue;
        info.name = name;
        out.push_back(std::move(info));
    }
    return out;
}

// Refuses a name already in use, ignoring case, before building anything. Otherwise it fills a
// record with one item per entity and lets GroupFindOrCreate make the group, whose status is the
// result.
int GroupCreate(const char* name, const char* description, int selectable,
                const std::vector<ObjectId>& entities) {
    for (const GroupInfo& g : GroupList())
        if (strcasecmp(g.name.c_str(), name) == 0) return kStatusDuplicateRecordName;
    GroupRecord record{};
    record.copyFlag = static_cast<std::uint16_t>(selectable ? 1 : 0);
    std::snprintf(record.description, sizeof record.description, "%s", description ? description : "");
    for (const ObjectId id : entities) {
        ApiObject* object = nullptr;
        // An entity that cannot be opened is skipped rather than failing the whole group.
        if (ObjectOpen(&object, id, kOpenForRead, 0) != kStatusOk) continue;
        Handle64 handle{};
        ApiObjectGetHandle(object, &handle);
        IgnoreResult(ObjectClose(object));
        std::uint8_t item[kGroupItemSize];
        // Items carry the entity's handle, not its id, which is why each entity has to be opened.
        // The count is raised together with each append so that it agrees with the buffer.
        EntityGroupItemMake(item, handle, 0);
        ByteBufferAppend(&record.members, item, kGroupItemSize);
        ++record.memberCount;
    }
    ObjectId groupId = kNullObjectId;
    const int status = GroupFindOrCreate(&record, name, &groupId, kGroupChangeReset);
    // The member buffer belongs to this function and is released whether or not the group was
    // made.
    MemFree(record.members);
    return status;
}

int GroupSetSelectable(const char* name, int selectable) {
    for (const GroupInfo& g : GroupList()) {
        if (strcasecmp(g.name.c_str(), name) != 0) continue;
        ApiObject* object = nullptr;
        if (const int status = ObjectOpenTyped(&object, g.id, kOpenForWrite, 0, GroupObjectImplClassDesc());
            status != kStatusOk)
            return status;
        // This value stands if the object opens but yields no group implementation; otherwise the
        // result of setting the flag replaces it.
        int status = kStatusWrongClass;
        if (EntityGroupImpl* impl = EntityGroupImplOf(object))
            status = impl->EntityGroupSetFlags(static_cast<std::int16_t>(selectable ? 1 : 0));
        IgnoreResult(ObjectClose(object));
        return status;
    }
    return kStatusNameNotFound;
}

// Loads the entity as the current one to read its record, so the caller must not count on its own
// current entity surviving the call.
int GroupMemberEligible(ObjectId entity) {
    if (entity == kNullObjectId) return 0;
    // Live, of the current drawing, an entity.
    if (EntityLoadById(entity) != 0) return 0;
    const LegacyEntityRecord& r = EntityRecord();
    // The fields are copied out because r refers to the current entity's record, which is released
    // before the tests are made.
    const int type = r.TypeCode;
    const int layer = r.LayerIndex;
    const int space = r.PaperSpace;
    IgnoreResult(CurrentObjectRelease());
    if (type <= 0) return 0;
    // On a layer that exists, on and not frozen.
    LegacyTableHandle* layers = LegacyTableHandleOf(kLegacyTableLayer);
    if (!layers || layers->tableId == kNullObjectId) return 0;
    LegacyTableEntry entry{};
    if (layer < 0 || LegacyTableFetch(layers, layer, &entry) != 0 || (entry.flags & 0x80)) return 0;
    if (entry.colorIndex == kGroupMissingLayerMark) return 0;
    if (entry.colorIndex <= 0 || (entry.flags & 0x01)) return 0;
    // In the current space.
    if ((space ? 1 : 0) != (PaperSpaceActive() ? 1 : 0)) return 0;
    return 1;
}

// ---- The operations ---------------------------------------------------------------------------------------

SelectionSet* GroupSelectByName() {
    for (;;) {
        std::string answer;
        if (ReadText(T(10, "Group names"), &answer) != 0) return nullptr;
        answer = Upper(answer);
        SelectionSet* set = SelSetNew();
        if (!set) return nullptr;
        int matched = 0;
        for (const GroupInfo& g : GroupList()) {
            if (!WildcardMatchList(g.name.c_str(), answer.c_str())) continue;
            // Counted before the selectable test, so a pattern that matches only unselectable
            // groups ends the question too and the set comes back empty.
            ++matched;
            if (!g.selectable) {
                ConsolePrint(T(19, "Group %s is not selectable.\n"), g.name.c_str());
                continue;
            }
            AddMembers(g, set);
        }
        if (matched) return set;
        // Each round makes its own set, so the unused one is deleted before asking again.
        SelSetDelete(set);
        ConsolePrint("%s", T(11, "No group matches.\n"));
    }
}

int GroupSelectionOption(SelectionSet* set) {
    SelectionSet* found = GroupSelectByName();
    if (!found) return 0;
    std::int32_t cursor = -1;
    SelectionMember member;
    int added = 0;
    while (SelSetNext(found, &cursor, &member) == 0) {
        if (member.entity <= 6) continue;
        // Members already in the caller's set are not counted: if the names bring 4 entities and 3
        // are there already, one is added and the answer is 1; with all 4 there it is 0.
        if (SelSetFind(set, SelSetMemberMake(nullptr, member.entity, nullptr)) >= 0) continue;
        if (SelSetAdd(set, member.entity, nullptr, nullptr, 0) >= 0) ++added;
    }
    SelSetDelete(found);
    return added > 0 ? 1 : 0;
}

// Without cycle and by_name, every selectable group of the entity is added and their number
// returned, even if no member was new. With cycle, one group is taken per call and the number of
// the entity's groups is returned; a negative cycle starts again from the first. With by_name, the
// remembered name takes precedence over the index. 0 means no group, or nothing added.
int GroupMembersCollect(ObjectId entity, SelectionSet* set, int cycle, int by_name) {
    ByteBuffer* ids = nullptr;
    std::vector<ObjectId> groups;
    if (ObjectGroupsCollect(entity, &ids) == kStatusOk && ids) {
        ByteBufferRewind(ids);
        ObjectId groupId = kNullObjectId;
        while (ByteBufferRead(ids, &groupId, sizeof groupId) == 0) groups.push_back(groupId);
    }
    MemFree(ids);
    if (groups.empty()) return 0;
    if (cycle < 0) g_cycleIndex = 0;
    const int count = static_cast<int>(groups.size());
    for (int attempt = 0; attempt < 2; ++attempt) {
        // With two selectable groups A and B that each bring new members, a call with cycle -1
        // takes index 0 (A) and the next with cycle 1 takes index 1 (B). That leaves the index at
        // 2, which wraps to 0 here, so the third call is back at A.
        if (cycle && g_cycleIndex >= count) g_cycleIndex = 0;
        int handled = 0, added = 0;
        for (int i = 0; i < count; ++i) {
            GroupInfo info;
            if (!GroupRead(groups[i], &info) || !info.selectable) continue;
            info.name = NameOf(groups[i]);
            bool take = true;
            if (by_name && !g_cycleName.empty())
                take = strcasecmp(info.name.c_str(), g_cycleName.c_str()) == 0;
            else if (cycle)
                take = i == g_cycleIndex;
            if (!take) continue;
            ++handled;
            added += AddMembers(info, set);
            // Setting the name inside the loop also narrows the rest of it: on a by_name call with
            // no cycle and no remembered name, the first selectable group is taken and later ones
            // must then match its name.
            if (cycle || by_name) g_cycleName = info.name;
        }
        // Plain calls leave before the index moves, so they do not disturb a cycle in progress.
        if (!cycle && !by_name) return handled;
        ++g_cycleIndex;
        // Success means that new entities came in. A group that is unselectable or wholly in the
        // set already falls through to the second attempt.
        if (added > 0) return cycle ? count : 1;
        // Nothing added: the search starts again once from the first group.
        g_cycleIndex = 0;
        g_cycleName.clear();
    }
    return 0;
}

int GroupCommandLine() {
    InputRequest r{};
    r.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
    // The keyword list and the bracketed prompt name the same eight options. A new option has to
    // be added to both and given its own case in the switch.
    r.keywords = T(1, "List Create Add Remove Explode Rename Selectable Pick");
    r.prompt = PromptTextFormat(T(2, "Group option [List/Create/Add/Remove/Explode/Rename/Selectable/Pick]"),
                                nullptr);
    const int option = InputGetOption(&r);
    switch (option) {
        case kInputCancel:
            return kGroupRoutineCancelled;
        case kGroupOptList:
            return OptionList();
        case kGroupOptCreate:
            return OptionCreate();
        case kGroupOptAdd:
            return OptionAddRemove(1);
        case kGroupOptRemove:
            return OptionAddRemove(0);
        case kGroupOptExplode:
            return OptionExplode();
        case kGroupOptRename:
            return OptionRename();
        case kGroupOptSelectable:
            return OptionSelectable();
        case kGroupOptPick:
            return OptionPick();
        // An empty answer is allowed by the flags and ends up here, so pressing return lists the
        // groups.
        default:
            return OptionList();
    }
}

int GroupDialogCommand() {
    const int previous = UndoStateGet();
    // The marker is recorded before the option runs, so that whatever the command changes follows
    // it in the undo log.
    UndoRecordMark(kGroupDialogUndoMarker);
    const int result = GroupCommandLine();
    (void)previous;
    return result == kGroupRoutineCancelled ? 0 : 0;
}

// Connects this module to object selection: the name option and the taking along of group members
// reach these functions through the two hooks, so this has to run before they are wanted.
void GroupCommandInstall() {
    GroupSelectionOptionSet(&GroupSelectionOption);
    GroupMembersCollectHookSet(&GroupMembersCollect);
}

// Forgets the cycle, so that a later call by name is not tied to a group remembered from before.
void GroupCommandReset() {
    g_cycleIndex = 0;
    g_cycleName.clear();
}

}  // namespace drafter
