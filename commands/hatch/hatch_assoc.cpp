// Associative hatches: the link data both ways, HATCHEDIT and the update of linked hatches.
#include "commands/hatch/hatch_assoc.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/hatch/boundary_edges.h"
#include "commands/hatch/boundary_pick.h"
#include "commands/hatch/boundary_trace.h"
#include "commands/hatch/hatch_command.h"
#include "commands/hatch/hatch_from_chains.h"
#include "commands/hatch/hatch_generate.h"
#include "commands/hatch/hatch_pattern.h"
#include "commands/modify/insert_support.h"
#include "commands/modify/marker_points.h"
#include "database/core/api_object.h"
#include "database/core/object_open.h"
#include "database/core/open_helpers.h"
#include "database/tables/legacy_table.h"
#include "display/entity_redraw.h"
#include "display/highlight_control.h"
#include "editing/current_entity.h"
#include "editing/entity_append.h"
#include "editing/entity_chain.h"
#include "editing/entity_reader.h"
#include "editing/ext_data_list.h"
#include "editing/legacy_ids.h"
#include "editing/legacy_tables.h"
#include "editing/selection_set.h"
#include "entities/ext_data.h"
#include "foundation/char_class.h"
#include "foundation/format.h"
#include "foundation/handle_values.h"
#include "foundation/memory.h"
#include "foundation/message_file.h"
#include "geometry/view_services.h"
#include "input/input_services.h"
#include "input/object_select.h"
#include "input/point_input.h"
#include "input/request_channel.h"
#include "input/value_readers.h"

namespace drafter {

namespace {

// Item kinds (group code - 1000).
constexpr std::uint8_t kText = 0;
constexpr std::uint8_t kApp = 1;
constexpr std::uint8_t kControl = 2;
constexpr std::uint8_t kHandle = 5;
constexpr std::uint8_t kPoint = 10;
constexpr std::uint8_t kWorldPosition = 11;
constexpr std::uint8_t kReal = 40;
constexpr std::uint8_t kInt16 = 70;

using Items = std::vector<ExtDataItem>;

// Objects with hatch data that changed and wait for an update. HatchAssocStart or
// HatchUpdateSetCopy creates the set, Notifier adds to it, Update empties it and HatchAssocStop
// deletes it; while it is null, Notifier only passes events on.
SelectionSet* g_pending = nullptr;
std::int32_t g_stateWord = 0;
// Members that the last GroupsFromParsed could not find alive. RebuildHatch reads it right after
// HatchAssocReadOf, because a hatch with a lost member may not stay associative.
int g_missing = 0;
// Layer and colour of the hatch being rebuilt, taken before it is erased and put on its
// replacement.
int g_oldLayer = 0;
int g_oldColour = 256;
// Tallies of the running update or edit. Both entry points zero them before any hatch is rebuilt,
// so they describe the latest run only.
HatchUpdateCounts g_counts{};
// Nonzero makes HatchWriteItems begin the data with kHatchLinkHatchRebuilt instead of
// kHatchLinkHatch.
int g_rebuildWord = 0;
// The slots' notifiers before ours.
EditorEventNotifier g_previous[kEditorEventCount] = {};
// Event numbers count from 1, so event 11 keeps its earlier notifier in g_previous[10].
constexpr int kSubscribed[] = {11, 13, 9, 8, 4, 1};

const char* Msg(int item, const char* fallback) {
    return MsgTextOr(kHatchAssocGroup, item, fallback);
}

// The items are copied bit by bit and a text item owns a MemAlloc block, which the vector's
// destructor does not release. An Items must therefore end here or be handed on to a function that
// consumes it.
void ItemsFree(Items* v) {
    for (ExtDataItem& i : *v) ExtDataItemClear(&i);
    v->clear();
}

// The payload starts zeroed. With kExtDataItemEmpty this is also the state left behind in a slot
// whose content has moved elsewhere.
ExtDataItem Make(std::uint8_t kind) {
    ExtDataItem item{};
    item.Kind = kind;
    return item;
}
ExtDataItem MakeText(const char* text) {
    ExtDataItem item = Make(kText);
    const std::size_t n = std::strlen(text);
    // The item owns its own copy of the text. The block has room for the terminator, but the
    // stored length leaves it out: "abc" takes 4 bytes and gives length 3.
    item.Value.string.text = static_cast<char*>(MemAlloc(n + 1));
    std::memcpy(item.Value.string.text, text, n + 1);
    item.Value.string.length = static_cast<std::int32_t>(n);
    return item;
}
ExtDataItem MakeControl(int value) {
    ExtDataItem item = Make(kControl);
    item.Value.control = static_cast<std::uint8_t>(value);
    return item;
}
ExtDataItem MakeInt16(int value) {
    ExtDataItem item = Make(kInt16);
    item.Value.int16 = static_cast<std::int16_t>(value);
    return item;
}
ExtDataItem MakeReal(double value) {
    ExtDataItem item = Make(kReal);
    item.Value.real = value;
    return item;
}
ExtDataItem MakeHandle(const std::uint8_t* handle) {
    ExtDataItem item = Make(kHandle);
    std::memcpy(item.Value.handle, handle, 8);
    return item;
}
ExtDataItem MakePoint(std::uint8_t kind, const Point3& p) {
    ExtDataItem item = Make(kind);
    item.Value.point[0] = p.x;
    item.Value.point[1] = p.y;
    item.Value.point[2] = p.z;
    return item;
}

// With a null text any string item matches; an item of the text kind without a string never does.
bool IsText(const ExtDataItem& i, const char* text) {
    return i.Kind == kText && i.Value.string.text && (!text || std::strcmp(i.Value.string.text, text) == 0);
}
bool IsControl(const ExtDataItem& i, int value) {
    return i.Kind == kControl && i.Value.control == value;
}
bool IsMarker(const ExtDataItem& i) {
    return i.Kind == kInt16 && i.Value.int16 == kHatchAssocMarker;
}

// The eight bytes run from most to least significant. For example 00 00 00 00 00 00 01 2A gives
// high 0 and low 0x12A.
Handle64 HandleOfBytes(const std::uint8_t* b) {
    Handle64 h;
    h.high = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    h.low = (std::uint32_t{b[4]} << 24) | (std::uint32_t{b[5]} << 16) | (std::uint32_t{b[6]} << 8) | b[7];
    return h;
}

// Gives the null id both for an all-zero handle and for one that names no object, so callers need
// a single test. Whether the object is erased is a separate question, answered by Live.
ObjectId IdOfHandle(const std::uint8_t* bytes) {
    ObjectId id = kNullObjectId;
    if (HandleBytesIsZero(bytes)) return kNullObjectId;
    return ObjectIdFromHandle(HandleOfBytes(bytes), &id) ? id : kNullObjectId;
}

bool Live(ObjectId id) {
    // EntityIdIsLive answers 0 for a live entity, hence the comparison.
    return id != kNullObjectId && EntityIdIsLive(id) == 0;
}

// ---- Applications ----

// The legacy index of the application, registered first when create is set; -1 when none.
int AppIndex(const char* name, bool create) {
    LegacyTableHandle* table = LegacyTableHandleOf(kLegacyTableAppId);
    if (!table || table->tableId == kNullObjectId) return -1;
    LegacyTableEntry entry{};
    int index = TableLookupByNameInTables(table, name, &entry);
    if (index >= 0 || !create) return index;
    entry = LegacyTableEntry{};
    // The bound leaves the last byte of the name field for the terminator.
    StrCopyBounded(entry.name, name, sizeof entry.name - 1);
    LegacyTableStore(table, LegacyTableCount(table), &entry);
    // The index is looked up again instead of taken from the count, so a failed store also shows
    // up as a negative result.
    return TableLookupByNameInTables(table, name, &entry);
}

// ---- The items of an object ----

void ReadList(ExtDataList* list, Items* out) {
    ExtDataItem item = Make(kExtDataItemEmpty);
    if (!ExtDataReadNext(list, &item)) return;
    while (ExtDataReadItem(list, &item)) {
        out->push_back(item);
        // The item just pushed now belongs to out, so the scratch item starts blank; otherwise the
        // next read would work on a string that out already owns.
        item = Make(kExtDataItemEmpty);
    }
}

void ListOfObject(ApiObject* object, ExtDataList* list) {
    // The list is set up even when there is no object or no data, so the caller can read it and
    // must release it with ObjectPairRelease in every case.
    ExtDataListInit(list);
    const ObjectBase* own = object ? DbObjectGetExtData(ObjectImpl(object)) : nullptr;
    if (own) ExtDataStoreAssign(static_cast<ExtDataStore*>(list->ListObject), own);
}

// The items of an object (erased ones too) → false when it does not open.
bool ReadItems(ObjectId id, Items* out) {
    if (id == kNullObjectId) return false;
    ApiObject* object = nullptr;
    // The last argument admits erased objects. MarkedHatches depends on it: the links of an erased
    // boundary object still tell which hatches to update.
    if (OpenObjectOfKind(&object, id, kOpenForRead, 1) != kStatusOk) {
        // The current entity may hold it open: its record's list serves then.
        if (id != CurrentEntityId()) return false;
        ReadList(&EntityRecord().ExtData, out);
        return true;
    }
    ExtDataList list{};
    ListOfObject(object, &list);
    ReadList(&list, out);
    ObjectPairRelease(&list);
    IgnoreResult(ObjectClose(object));
    return true;
}

// Writes the items (consumed) as the object's whole extended data → false when it does not open.
bool WriteItems(ObjectId id, Items* items, int erased) {
    // The current entity may still be held open, which could block opening the same object for
    // writing, so it is let go first.
    IgnoreResult(CurrentObjectRelease());
    ApiObject* object = nullptr;
    if (OpenObjectOfKind(&object, id, kOpenForWrite, erased) != kStatusOk) {
        // The items are consumed on failure too; callers must not free them after this call.
        ItemsFree(items);
        return false;
    }
    ExtDataList list{};
    ExtDataItem scratch = Make(kExtDataItemEmpty);
    ExtDataListInit(&list);
    ExtDataListRewind(&list, &scratch);
    for (ExtDataItem& i : *items) ExtDataAppend(&list, &i);
    // The list has taken over the contents through ExtDataAppend, so the vector is only emptied.
    // ItemsFree here would release strings the list still uses.
    items->clear();
    const bool empty = ExtDataRemaining(&list) == 0;
    // With no items left the object gets a null instead of an empty list.
    DbObjectReplaceExtData(ObjectImpl(object), empty ? nullptr : list.ListObject);
    ObjectPairRelease(&list);
    IgnoreResult(ObjectClose(object));
    return true;
}

using Span = ExtDataItemSection;
// In the result, app is the index of the application's name item, begin the first item after it
// and end one past the last. For the items A, a1, B, b1, b2 the section of B is app 2, begin 3,
// end 5; a negative app or begin means there is no section. The indexes hold only until the items
// change.
Span FindSection(const Items& items, int app) {
    return ExtDataSectionFind(items, app);
}

// The items with the section replaced by section (consumed; empty: the section goes with its name).
Items Replaced(Items* items, const Span& s, int app, Items* section) {
    Items out;
    // Writes the name item and then the new content. An empty section writes neither, which is how
    // a section is deleted. The contents move into out, so section is only cleared, not freed.
    auto put = [&] {
        if (section->empty()) return;
        ExtDataItem a = Make(kApp);
        a.Value.index = static_cast<std::int16_t>(app);
        out.push_back(a);
        for (ExtDataItem& i : *section) out.push_back(i);
        section->clear();
    };
    for (int i = 0; i < static_cast<int>(items->size()); ++i) {
        // The new section takes the place of the old one, so the order of the other applications'
        // data is kept. For A, a1, a2, B, b1 with the section of A replaced by x, the result is A,
        // x, B, b1; with an empty section it is B, b1.
        if (i == s.app) {
            put();
            // Callers that reuse items of the old section have blanked their slots by now, so only
            // what was not reused is released.
            for (int j = s.app; j < s.end; ++j) ExtDataItemClear(&(*items)[j]);
            // The loop's own increment then lands on s.end, the first item after the old section.
            i = s.end - 1;
            continue;
        }
        out.push_back((*items)[i]);
    }
    // Without an old section the new one goes to the end.
    if (s.app < 0) put();
    items->clear();
    return out;
}

// ---- Link data of a boundary object ----

struct Link {
    bool valid = false;
    std::vector<int> handles;  // indexes of the handle items
    // Index of the closing control item, or -1 when the data stops without one; LinkAddItems then
    // supplies it.
    int close = -1;
};
// Expects a text, control 0, the marker, handles and control 1. Only the first three are required;
// other kinds between the handles are passed over. With begin 1 and two handles the result is
// handles {4, 5} and close 6. It holds indexes into items, so it is of no use once those are moved
// or freed.
Link ParseLink(const Items& items, const Span& s) {
    Link l;
    if (s.begin < 0 || s.end - s.begin < 3) return l;
    if (!IsText(items[s.begin], nullptr) || !IsControl(items[s.begin + 1], 0) ||
        !IsMarker(items[s.begin + 2]))
        return l;
    for (int i = s.begin + 3; i < s.end; ++i) {
        if (items[i].Kind == kHandle)
            l.handles.push_back(i);
        else if (IsControl(items[i], 1)) {
            l.close = i;
            break;
        }
    }
    l.valid = true;
    return l;
}

// ---- Data of a hatch ----

struct Parsed {
    // Set only after the last item has been checked. Fields read before a parse broke off keep
    // their values, which HatchAssocSettingsRead makes use of.
    bool complete = false;
    HatchAssocRecord record{};
    struct Group {
        int flags;
        std::vector<std::array<std::uint8_t, 8>> handles;
    };
    std::vector<Group> groups;
};

// Both opening texts are accepted, since a rebuilt hatch carries the second one.
bool HatchLinkText(const ExtDataItem& i) {
    return IsText(i, kHatchLinkHatch) || IsText(i, kHatchLinkHatchRebuilt);
}

// The style is the position of the word in the keyword list of the message file. With the fallback
// list "Outer" gives 1. The match is exact in case and length, and a word not in the list gives 0.
int StyleOfKeyword(const char* text) {
    const char* keywords = MsgTextOr(kHatchPatternGroup, kPatternStyleKeywords, "Normal Outer Ignore");
    int word = 0;
    const std::size_t n = std::strlen(text);
    for (const char* c = keywords; *c;) {
        while (*c == ' ') ++c;
        const char* start = c;
        while (*c && *c != ' ') ++c;
        if (c > start && static_cast<std::size_t>(c - start) == n && std::strncmp(start, text, n) == 0)
            return word;
        if (c > start) ++word;
    }
    return 0;
}

// The reverse of StyleOfKeyword. A style outside the list gives an empty text, which
// StyleOfKeyword reads back as 0.
std::string KeywordOfStyle(int style) {
    const char* keywords = MsgTextOr(kHatchPatternGroup, kPatternStyleKeywords, "Normal Outer Ignore");
    int word = 0;
    for (const char* c = keywords; *c;) {
        while (*c == ' ') ++c;
        const char* start = c;
        while (*c && *c != ' ') ++c;
        if (c > start) {
            if (word == style) return std::string(start, c);
            ++word;
        }
    }
    return "";
}

// Reads the items in the very order HatchWriteItems writes them, so a change to one needs the same
// change in the other. A named pattern with one group of two handles takes 14 items: three of
// heading, name, two reals, style, group count, flags, member count, two handles, closing control
// and point. A user-defined pattern has one more, the double-hatch flag.
Parsed ParseHatch(const Items& items, const Span& s) {
    Parsed p;
    int i = s.begin;
    const int end = s.end;
    // Gives null past the section's end, so data cut short ends the parse at the next check and
    // nothing is read from the following application.
    auto at = [&](int k) -> const ExtDataItem* { return k >= 0 && k < end ? &items[k] : nullptr; };
    if (i < 0 || !at(i + 2)) return p;
    if (!HatchLinkText(items[i]) || !IsControl(items[i + 1], 0) || !IsMarker(items[i + 2])) return p;
    i += 3;
    const ExtDataItem* name = at(i++);
    if (!name || name->Kind != kText || !name->Value.string.text) return p;
    StrCopyBounded(p.record.name, name->Value.string.text, sizeof p.record.name - 1);
    const bool user = HatchPatternIsUserDefined(p.record.name) != 0;
    const ExtDataItem* r1 = at(i++);
    const ExtDataItem* r2 = at(i++);
    if (!r1 || !r2 || r1->Kind != kReal || r2->Kind != kReal) return p;
    // The first real has two meanings: the line spacing of a user-defined pattern or the scale of
    // a named one. The field that was not stored gets 1.0.
    if (user) {
        p.record.spacing = r1->Value.real;
        p.record.scale = 1.0;
    } else {
        p.record.scale = r1->Value.real;
        p.record.spacing = 1.0;
    }
    p.record.angle = r2->Value.real;
    // Only user-defined patterns store this item. Reading it for the others would take the style
    // text in its place and end the parse.
    if (user) {
        const ExtDataItem* d = at(i++);
        if (!d || d->Kind != kInt16) return p;
        p.record.doubleHatch = d->Value.int16;
    }
    const ExtDataItem* style = at(i++);
    if (!style || style->Kind != kText) return p;
    p.record.style = style->Value.string.text ? StyleOfKeyword(style->Value.string.text) : 0;
    const ExtDataItem* count = at(i++);
    // A hatch without groups has nothing it could be linked to, so a count of zero makes the data
    // incomplete.
    if (!count || count->Kind != kInt16 || count->Value.int16 <= 0) return p;
    for (int g = 0; g < count->Value.int16; ++g) {
        const ExtDataItem* flags = at(i++);
        const ExtDataItem* members = at(i++);
        if (!flags || !members || flags->Kind != kInt16 || members->Kind != kInt16 ||
            members->Value.int16 < 0)
            return p;
        Parsed::Group group{flags->Value.int16, {}};
        for (int m = 0; m < members->Value.int16; ++m) {
            const ExtDataItem* h = at(i++);
            // One wrong item ends the whole parse, because the items after it could no longer be
            // told apart by position.
            if (!h || h->Kind != kHandle) return p;
            std::array<std::uint8_t, 8> bytes{};
            std::memcpy(bytes.data(), h->Value.handle, 8);
            group.handles.push_back(bytes);
        }
        p.groups.push_back(std::move(group));
    }
    const ExtDataItem* close = at(i++);
    const ExtDataItem* point = at(i++);
    if (!close || !IsControl(*close, 1) || !point || point->Kind != kPoint) return p;
    p.record.point = Point3(point->Value.point[0], point->Value.point[1], point->Value.point[2]);
    p.complete = true;
    return p;
}

// The parsed data of a hatch → false when it has none.
bool HatchDataOf(ObjectId hatch, Parsed* out) {
    Items items;
    if (!ReadItems(hatch, &items)) return false;
    const Span s = FindSection(items, AppIndex(kHatchAppName, false));
    *out = ParseHatch(items, s);
    // The record is given the id even when its data is incomplete. The return value, not the
    // record, tells whether the rest can be used.
    out->record.hatch = hatch;
    ItemsFree(&items);
    return out->complete;
}

// The groups of parsed data into the group list; members found through their handles (checked when
// check is set) and added to set.
void GroupsFromParsed(const Parsed& p, SelectionSet* set, bool check) {
    // There is one group list for the whole program, so each read replaces the groups of the hatch
    // read before. Callers must finish with one hatch before they read the next.
    BoundaryGroupsFree();
    g_missing = 0;
    for (const Parsed::Group& g : p.groups) {
        BoundaryGroup* group = BoundaryGroupNew(g.flags);
        if (!group) return;
        for (const auto& h : g.handles) {
            const ObjectId id = IdOfHandle(h.data());
            // A member that is erased or cannot be found is counted and left out, though its group
            // stays. Without check it is kept, so its handle survives even with a null id.
            if (check && !Live(id)) {
                ++g_missing;
                continue;
            }
            GroupMemberAdd(group, h.data(), id);
            if (set && id != kNullObjectId) SelSetAdd(set, id, nullptr, nullptr, 0);
        }
    }
}

bool InSet(SelectionSet* set, ObjectId id) {
    if (!set || SelSetIsClosed(set)) return false;
    SelectionMember m;
    m.entity = id;
    return SelSetContains(set, m) != 0;
}

// Copies the ids out, so the caller may change, empty or delete the set while it goes through
// them. Update does so with the pending set.
std::vector<ObjectId> Members(SelectionSet* set) {
    std::vector<ObjectId> out;
    if (!set || SelSetIsClosed(set)) return out;
    SelectionMember m;
    for (std::int32_t cursor = -1; SelSetNext(set, &cursor, &m) == 0;)
        if (m.entity != kNullObjectId) out.push_back(m.entity);
    return out;
}

}  // namespace

// ---- Reading
// ------------------------------------------------------------------------------------------------

namespace {

int KindOfItems(const Items& items) {
    const Span h = FindSection(items, AppIndex(kHatchAppName, false));
    // Hatch data is tested first, so an object carrying both kinds of data counts as a hatch.
    if (h.begin >= 0 && ParseHatch(items, h).complete) return kHatchAssocHatch;
    const Link l = ParseLink(items, FindSection(items, AppIndex(kHatchLinkAppName, false)));
    // Link data without a single handle left does not make an object a boundary.
    return l.valid && !l.handles.empty() ? kHatchAssocBoundary : kHatchAssocNone;
}

// The items of a list (read again from its start).
void ItemsOfList(ExtDataList* list, Items* out) {
    ReadList(list, out);
}

// The list's items replaced by items (consumed).
void ListFromItems(ExtDataList* list, Items* items) {
    ExtDataList fresh{};
    ExtDataItem scratch = Make(kExtDataItemEmpty);
    ExtDataListInit(&fresh);
    ExtDataListRewind(&fresh, &scratch);
    for (ExtDataItem& i : *items) ExtDataAppend(&fresh, &i);
    items->clear();
    // Saved before the release, because the old list is gone after it.
    const std::uint16_t flags = list->Flags;
    ObjectPairRelease(list);
    *list = fresh;
    // The list now holds data and differs from what was read, so the no-data flag is cleared and
    // the changed flag set; the other flags are carried over.
    list->Flags = static_cast<std::uint16_t>((flags & ~kExtDataListNoData) | kExtDataListChanged);
}

}  // namespace

// Answers none while the hatch command runs, whatever the object holds. Code that needs the true
// kind must see HatchCommandRunning at zero.
int HatchAssocKindOf(ObjectId entity) {
    if (HatchCommandRunning() || entity == kNullObjectId) return kHatchAssocNone;
    Items items;
    if (!ReadItems(entity, &items)) return kHatchAssocNone;
    const int kind = KindOfItems(items);
    ItemsFree(&items);
    return kind;
}

int HatchAssocKindOfList(ExtDataList* list) {
    if (HatchCommandRunning() || !list) return kHatchAssocNone;
    Items items;
    ItemsOfList(list, &items);
    const int kind = KindOfItems(items);
    ItemsFree(&items);
    return kind;
}

// Works on a list that is already in memory instead of opening an object. The record is filled
// with whatever could be read even when 0 is returned, and its point stays in world coordinates,
// unlike that of HatchAssocReadOf.
int HatchAssocReadList(ExtDataList* list, SelectionSet* set, HatchAssocRecord* record) {
    if (!list) return 0;
    Items items;
    ItemsOfList(list, &items);
    Parsed p = ParseHatch(items, FindSection(items, AppIndex(kHatchAppName, false)));
    ItemsFree(&items);
    if (record) *record = p.record;
    if (!p.complete) return 0;
    GroupsFromParsed(p, set, true);
    return 1;
}

int HatchAssocKind() {
    return HatchAssocKindOf(CurrentEntityId());
}

int HatchAssocReadOf(ObjectId hatch, SelectionSet* set, HatchAssocRecord* record) {
    Parsed p;
    const bool complete = HatchDataOf(hatch, &p);
    if (record) {
        *record = p.record;
        Point3 user;
        // The data stores the point in world coordinates, while tracing and HatchAssocWrite take
        // it in the plane of the current UCS. HatchAssocWrite converts it back, so reading and
        // writing leave the stored point in place.
        PointWorldToUcsPlane(&p.record.point, &user);
        record->point = user;
    }
    if (!complete) return 0;
    GroupsFromParsed(p, set, true);
    return 1;
}

int HatchAssocRead(SelectionSet* set, HatchAssocRecord* record) {
    return HatchAssocReadOf(CurrentEntityId(), set, record);
}

// With a record given, a current entity that is linked to a hatch is replaced by the first hatch
// its links lead to; without links it is read as a hatch itself. Members are not checked, so the
// groups may hold null ids.
int HatchAssocReadQuick(SelectionSet* set, HatchAssocRecord* record) {
    ObjectId hatch = CurrentEntityId();
    if (record) {
        ObjectId linked[1];
        // The limit of 1 makes the result 1 for an object linked to several hatches too.
        if (HatchAssocLinkedHatches(hatch, linked, 1) == 1) hatch = linked[0];
    }
    Parsed p;
    const bool complete = HatchDataOf(hatch, &p);
    if (record) *record = p.record;
    if (!complete) return 0;
    GroupsFromParsed(p, set, false);
    return 1;
}

int HatchAssocSettingsRead(HatchAssocRecord* record) {
    Parsed p;
    HatchDataOf(CurrentEntityId(), &p);
    // A name is enough to hand out the settings. With data cut short after the name the record is
    // still filled, but the return value is 0.
    if (!p.record.name[0]) return 0;
    if (record) {
        std::memcpy(record->name, p.record.name, sizeof record->name);
        record->scale = p.record.scale;
        record->spacing = p.record.spacing;
        record->angle = p.record.angle;
        record->style = p.record.style;
        record->doubleHatch = p.record.doubleHatch;
    }
    return p.complete ? 1 : 0;
}

int HatchAssocMissingMembers() {
    return g_missing;
}

// Fills out with the different hatches the link data names, up to max. Handles A, A, B with room
// for four give 2. The ids are not tested for being alive, so callers that need live hatches check
// them.
int HatchAssocLinkedHatches(ObjectId entity, ObjectId* out, int max) {
    Items items;
    if (!ReadItems(entity, &items)) return 0;
    const Link l = ParseLink(items, FindSection(items, AppIndex(kHatchLinkAppName, false)));
    int n = 0;
    for (int i : l.handles) {
        const ObjectId id = IdOfHandle(items[i].Value.handle);
        if (id == kNullObjectId) continue;
        bool seen = false;
        for (int k = 0; k < n; ++k) seen = seen || out[k] == id;
        if (!seen && n < max) out[n++] = id;
    }
    ItemsFree(&items);
    return n;
}

// Registers the three application names ahead of time. The writing functions also register the
// names they need, so calling this twice or not at all does no harm to them.
void HatchAssocAppsRegister() {
    IgnoreResult(AppIndex(kHatchAppName, true));
    IgnoreResult(AppIndex(kHatchLinkAppName, true));
    IgnoreResult(AppIndex(kHatchPointAppName, true));
}

// -1 means no valid link data or an object that does not open, while 0 means link data whose
// handles are all gone. Repeated and unresolved handles count as well.
int HatchLinkHandleCount(ObjectId entity) {
    Items items;
    if (!ReadItems(entity, &items)) return -1;
    const Link l = ParseLink(items, FindSection(items, AppIndex(kHatchLinkAppName, false)));
    const int n = l.valid ? static_cast<int>(l.handles.size()) : -1;
    ItemsFree(&items);
    return n;
}

// ---- Writing
// ------------------------------------------------------------------------------------------------

namespace {

// The link data with the new handle (an equal old one replaced, no repeat) → false without the application.
bool LinkAddItems(Items* itemsIn, const std::uint8_t* oldHandle, const std::uint8_t* newHandle,
                  const char* linkText, Items* result) {
    Items& items = *itemsIn;
    const int app = AppIndex(kHatchLinkAppName, true);
    // The items are consumed on this path too, as on success.
    if (app < 0) {
        ItemsFree(&items);
        return false;
    }
    const Span s = FindSection(items, app);
    const Link l = ParseLink(items, s);
    Items section;
    if (l.valid) {
        // The old section, its handles replaced or kept, the new one added once.
        bool present = false;
        // Examples of the result: handles A, B with old A and new C become C, B. Handles A, C with
        // the same change become just C, since the replaced A makes the second C a repeat. Handle
        // A with a zero old handle and new B becomes A, B.
        for (int i = s.begin; i < s.end; ++i) {
            ExtDataItem& it = items[i];
            if (it.Kind == kHandle) {
                // A zero old handle means there is nothing to replace. Without this test a stored
                // all-zero handle would be taken for a match.
                if (!HandleBytesIsZero(oldHandle) && std::memcmp(it.Value.handle, oldHandle, 8) == 0)
                    std::memcpy(it.Value.handle, newHandle, 8);
                if (std::memcmp(it.Value.handle, newHandle, 8) == 0) {
                    if (present) {
                        ExtDataItemClear(&it);
                        continue;
                    }
                    present = true;
                }
            }
            // The new handle must go in before the closing control, because ParseLink stops there
            // and would not see it afterwards.
            if (!present && i == l.close) {
                section.push_back(MakeHandle(newHandle));
                present = true;
            }
            section.push_back(it);
            // The content has moved to section; blanking the slot keeps Replaced from releasing it
            // when it clears the old section.
            it = Make(kExtDataItemEmpty);
        }
        // Data that stopped without its closing control is completed here, with the handle put
        // before it as above.
        if (l.close < 0) {
            if (!present) section.push_back(MakeHandle(newHandle));
            section.push_back(MakeControl(1));
        }
    } else {
        // Other items of our application (none expected) go; the data is made afresh.
        section.push_back(MakeText(linkText ? linkText : kHatchLinkBoundary));
        section.push_back(MakeControl(0));
        section.push_back(MakeInt16(kHatchAssocMarker));
        section.push_back(MakeHandle(newHandle));
        section.push_back(MakeControl(1));
    }
    *result = Replaced(&items, s, app, &section);
    return true;
}

}  // namespace

// Links a boundary object to newHatch, in place of oldHatch if that one is named in its data. A
// null oldHatch means a plain addition. linkText matters only when the object has no valid link
// data yet. Returns 0 when written and -1 otherwise.
int ObjectHatchLinkAdd(ObjectId object, ObjectId oldHatch, ObjectId newHatch, const char* linkText) {
    if (object == kNullObjectId || newHatch == kNullObjectId) return -1;
    std::uint8_t newHandle[8], oldHandle[8];
    ExtDataHandleBytesOfId(newHatch, newHandle);
    if (oldHatch != kNullObjectId)
        ExtDataHandleBytesOfId(oldHatch, oldHandle);
    else
        HandleBytesClear(oldHandle);
    Items items;
    if (!ReadItems(object, &items)) return -1;
    Items out;
    if (!LinkAddItems(&items, oldHandle, newHandle, linkText, &out)) return -1;
    return WriteItems(object, &out, 0) ? 0 : -1;
}

// Does the same on a list in memory, leaving it to the caller to store the list. A null old handle
// stands for a plain addition.
int HatchLinkAddToList(ExtDataList* list, const std::uint8_t* oldHandle, const std::uint8_t* newHandle,
                       const char* linkText) {
    if (!list || !newHandle) return -1;
    std::uint8_t none[8] = {};
    Items items;
    ItemsOfList(list, &items);
    Items out;
    if (!LinkAddItems(&items, oldHandle ? oldHandle : none, newHandle, linkText, &out)) return -1;
    ListFromItems(list, &out);
    return 0;
}

namespace {

// The link data without the handle → false when there is none.
bool LinkRemoveItems(Items* itemsIn, const std::uint8_t* hatchHandle, Items* result) {
    Items& items = *itemsIn;
    // The application is not registered here: where the name is unknown there can be no link to
    // remove.
    const int app = AppIndex(kHatchLinkAppName, false);
    const Span s = FindSection(items, app);
    const Link l = ParseLink(items, s);
    if (!l.valid) {
        ItemsFree(&items);
        return false;
    }
    Items section;
    int left = 0;
    for (int i = s.begin; i < s.end; ++i) {
        ExtDataItem& it = items[i];
        if (it.Kind == kHandle && std::memcmp(it.Value.handle, hatchHandle, 8) == 0) {
            ExtDataItemClear(&it);
            continue;
        }
        if (it.Kind == kHandle) ++left;
        section.push_back(it);
        it = Make(kExtDataItemEmpty);
    }
    // Without a handle the heading and the closing control mean nothing. The emptied section makes
    // Replaced take out the application's name as well, and KindOfItems no longer sees a boundary.
    if (left == 0) ItemsFree(&section);
    *result = Replaced(&items, s, app, &section);
    return true;
}

}  // namespace

// Returns 1 when the object had valid link data, even if this handle was not in it. Erased objects
// are left alone, because WriteItems opens only live ones here.
int ObjectHatchLinkRemove(ObjectId object, const std::uint8_t* hatchHandle) {
    if (object == kNullObjectId || !hatchHandle || !Live(object)) return 0;
    Items items;
    if (!ReadItems(object, &items)) return 0;
    Items out;
    if (!LinkRemoveItems(&items, hatchHandle, &out)) return 0;
    WriteItems(object, &out, 0);
    return 1;
}

int HatchLinkRemoveFromList(ExtDataList* list, const std::uint8_t* hatchHandle) {
    if (!list || !hatchHandle) return 0;
    Items items;
    ItemsOfList(list, &items);
    Items out;
    if (!LinkRemoveItems(&items, hatchHandle, &out)) return 0;
    ListFromItems(list, &out);
    return 1;
}

namespace {

// The items of the hatch's data (the drawing's current pattern settings, the group list, the world point)
// replacing its sections → false without the applications.
bool HatchWriteItems(Items* items, int style, const Point3& world, Items* result) {
    // Both applications are needed before anything is changed, so a failure leaves the hatch's
    // stored data as it was.
    const int app = AppIndex(kHatchAppName, true);
    const int pointApp = AppIndex(kHatchPointAppName, true);
    if (app < 0 || pointApp < 0) {
        ItemsFree(items);
        return false;
    }
    const HatchSettings& s = HatchSettingsGet();
    char name[kPatternNameStored + 1];
    StrCopyBounded(name, s.name, sizeof name - 1);
    // The name may carry a style suffix after a comma, as in "BRICK,O". Only "BRICK" is stored,
    // since the style gets an item of its own.
    if (char* comma = std::strchr(name, ',')) *comma = '\0';
    const bool user = HatchPatternIsUserDefined(name) != 0;
    Items section;
    section.push_back(MakeText(g_rebuildWord ? kHatchLinkHatchRebuilt : kHatchLinkHatch));
    section.push_back(MakeControl(0));
    section.push_back(MakeInt16(kHatchAssocMarker));
    section.push_back(MakeText(name));
    // The pattern name decides which of the two values is stored, just as ParseHatch uses the name
    // to tell them apart.
    section.push_back(MakeReal(user ? s.spacing : s.scale));
    section.push_back(MakeReal(s.angle));
    if (user) section.push_back(MakeInt16(s.doubleHatch));
    section.push_back(MakeText(KeywordOfStyle(style).c_str()));
    // The group list must already hold this hatch's groups. With an empty list the count is 0, and
    // ParseHatch would call the data incomplete.
    section.push_back(MakeInt16(BoundaryGroupCount()));
    for (const BoundaryGroup* g = BoundaryGroupList(); g; g = g->next) {
        section.push_back(MakeInt16(g->flags));
        section.push_back(MakeInt16(g->count));
        for (const BoundaryGroupMember* m = g->members; m; m = m->next)
            section.push_back(MakeHandle(m->handle));
    }
    section.push_back(MakeControl(1));
    section.push_back(MakePoint(kPoint, world));
    // The point section is looked up only in the result of this step, because replacing the first
    // section shifts the indexes of what follows.
    Items step = Replaced(items, FindSection(*items, app), app, &section);
    // The same point is also stored under its own application, as a world position.
    // HatchInternalPointUpdate has to keep the two equal.
    Items position;
    position.push_back(MakePoint(kWorldPosition, world));
    *result = Replaced(&step, FindSection(step, pointApp), pointApp, &position);
    return true;
}

// The style comes from the suffix of the pattern name, or 0 without one. If the context has a
// pattern and is marked as a dialog, the pattern's style overrides both.
int StyleOfSettings(const HatchContext* c) {
    int style = HatchPatternSuffixStyle(HatchSettingsGet().name);
    if (style < 0) style = 0;
    if (c && c->pattern && c->dialog) style = c->pattern->style;
    return style;
}

}  // namespace

// The point is given in the plane of the current UCS. The pattern comes from the drawing's
// settings and the groups from the group list, so both must be set for this hatch before the call.
// The hatch's other extended data is read first and written back with it.
int HatchAssocWrite(ObjectId hatch, const HatchContext* c, const Point3& point) {
    if (hatch == kNullObjectId) return -1;
    Point3 world;
    PointUcsPlaneToWorld(&point, &world);
    Items items;
    if (!ReadItems(hatch, &items)) return -1;
    Items out;
    if (!HatchWriteItems(&items, StyleOfSettings(c), world, &out)) return -1;
    return WriteItems(hatch, &out, 0) ? 0 : -1;
}

// The counterpart for a list in memory. Style and point are taken as given, and the point must
// already be in world coordinates.
int HatchAssocWriteToList(ExtDataList* list, int style, const Point3& world) {
    if (!list) return -1;
    Items items;
    ItemsOfList(list, &items);
    Items out;
    if (!HatchWriteItems(&items, style, world, &out)) return -1;
    ListFromItems(list, &out);
    return 0;
}

void HatchInternalPointUpdate(ObjectId hatch) {
    // The new position is the reference point of the hatch context in the plane of the current
    // UCS, so the context has to be set before the call.
    const Point3 p = HatchContextGet().referencePoint;
    Point3 world;
    PointUcsPlaneToWorld(&p, &world);
    Items items;
    if (!ReadItems(hatch, &items)) return;
    const int app = AppIndex(kHatchAppName, false);
    const int pointApp = AppIndex(kHatchPointAppName, false);
    const Span s = FindSection(items, app);
    // The internal point is the last item written to the section, so the search runs from the end.
    // The test of s.begin keeps the loop from running when there is no section.
    for (int i = s.end - 1; i >= s.begin && s.begin >= 0; --i)
        if (items[i].Kind == kPoint) {
            for (int k = 0; k < 3; ++k)
                items[i].Value.point[k] = k == 0 ? world.x : k == 1 ? world.y : world.z;
            break;
        }
    const Span ps = FindSection(items, pointApp);
    // Only an existing world position is moved; a hatch without this section is not given one.
    if (ps.begin >= 0 && ps.begin < ps.end && items[ps.begin].Kind == kWorldPosition) {
        items[ps.begin].Value.point[0] = world.x;
        items[ps.begin].Value.point[1] = world.y;
        items[ps.begin].Value.point[2] = world.z;
    }
    WriteItems(hatch, &items, 0);
    EntityRedraw(hatch);
}

// Goes either way from the current entity. For a boundary it finds the linked hatch and, with
// addAll, adds that hatch and its whole boundary to set. Otherwise it takes the entity as a hatch
// and adds its boundary objects that are not in exclude. Both return the hatch, or the null id
// when there is no complete data, and leave its groups in the group list.
ObjectId HatchBoundaryObjectsCollect(SelectionSet* set, SelectionSet* exclude, int kind, int addAll) {
    const ObjectId current = CurrentEntityId();
    if (kind == kHatchAssocBoundary) {
        HatchAssocRecord record{};
        // The record is what makes HatchAssocReadQuick follow the link from the boundary object to
        // its hatch.
        if (!HatchAssocReadQuick(nullptr, &record)) return kNullObjectId;
        if (addAll && set) {
            for (const BoundaryGroup* g = BoundaryGroupList(); g; g = g->next)
                for (const BoundaryGroupMember* m = g->members; m; m = m->next)
                    if (m->entity != kNullObjectId) SelSetAdd(set, m->entity, nullptr, nullptr, 0);
            SelSetAdd(set, record.hatch, nullptr, nullptr, 0);
        }
        return record.hatch;
    }
    Parsed p;
    if (!HatchDataOf(current, &p)) return kNullObjectId;
    GroupsFromParsed(p, nullptr, false);
    for (const BoundaryGroup* g = BoundaryGroupList(); g; g = g->next)
        for (const BoundaryGroupMember* m = g->members; m; m = m->next)
            if (set && m->entity != kNullObjectId && !InSet(exclude, m->entity))
                SelSetAdd(set, m->entity, nullptr, nullptr, 0);
    return current;
}

// ---- Notification and the pending set ---------------------------------------------------------------------

int EntityNotifyChange(ObjectId entity, int value) {
    // Entities without hatch data cause no event at all, and neither do changes made while the
    // hatch command runs, since the kind is none then.
    if (entity == kNullObjectId || HatchAssocKindOf(entity) == kHatchAssocNone) return 0;
    // The record must begin with kind and entity, because Notifier reads just these two. It lives
    // only for the length of the call.
    struct {
        int kind;
        ObjectId entity;
        int value;
    } record{kHatchNotifyKind, entity, value};
    EditorEventNotify(kEditorEventEntityChanged, &record);
    return 1;
}

// Also serves to make sure the pending set exists: a null set creates it and copies nothing.
void HatchUpdateSetCopy(SelectionSet* set) {
    if (!g_pending) g_pending = SelSetNew();
    if (set) SelSetCopy(g_pending, set);
}

SelectionSet* HatchPendingSet() {
    return g_pending;
}

int HatchOldLayer() {
    return g_oldLayer;
}

int HatchOldColour() {
    return g_oldColour;
}

const HatchUpdateCounts& HatchUpdateCountsGet() {
    return g_counts;
}

// ---- The update
// ---------------------------------------------------------------------------------------------

namespace {

struct SavedSettings {
    HatchSettings settings;
    int dialogStyle;
};

// The layer entry of an index → its flags (1 frozen, 4 locked); 0 when it cannot be read.
int LayerFlags(int index) {
    LegacyTableEntry entry{};
    LegacyTableHandle* table = LegacyTableHandleOf(kLegacyTableLayer);
    // A layer that cannot be read counts as neither frozen nor locked, so it does not hold up the
    // rebuild.
    if (!table || LegacyTableFetchAltInTables(table, index, &entry) != 0) return 0;
    return entry.flags;
}

// Traces the group's loop again from the internal point with its members as the boundary set → the chain
// (null when it cannot be traced).
EntityChain* Retrace(const BoundaryGroup* g, const Point3& point) {
    // Only this group's members take part, so other objects near the point cannot change the loop.
    SelectionSet* set = SelSetNew();
    for (const BoundaryGroupMember* m = g->members; m; m = m->next)
        if (m->entity != kNullObjectId) SelSetAdd(set, m->entity, nullptr, nullptr, 0);
    BoundaryEdgeList* edges = nullptr;
    EntityChain* chain = nullptr;
    if (BoundaryEdgeListAlloc(&edges) == 0 && BoundaryEdgesBuild(set, &edges, 0, 0) == 0) {
        chain = EntityChainCreate();
        const double none[2] = {0.0, 0.0};
        // A group of an island does not hold the point: the loop stands without the inside test.
        if (chain && BoundaryTrace(point, none, &edges, chain, kTraceNoInsideTest) != kTraceDone)
            EntityChainFree(&chain);
    }
    // The edges and the set are released on every path; the chain alone goes to the caller.
    BoundaryEdgeListFree(&edges);
    SelSetDelete(set);
    return chain;
}

bool InMarkerSet(ObjectId id) {
    if (SelSetIsClosed(&MarkerSet)) return false;
    SelectionMember m;
    m.entity = id;
    return SelSetContains(&MarkerSet, m) != 0;
}

void EraseEntity(ObjectId id) {
    EntityErase(id);
    if (EntityLoadById(id) != 0) return;
    CurrentEntityDbErase();
    IgnoreResult(CurrentObjectRelease());
}

// Rebuilds one hatch → 1 rebuilt, 0 skipped or dropped. edit: the pattern comes from the drawing's current
// settings (the edit command set them); dropLink: the association is dropped.
int RebuildHatch(ObjectId hatch, bool edit, bool dropLink, int explode) {
    BoundaryPolylinesRelease();
    // Receives the members that are still alive. Their ids outlast the group list and are used at
    // the end to remove links and redraw.
    SelectionSet* members = SelSetNew();
    HatchAssocRecord record{};
    const int complete = HatchAssocReadOf(hatch, members, &record);
    if (EntityLoadById(hatch) != 0) {
        SelSetDelete(members);
        return 0;
    }
    // Read while the old hatch still exists; after the erase its record is no longer at hand.
    g_oldLayer = EntityRecord().LayerIndex;
    g_oldColour = EntityRecord().Color;
    IgnoreResult(CurrentObjectRelease());
    const int layerFlags = LayerFlags(g_oldLayer);
    // A hatch on a locked layer is neither rebuilt nor stripped of its links, so a later update
    // can still take care of it.
    if (layerFlags & 0x4) {
        ++g_counts.skipped;
        BoundaryGroupsFree();
        SelSetDelete(members);
        return 0;
    }
    std::uint8_t oldHandle[8];
    ExtDataHandleBytesOfId(hatch, oldHandle);
    // The association holds only if nobody asks to drop it, the data is complete and each member
    // was found alive. A hatch with one erased boundary object may still be rebuilt from the rest,
    // but its links go.
    bool associative = !dropLink && complete && HatchAssocMissingMembers() == 0;
    bool rebuilt = false;
    // With a frozen layer or a pattern that fails the check, nothing is rebuilt. If the
    // association still holds, the hatch then stays as it is with its links intact.
    if (complete && !(layerFlags & 0x1) && HatchPatternCheck(record.name) >= 0) {
        // b. The groups again: selected ones as they are, traced ones traced afresh.
        HatchContext& c = HatchContextGet();
        HatchContextInit(&c);
        c.mode = 0;
        c.associative = associative ? 1 : 0;
        c.referencePoint = c.pickPoint = record.point;
        SelectionSet* boundary = SelSetNew();
        bool failed = false;
        g_rebuildWord = 0;
        for (const BoundaryGroup* g = BoundaryGroupList(); g; g = g->next) {
            // From the last group on the word is nonzero, and it stays so through HatchCreate, so
            // hatch data written during that call begins with the rebuilt text.
            if (!g->next) g_rebuildWord = 0x40;
            if (g->flags & kBoundaryGroupSelected) {
                for (const BoundaryGroupMember* m = g->members; m; m = m->next)
                    if (m->entity != kNullObjectId) SelSetAdd(boundary, m->entity, nullptr, nullptr, 0);
                continue;
            }
            EntityChain* chain = Retrace(g, record.point);
            if (!chain) {
                // The other groups are still worked through. One failed loop is enough to keep the
                // old hatch from being replaced.
                failed = true;
                continue;
            }
            // The chain now belongs to the context and is freed with the others by
            // EntityChainFreeAll.
            chain->next = c.chains;
            c.chains = chain;
            // A traced loop takes part as a temporary polyline, which is erased again once the
            // hatch is made.
            if (BoundaryPolylineFromChain(chain) == 0)
                SelSetAdd(boundary, chain->entity, nullptr, nullptr, 0);
        }
        if (failed && !explode) associative = false;
        if (!failed) {
            // c. The new hatch in place of the old.
            if (!edit) {
                // An update must rebuild with the hatch's own pattern, so its stored values
                // replace the drawing's settings for the moment. Update saved those settings and
                // puts them back. In an edit they already hold the user's choice and must stay.
                HatchSettings& s = HatchSettingsGet();
                StrCopyBounded(s.name, record.name, sizeof s.name - 1);
                s.scale = record.scale;
                s.spacing = record.spacing;
                s.angle = record.angle;
                s.doubleHatch = static_cast<std::int16_t>(record.doubleHatch);
                HatchDialogStyleSet(record.style);
            } else {
                HatchDialogStyleSet(HatchPatternSuffixStyle(HatchSettingsGet().name) < 0
                                        ? 0
                                        : HatchPatternSuffixStyle(HatchSettingsGet().name));
            }
            // The old hatch leaves the marker set (remembered) before it goes.
            const bool marked = InMarkerSet(hatch);
            if (marked) {
                SelectionMember m;
                m.entity = hatch;
                SelSetRemove(&MarkerSet, m, 0);
            }
            // The new hatch is made after the old one is erased. If that fails, EntityEraseToggle
            // below brings the old one back.
            EraseEntity(hatch);
            PreviousSelectionReset();
            // HatchCreate is given only flags; the boundary reaches it through the previous
            // selection set. That is why the set is filled again before the second attempt.
            SelSetCopy(SelectionPreviousSet(), boundary);
            int flags = kHatchReportNothing | kHatchFromUpdate;
            if ((g_rebuildWord & 0x200) || c.mode != 0) flags |= kHatchLineMode;
            if (c.mode == 0) flags |= kHatchDialogStyle;
            if (!associative) flags |= kHatchNotAssociative;
            std::int64_t made = HatchCreate(flags);
            if (made <= 0 && associative) {
                // A failed associative attempt tries again as the dialog edit does (the style from the name).
                PreviousSelectionReset();
                SelSetCopy(SelectionPreviousSet(), boundary);
                made = HatchCreate((flags | kHatchLineMode) & ~kHatchDialogStyle);
            }
            const ObjectId fresh = made > 0 ? static_cast<ObjectId>(made) : kNullObjectId;
            if (fresh != kNullObjectId) {
                // The replacement takes the layer and colour saved from the old hatch. The commit
                // stores them, and the release lets the following steps open the hatch for
                // writing.
                if (EntityLoadById(fresh) == 0) {
                    EntityRecord().LayerIndex = static_cast<std::int16_t>(g_oldLayer);
                    EntityRecord().Color = static_cast<std::int16_t>(g_oldColour);
                    IgnoreResult(CurrentObjectCommit());
                    IgnoreResult(CurrentObjectRelease());
                }
                // d. Links to the new hatch.
                if (explode) {
                    // Exploding leaves separate pieces and no hatch to link to, so the members'
                    // links to the old hatch are removed further down.
                    IgnoreResult(BlockExplode(fresh, nullptr));
                    associative = false;
                } else if (associative) {
                    // The traced groups keep their members: the hatch is linked to the same objects.
                    g_rebuildWord = 1;
                    HatchAssocWrite(fresh, &c, record.point);
                    g_rebuildWord = 0;
                    // The old handle in each member's link data is exchanged for the new one, so
                    // links to other hatches of the same object stay.
                    for (const BoundaryGroup* g = BoundaryGroupList(); g; g = g->next)
                        for (const BoundaryGroupMember* m = g->members; m; m = m->next)
                            IgnoreResult(ObjectHatchLinkAdd(m->entity, hatch, fresh, kHatchLinkRebuilt));
                }
                rebuilt = true;
                EntityRedraw(fresh);
                // Back into the marker set with its markers, highlighted.
                if (marked && !explode) {
                    SelSetAdd(&MarkerSet, fresh, nullptr, nullptr, 0);
                    IgnoreResult(MarkerPointsInSpace(fresh));
                    IgnoreResult(EntityHighlight(fresh));
                }
            } else {
                // The old hatch stays when no new one could be made.
                IgnoreResult(EntityEraseToggle(hatch));
            }
        }
        // Temporary polylines go.
        for (EntityChain* chain = c.chains; chain; chain = chain->next) {
            // The polylines were made only to build the hatch. Clearing the id keeps the chain
            // from naming an erased entity until it is freed.
            if (chain->entity != kNullObjectId) EraseEntity(chain->entity);
            chain->entity = kNullObjectId;
        }
        EntityChainFreeAll(&c.chains);
        HatchMadePolylinesClear();
        SelSetDelete(boundary);
    }
    if (!associative) {
        // The members still name the old hatch here, whether or not it was rebuilt, so the link is
        // removed by the old handle.
        for (ObjectId id : Members(members)) IgnoreResult(ObjectHatchLinkRemove(id, oldHandle));
        // After a rebuild the old hatch is gone and needs no cleaning. If it stayed, its own
        // section goes too, so that neither side names the other.
        if (!rebuilt || dropLink) {
            // The hatch keeps no association data.
            Items items;
            if (ReadItems(hatch, &items)) {
                const int app = AppIndex(kHatchAppName, false);
                Items none;
                Items step = Replaced(&items, FindSection(items, app), app, &none);
                // Erased objects are admitted here, so the data is removed whatever state the old
                // hatch is in.
                WriteItems(hatch, &step, 1);
            }
        }
        ++g_counts.dropped;
        ConsolePrint("%s\n", Msg(kHatchLinkDropped, "The hatch is no longer associative."));
    }
    if (rebuilt) ++g_counts.rebuilt;
    for (ObjectId id : Members(members)) EntityRedraw(id);
    BoundaryGroupsFree();
    SelSetDelete(members);
    return rebuilt ? 1 : 0;
}

// The hatches the pending objects name (each once).
std::vector<ObjectId> MarkedHatches(const std::vector<ObjectId>& objects, bool erasedOnly) {
    std::vector<ObjectId> hatches;
    auto mark = [&](ObjectId h) {
        for (ObjectId k : hatches)
            if (k == h) return;
        hatches.push_back(h);
    };
    for (ObjectId id : objects) {
        // In this mode only erased objects count, so merely changed boundaries do not cause a
        // rebuild.
        if (erasedOnly && Live(id)) continue;
        Items items;
        if (!ReadItems(id, &items)) continue;
        const Span hs = FindSection(items, AppIndex(kHatchAppName, false));
        const bool isHatch = hs.begin >= 0 && ParseHatch(items, hs).complete;
        ItemsFree(&items);
        if (isHatch) {
            // A hatch in the set stands for itself and is not searched for links; an erased hatch
            // has nothing left to rebuild.
            if (Live(id)) mark(id);
            continue;
        }
        ObjectId linked[64];
        const int n = HatchAssocLinkedHatches(id, linked, 64);
        // Several boundary objects often lead to the same hatch. A line linked to H1 and a circle
        // linked to H1 and H2 give H1, H2, so H1 is rebuilt only once.
        for (int i = 0; i < n; ++i)
            if (Live(linked[i])) mark(linked[i]);
    }
    return hatches;
}

int Update(ObjectId entity, int mode) {
    const bool quiet = (mode & kHatchEditErasedOnly) != 0;
    std::vector<ObjectId> objects;
    if (entity != kNullObjectId) {
        objects.push_back(entity);
    } else {
        // With nothing pending the previous selection serves instead, so an update can also be
        // asked for right after selecting objects.
        if (!g_pending || SelSetCount(g_pending) == 0) HatchUpdateSetCopy(SelectionPreviousSet());
        objects = Members(g_pending);
        // The set is emptied before the rebuilds start, so changes reported meanwhile go into a
        // fresh set and are not mixed with the ones being handled.
        SelSetFree(g_pending);
        SelSetCreate(g_pending);
    }
    const std::vector<ObjectId> hatches = MarkedHatches(objects, quiet);
    g_counts = HatchUpdateCounts{};
    if (hatches.empty()) return 0;
    if (!quiet) ConsolePrint("%s\n", Msg(kHatchUpdating, "Updating associative hatches..."));
    // A full copy, because RebuildHatch overwrites the settings with those of each hatch in turn.
    // The dialog style changes in the same way and is saved next to it.
    const HatchSettings saved = HatchSettingsGet();
    const int savedStyle = HatchDialogStyleGet();
    const std::int32_t running = HatchCommandRunning();
    // While this is nonzero HatchAssocKindOf sees no associations. It is put back to its former
    // value, not to zero, since the update may be called from within a running command.
    HatchCommandRunning() = 0;
    for (ObjectId h : hatches) IgnoreResult(RebuildHatch(h, false, false, 0));
    HatchCommandRunning() = running;
    HatchSettingsGet() = saved;
    HatchDialogStyleSet(savedStyle);
    if (!quiet) {
        if (g_counts.skipped)
            ConsolePrint(Msg(kHatchUpdateSkipped, "%d hatch(es) on locked layers skipped.\n"),
                         g_counts.skipped);
        if (g_counts.dropped)
            ConsolePrint(Msg(kHatchUpdateDroppedCount, "%d hatch(es) lost their association.\n"),
                         g_counts.dropped);
    }
    BoundaryPolylinesRelease();
    return g_counts.rebuilt;
}

// The edit command: pick, then change the pattern or drop the link.
int EditCommand(int dialog) {
    BoundaryViewExtents();
    HatchContext& c = HatchContextGet();
    HatchContextInit(&c);
    c.associative = 1;
    const ObjectId hatch = HatchContextPickHatch(&c);
    if (hatch == kNullObjectId) return -1;
    // Boundary objects are refused as well; the edit works only on the hatch itself.
    if (HatchAssocKindOf(hatch) != kHatchAssocHatch) {
        ConsolePrint("%s\n", Msg(kHatchNotAssociativeText, "That is not an associative hatch."));
        EntityRedraw(hatch);
        return -1;
    }
    bool drop = false;
    int explode = 0;
    // A running script cannot answer a dialog, so it gets the command-line prompts even when the
    // dialog was asked for.
    if (dialog && !InputScriptIsRunning()) {
        // The dialog edit: the hatch dialog on the hatch's settings.
        const int style = HatchDialogStyleGet();
        const int result = HatchEditDialog(&c, hatch);
        // The dialog's style is only lent to this edit. RebuildHatch sets the style again from the
        // suffix of the pattern name.
        HatchDialogStyleSet(style);
        if (result == 0) {
            EntityRedraw(hatch);
            return -1;
        }
        explode = c.pattern ? c.pattern->explode : 0;
    } else {
        InputRequest request{};
        request.flags = kInputAllowEmpty | kInputKeywords | kInputCallerPrompt;
        request.keywords = Msg(kHatchEditKeywords, "Disassociate Pattern");
        request.prompt = Msg(kHatchEditPrompt, "Disassociate/<Pattern>: ");
        const int got = InputGetOption(&request);
        if (got == kInputCancel || got < -1) {
            EntityRedraw(hatch);
            return -1;
        }
        // 1 is the first keyword, Disassociate. Any other accepted answer, an empty one included,
        // goes on to the pattern, which the prompt shows as the default.
        if (got == 1) {
            drop = true;
        } else {
            int defined = 0;
            // A result of 2 asks for the pattern again, 0 gives up without touching the hatch and
            // anything else goes on with the new settings.
            while ((defined = HatchPatternDefine(kHatchInteractive | kHatchDialogStyle)) == 2) {
            }
            HatchPatternTableFree();
            if (defined == 0) {
                EntityRedraw(hatch);
                return -1;
            }
            explode = HatchExplodeRequested();
        }
    }
    g_counts = HatchUpdateCounts{};
    const std::int32_t running = HatchCommandRunning();
    HatchCommandRunning() = 0;
    if (drop) {
        // The hatch stays as it is; its links go both ways.
        SelectionSet* members = SelSetNew();
        HatchAssocReadOf(hatch, members, nullptr);
        std::uint8_t handle[8];
        ExtDataHandleBytesOfId(hatch, handle);
        // Each live member loses its link to this hatch only; links to other hatches stay in its
        // data.
        for (ObjectId id : Members(members)) IgnoreResult(ObjectHatchLinkRemove(id, handle));
        Items items;
        if (ReadItems(hatch, &items)) {
            const int app = AppIndex(kHatchAppName, false);
            Items none;
            // The empty section removes the hatch's association data together with its application
            // name, so the hatch no longer counts as associative.
            Items step = Replaced(&items, FindSection(items, app), app, &none);
            WriteItems(hatch, &step, 0);
        }
        SelSetDelete(members);
        BoundaryGroupsFree();
        ConsolePrint("%s\n", Msg(kHatchLinkDropped, "The hatch is no longer associative."));
        EntityRedraw(hatch);
    } else {
        // The edit flag keeps the settings just chosen; without it the rebuild would load the
        // hatch's old pattern over them.
        IgnoreResult(RebuildHatch(hatch, true, false, explode));
    }
    HatchCommandRunning() = running;
    return 0;
}

// ---- Editor events ----

const void* Notifier(int event, const void* data) {
    const void* value = data;
    // The notifier that held the slot before ours is called first, and its value is passed on as
    // the result, so hooking in does not cut it off.
    if (event >= 1 && event <= kEditorEventCount && g_previous[event - 1])
        value = g_previous[event - 1](event, data);
    if (!g_pending) return value;
    if (event == kEditorEventEntityChanged && data && !HatchCommandRunning()) {
        // Both forms of the record start {kind, entity}.
        struct Head {
            int kind;
            ObjectId entity;
        };
        const Head* head = static_cast<const Head*>(data);
        // Changes only collect here, each object once. The rebuild waits for the first prompt
        // after the command, so many changes to one boundary lead to a single update.
        if (head->entity != kNullObjectId && HatchAssocKindOf(head->entity) != kHatchAssocNone)
            SelSetAddUnique(g_pending, head->entity, nullptr, 0);
    } else if (event == kEditorEventFirstPrompt && SelSetCount(g_pending) > 0 && !HatchCommandRunning()) {
        // After the command: the hatches of what changed are rebuilt.
        IgnoreResult(HatchEdit(kNullObjectId, 0, 0));
    }
    return value;
}

}  // namespace

int HatchEdit(ObjectId entity, int mode, int dialog) {
    // The low byte chooses the action, and higher bits can carry flags along with it. Whatever is
    // not the edit command is an update, in which a null entity means the pending set.
    if ((mode & 0xFF) == kHatchEditCommand) return EditCommand(dialog);
    return Update(entity, mode);
}

int HatchEditCommand(int dialog) {
    return HatchEdit(kNullObjectId, kHatchEditCommand, dialog);
}

void HatchAssocStart() {
    g_stateWord = 0;
    if (!g_pending) g_pending = SelSetNew();
    for (int event : kSubscribed) {
        EditorEventSlot* slot = EditorEventSlotOf(event);
        if (!slot) continue;
        // Starting twice must not save our own notifier as the earlier one, since Notifier would
        // then call itself without end.
        if (slot->notifier != &Notifier) {
            g_previous[event - 1] = slot->notifier;
            slot->notifier = &Notifier;
        }
        IgnoreResult(EditorEventDispatch(kHatchAssocReceiver, event));
    }
}

void HatchAssocStop() {
    for (int event : kSubscribed) {
        EditorEventSlot* slot = EditorEventSlotOf(event);
        // The earlier notifier goes back only where ours still holds the slot, so one installed
        // later is not overwritten.
        if (slot && slot->notifier == &Notifier) slot->notifier = g_previous[event - 1];
        g_previous[event - 1] = nullptr;
        // The negative event number is the counterpart of the positive one sent by
        // HatchAssocStart.
        IgnoreResult(EditorEventDispatch(kHatchAssocReceiver, -event));
    }
    if (g_pending) SelSetDelete(g_pending);
    // The null pointer makes Notifier ignore further events and lets a later HatchAssocStart
    // create a new set.
    g_pending = nullptr;
}

void HatchAssocReset() {
    // Stopping comes first, so no event can reach the state while it goes back to its starting
    // values.
    HatchAssocStop();
    g_stateWord = 0;
    g_missing = 0;
    g_counts = HatchUpdateCounts{};
    g_rebuildWord = 0;
    g_oldLayer = 0;
    g_oldColour = 256;
    BoundaryGroupsFree();
}

}  // namespace drafter
